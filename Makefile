# Entry points: make deps | test | demo | bench | fuzz
SHELL := /bin/bash
export JOBS ?= $(shell nproc)

.PHONY: deps test demo bench fuzz clean

deps:
	bash scripts/install-deps.sh

test: deps
	bash scripts/test.sh

demo: deps
	bash scripts/demo.sh

bench: deps
	@if [ -f bench/run.sh ]; then bash bench/run.sh; else echo "make bench: no bench/run.sh yet"; fi

fuzz: deps
	@if [ -f fuzz/run.sh ]; then bash fuzz/run.sh; else echo "make fuzz: no fuzz/run.sh yet"; fi

clean:
	rm -rf build/native build/win32 build/asan build/fuzz demo-out

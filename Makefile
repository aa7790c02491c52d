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
	bash bench/run.sh

fuzz: deps
	bash fuzz/run.sh

clean:
	rm -rf build/native build/win32 build/asan build/fuzz demo-out

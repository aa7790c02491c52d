# Entry points: make deps | test | demo | farm [N=processes] | bench | fuzz
SHELL := /bin/bash
export JOBS ?= $(shell nproc)
N ?= 2

.PHONY: deps test demo farm bench fuzz clean

deps:
	bash scripts/install-deps.sh

test: deps
	bash scripts/test.sh

demo: deps
	bash scripts/demo.sh

farm: deps
	bash scripts/farm-demo.sh $(N)

bench: deps
	bash bench/run.sh

fuzz: deps
	bash fuzz/run.sh

clean:
	rm -rf build/native build/win32 build/asan build/fuzz demo-out farm-out

# Entry points: make deps | test | demo | farm [N=processes] [ENGINE=xargs|slurm] | bench | fuzz | clean
SHELL := /bin/bash
export JOBS ?= $(shell nproc)
N ?= 2
ENGINE ?= xargs

.PHONY: deps test demo farm bench fuzz clean

deps:
	bash scripts/install-deps.sh

test: deps
	bash scripts/test.sh

demo: deps
	bash scripts/demo.sh

# ENGINE=slurm: on the cluster SLURM_CONF names when it is up, else on a local one of 3 nodes in
# build/farm-slurm/ that is stopped again afterwards.
farm: deps
ifeq ($(ENGINE),slurm)
	bash scripts/slurm-local.sh run build/farm-slurm --nodes 3 -- bash scripts/farm-demo.sh --engine slurm $(N)
else
	bash scripts/farm-demo.sh --engine $(ENGINE) $(N)
endif

bench: deps
	bash bench/run.sh

fuzz: deps
	bash fuzz/run.sh

clean:
	bash scripts/slurm-local.sh down build/farm-slurm
	bash scripts/clean.sh

# Entry points: make deps | test | demo | farm [N=processes] [ENGINE=xargs|slurm|machines] | bench | fuzz | clean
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
# ENGINE=machines: on N machines of their own (User-Mode Linux) sharing an NFS server, one slurmd
# each, in build/farm-machines/, stopped again afterwards; the output is on the share.
farm: deps
ifeq ($(ENGINE),slurm)
	bash scripts/slurm-local.sh run build/farm-slurm --nodes 3 -- bash scripts/farm-demo.sh --engine slurm $(N)
else ifeq ($(ENGINE),machines)
	cmake --preset native >/dev/null && cmake --build --preset native -j $(JOBS) >/dev/null
	rm -rf build/farm-host && cmake --install build/native --prefix build/farm-host >/dev/null
	bash scripts/farm-machines.sh run build/farm-machines --machines $(N) -- \
	  bash scripts/farm-demo.sh --engine slurm --out /mnt/farm/farm-out --host $(CURDIR)/build/farm-host $(N)
else
	bash scripts/farm-demo.sh --engine $(ENGINE) $(N)
endif

bench: deps
	bash bench/run.sh

fuzz: deps
	bash fuzz/run.sh

clean:
	bash scripts/slurm-local.sh down build/farm-slurm
	bash scripts/farm-machines.sh down build/farm-machines
	bash scripts/clean.sh

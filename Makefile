# make run   installs what is missing, builds and starts Frondel
# make test  the same set-up, then builds and runs every test
# make install [PREFIX=~/.local]  builds and installs Frondel under PREFIX
# make bench-report [BENCH=regex] [BENCH_REPS=3]  runs the benchmarks and
#            prints their measures against their goals (bench/README.md)
BUILD ?= build
JOBS ?= $(shell nproc)
CACHE := $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/frondel
export CCACHE_DIR ?= $(CACHE)/ccache
export CCACHE_MAXSIZE ?= 5G
# Paths below the clone are hashed relative to it, so a fresh clone in another
# folder reuses the objects an earlier build left in the cache.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
# The targets use precompiled headers; ccache caches their users only when
# it may ignore the header's time stamps and the compiler's defines.
export CCACHE_SLOPPINESS ?= pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: setup configure build run test test-2cores check-sanitizers fuzz bench bench-report install clean

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/frondel

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The whole set-up, build and tests pinned to two cores, as on a small
# machine (not part of CI).
test-2cores:
	taskset -c 0,1 $(MAKE) test JOBS=2

# Every test again in a build of its own (build-sanitizers) with
# AddressSanitizer and UndefinedBehaviorSanitizer (float-cast-overflow
# included): any report fails its test. Leaks are reported too, except the
# one-off allocation inside ONNX Runtime listed in
# scripts/sanitizers/lsan.supp.
SANITIZE_BUILD ?= build-sanitizers
SANITIZE_SUPP := $(CURDIR)/scripts/sanitizers
check-sanitizers: setup
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRONDEL_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:strict_string_checks=0 \
	  LSAN_OPTIONS=suppressions=$(SANITIZE_SUPP)/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

# Every fuzz harness of tests/fuzz for FUZZ_SECONDS each.
FUZZ_SECONDS ?= 120
fuzz: build
	@for f in $(BUILD)/bin/fuzz_*; do \
	  n=$${f##*/fuzz_}; s=tests/fuzz/seeds/$$n; [ -d $$s ] || s=; \
	  $$f --seconds $(FUZZ_SECONDS) $$s || exit 1; \
	done

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks

# Every benchmark program (or those whose name matches BENCH) BENCH_REPS
# times, taking turns, then one table of measure, goal, baseline, ours,
# ratio and verdict with the machine's load before and after. Each run's
# output is kept in $(BUILD)/bench-report/.
BENCH ?=
BENCH_REPS ?= 3
bench-report: bench
	@python3 bench/report.py $(BUILD) --select '$(BENCH)' --repetitions $(BENCH_REPS)

PREFIX ?= $(HOME)/.local
install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD)

# The two commands of the project: `make run` and `make test` (and `make bench`, `make fuzz`).
BUILD ?= build
# The second build folder: everything built with the address and undefined-behaviour sanitizers,
# whose tests `make test` runs after the plain ones.
SAN_BUILD ?= $(BUILD)/sanitize
# The third: only the tests that run our code on several threads (CTest label "tsan") and what
# they run, built with the thread sanitizer; `make test` runs them last, and any report fails
# the test that caused it. Qt and the other system libraries are not instrumented: their own
# memory accesses are left out, and where our code hands work over through their queues it
# says so to the sanitizer (platform/threads.h, res/thread_calls.h).
TSAN_BUILD ?= $(BUILD)/tsan
# The libFuzzer build of `make fuzz`, its time per harness in seconds, and the harnesses to run
# (empty: all of fuzz/).
FUZZ_BUILD ?= $(BUILD)/libfuzzer
FUZZ_SECONDS ?= 30
FUZZ ?=
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test bench fuzz deps configure build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-main

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B $(SAN_BUILD) -G Ninja -DKVX_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	@cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --output-on-failure -j $(JOBS) -LE no-sanitize
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DKVX_TSAN=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target kvx_tsan_tests
	@cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:ignore_noninstrumented_modules=1 \
	    ctest --output-on-failure -j $(JOBS) -L tsan

bench:
	@scripts/install-deps --bench
	@cmake -S . -B $(BUILD) -G Ninja -DKVX_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@scripts/run-bench $(BUILD)
	@scripts/run-sim-bench $(BUILD)

fuzz:
	@scripts/install-deps --fuzz
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DKVX_FUZZ=ON -DKVX_TESTS=OFF \
	    -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target kvx_fuzzers
	@scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ)

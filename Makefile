# Thin entry points; CMake does the work.
#   make demo [EXAMPLE=period|date|range|memo|list|multi.list|english]
#   make screenshots the README's pictures of the window (docs/*.png), from the real program
#   make test        install what is missing, configure, build, run every test
#                    (with CI set, also the sanitizer build's tests, the threaded tests under
#                    ThreadSanitizer, and each fuzz target for 30 s)
#   make tsan        the threaded tests under ThreadSanitizer (build-tsan/)
#   make bench       the filter's keystrokes, then the start-up benchmark (build/bench/summary.md)
#   make fuzz        each fuzz target for FUZZ_SECONDS (default 60)
#   make fuzz-long   every fuzz target at once for FUZZ_SECONDS (default 1800) with libFuzzer's
#                    -fork over the cores (FUZZ_FORK jobs each); the corpus found is kept, minimised,
#                    in tests/data/fuzz/corpus/
#   make package     the Debian packages quillon_<version>_<arch>.deb and
#                    r-cran-quillon_<version>_all.deb, from a release build with Debian's
#                    build flags; installs only what building them needs

PRESET ?= $(if $(CI),ci,dev)
BUILD := build
EXAMPLE ?= period
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: deps configure build program demo screenshots test bench fuzz fuzz-long asan tsan package clean

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The dialog needs only the program and its catalogues, not the test suite.
program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quillon catalogues

demo: program
	@scripts/demo "$(EXAMPLE)"

screenshots: program
	@scripts/screenshots

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@if [ -n "$(CI)" ]; then $(MAKE) --no-print-directory asan && $(MAKE) --no-print-directory tsan && scripts/fuzz 30; fi

# The benchmark judges a release build, in a folder of its own.
bench: deps
	@cmake --preset release >/dev/null
	@cmake --build build-release --target bench_all -j $(JOBS)
	@build-release/bench/bench_filter
	@Rscript bench/rmatch.R r/quillon build-release/bench
	@BENCH_BUILD=$(CURDIR)/build-release bench/run
	@bench/remote --build build-release --summary build-release/bench/summary.md

fuzz: deps
	@scripts/fuzz $(or $(FUZZ_SECONDS),60)

fuzz-long: deps
	@scripts/fuzz --long $(or $(FUZZ_SECONDS),1800)

asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer over the tests of work on several threads only (their targets alone).
tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target tst_helperthreads tst_prefaulter tst_request tst_itemlist \
	  tst_textwidths tst_listbox
	@cd build-tsan && ctest --output-on-failure -L threaded -j $(JOBS)

package:
	@scripts/install-deps --packaging
	@JOBS=$(JOBS) scripts/package

clean:
	@rm -rf build build-asan build-tsan build-release build-package build-fuzz

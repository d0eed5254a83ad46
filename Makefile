# Two entry points: `make run` builds and launches Pim, `make test` builds and
# runs every test (a normal build, then one under ASan and UBSan).
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
CMAKE_FLAGS ?=

export ASAN_OPTIONS := detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0
export LSAN_OPTIONS := suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS := halt_on_error=1:print_stacktrace=1

.PHONY: setup setup-test build build-tests run install test test-normal test-asan test-fuzz fuzz fuzz-build bench artwork clean format

setup:
	@bash tools/setup.sh

# What only the tests need (test libraries, real browsers, fuzzing tools) on top.
setup-test:
	@bash tools/setup.sh --test

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/bin/pim

# Installs for this user, without root: ~/.local/bin/pim, its desktop entry
# and icon, and its resources under ~/.local/share.
PREFIX ?= $(HOME)/.local
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)
	@if command -v update-desktop-database >/dev/null; then update-desktop-database -q $(PREFIX)/share/applications || true; fi

build-tests: setup-test
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIM_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test-normal: build-tests
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

test-asan: setup-test
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPIM_SANITIZE=ON -DPIM_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The fuzz targets (clang, libFuzzer, ASan + UBSan), each run briefly over its seeds.
fuzz-build: setup-test
	@CC=clang-14 CXX=clang++-14 cmake -S fuzz -B $(FUZZ_BUILD) -DPIM_FUZZ=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

test-fuzz: fuzz-build
	@bash fuzz/run.sh $(FUZZ_BUILD) 10

# Longer runs: FUZZ_SECONDS per target (300 unless given), all targets or FUZZ_TARGETS.
fuzz: fuzz-build
	@bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

test: test-normal test-asan test-fuzz

bench: setup-test
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DPIM_TESTS=OFF -DPIM_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bin/bench_*; do echo "== $$b"; $$b || exit 1; done

# Redraws the companion artwork into resources/ and writes a contact sheet of
# every pose, fur and accessory to tools/out/ for review.
artwork: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target artgen
	@$(BUILD)/bin/artgen resources --contact-sheet tools/out/contact-sheet.png

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

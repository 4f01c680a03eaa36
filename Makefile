# Front door: every target installs what is missing, configures and builds.
#   make test       the whole test suite
#   make demo       the demo on the bundled data
#   make sanitize   the test suite under address + undefined-behaviour sanitizers
#   make bench      the benchmarks, in a release build (BENCH_SAMPLES, BENCH_ENGINEERINGS,
#                   BENCH_REPEAT, BENCH_LARGE_IMPORT, BENCH_ONLY; see README, Performance)
#   make tsan       the concurrency tests under ThreadSanitizer
#   make fuzz       every fuzz target (clang, libFuzzer) for FUZZ_SECONDS each
#   make windows    Lodestat.dll and the platform DLLs for 32-bit Windows (mingw-w64)
#   make test-windows  the Windows build's checks: its export table, the case table,
#                   buffer round trips and message boxes under wine in a private prefix
#                   (installs wine32 as root), for the UCRT build and the msvcrt one
BUILD    ?= build
ASAN     ?= build-asan
BENCH    ?= build-bench
TSAN     ?= build-tsan
FUZZ     ?= build-fuzz
FUZZ_SECONDS ?= 60
WINBUILD ?= build-windows
JOBS     ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps build test demo sanitize bench tsan fuzz windows test-windows install clean

all: build

deps:
	@scripts/install-deps.sh build

$(BUILD)/build.ninja: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	scripts/run-demo.sh $(BUILD)

sanitize: deps
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLODESTAT_SANITIZE=address,undefined \
	    $(CMAKE_ARGS)
	cmake --build $(ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

bench: deps
	@scripts/install-deps.sh bench
	cmake -S . -B $(BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLODESTAT_BUILD_BENCH=ON \
	    -DLODESTAT_BUILD_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BENCH) -j $(JOBS) --target run_benchmarks

windows:
	@scripts/install-deps.sh windows
	cmake -S . -B $(WINBUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
	    -DLODESTAT_BUILD_TESTS=OFF -DLODESTAT_BUILD_TOOLS=OFF $(CMAKE_ARGS)
	cmake --build $(WINBUILD) -j $(JOBS)

# Then the same checks of the modules built on msvcrt.dll, the option for hosts on it.
test-windows: windows
	@scripts/install-deps.sh wine
	ctest --test-dir $(WINBUILD) --output-on-failure
	$(MAKE) windows WINBUILD=$(WINBUILD)-msvcrt CMAKE_ARGS="-DLODESTAT_WINDOWS_CRT=msvcrt $(CMAKE_ARGS)"
	ctest --test-dir $(WINBUILD)-msvcrt --output-on-failure

tsan: deps
	cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLODESTAT_SANITIZE=thread \
	    $(CMAKE_ARGS)
	cmake --build $(TSAN) -j $(JOBS) --target test_concurrency
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	    $(TSAN)/tests/test_concurrency

fuzz: deps
	@scripts/install-deps.sh fuzz
	cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLODESTAT_SANITIZE=fuzzer \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_ARGS)
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_targets
	tests/fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCH) $(TSAN) $(FUZZ) $(WINBUILD) $(WINBUILD)-msvcrt

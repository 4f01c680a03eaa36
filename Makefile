# Front door: every target installs what is missing, configures and builds.
#   make test       the whole test suite
#   make demo       the demo on the bundled data
#   make sanitize   the test suite under address + undefined-behaviour sanitizers
#   make bench      the benchmarks, in a release build
BUILD    ?= build
ASAN     ?= build-asan
BENCH    ?= build-bench
JOBS     ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps build test demo sanitize bench install clean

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
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLODESTAT_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

bench: deps
	@scripts/install-deps.sh bench
	cmake -S . -B $(BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLODESTAT_BUILD_BENCH=ON \
	    -DLODESTAT_BUILD_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BENCH) -j $(JOBS) --target run_benchmarks

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCH)

# The two entry points: `make run` starts the application, `make check` runs the tests.
# Both install missing Debian packages first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Extra CMake settings for the build folder, e.g. the lean test build of .ci/run.
CMAKE_ARGS ?=

.PHONY: deps configure build check check-asan run clean

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

check: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer, in a build
# folder of its own (CXX=clang++ for clang). Not part of make check.
ASAN_BUILD_DIR ?= build-asan
check-asan: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DKELVIO_SANITIZE=ON -DKELVIO_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	cd $(ASAN_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Builds only the program and what it loads at start-up (the gateway plug-in and the
# simulated gateway library), not every test and benchmark.
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kelvio
	$(BUILD_DIR)/app/kelvio

clean:
	rm -rf $(BUILD_DIR)

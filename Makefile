# Thin wrapper over scripts/setup and the CMake presets.
#   make run ARGS="-p 8080 /srv/photos"    build and share a folder
#   make test                              every test (debug, then AddressSanitizer and ThreadSanitizer)
#   make bench                             the benchmarks under bench/

ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: setup build run test test-debug test-asan test-tsan bench clean

setup:
	@scripts/setup

build: setup
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

run: build
	./build/release/quillbay $(ARGS)

test-debug: setup
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS)

test-asan: setup
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

test-tsan: setup
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

test: test-debug test-asan test-tsan

bench: build
	QUILLBAY_SETUP_BENCH=1 scripts/setup
	bench/run

clean:
	rm -rf build

# Thin wrapper over scripts/setup and the CMake presets.
#   make run ARGS="-p 8080 /srv/photos"    build and share a folder
#   make test                              every test (debug, AddressSanitizer, ThreadSanitizer, the page in Chromium,
#                                          then the Windows build under wine)
#   make bench                             the benchmarks under bench/
#   make fuzz FUZZ_SECONDS=60              each parser's fuzz target for that long (clang)

ARGS ?=
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = request_head query multipart confinement encoded_words url_encode
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: setup build run test test-debug test-asan test-tsan test-browser test-windows bench fuzz clean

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

# The page in Chromium against the debug program.
test-browser: setup
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS) --target quillbay
	cd tests/browser && QUILLBAY_BINARY=$(CURDIR)/build/debug/quillbay npm test

# Cross-built for Windows with mingw-w64; every test program runs under wine,
# in a wine prefix of its own under build/mingw. The prefix is made first,
# once, so that test programs running side by side do not race to make it.
WINE_ENV = WINEPREFIX=$(CURDIR)/build/mingw/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
test-windows: setup
	cmake --preset mingw >/dev/null
	cmake --build --preset mingw -j $(JOBS)
	$(WINE_ENV) wine wineboot --init >/dev/null 2>&1
	ctest --preset mingw -j $(JOBS)

test: test-debug test-asan test-tsan test-browser test-windows

bench: build
	QUILLBAY_SETUP_BENCH=1 scripts/setup
	bench/run

# New inputs go to build/fuzz/corpus; the seeds in tests/fuzz/corpus are only
# read. A crash is saved under build/fuzz/artifacts and stops the run.
fuzz: setup
	QUILLBAY_SETUP_FUZZ=1 scripts/setup
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@mkdir -p build/fuzz/artifacts
	@for target in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$target; \
	  echo "fuzz_$$target: $(FUZZ_SECONDS) s"; \
	  build/fuzz/tests/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/artifacts/$$target- build/fuzz/corpus/$$target tests/fuzz/corpus/$$target \
	    2>build/fuzz/$$target.log || { tail -40 build/fuzz/$$target.log; exit 1; }; \
	  grep -E 'number_of_executed_units|peak_rss' build/fuzz/$$target.log; \
	done

clean:
	rm -rf build

# Thin wrapper around CMake's presets (CMakePresets.json: default, sanitize, tsan, fuzz,
# wasm); the programs land at build/songsim, build/songtest and build/sngtool. On a
# machine that lacks the tools, ./build.sh installs them first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The binary folders, as the presets name them.
BUILD = build
PROGRAMS = songsim songtest sngtool

.PHONY: all configure build programs run test package bench test-sanitize test-tsan fuzz fuzz-corpus readme-roll readme-screenshot web clean

all: build

configure:
	cmake --preset default

build: configure
	cmake --build --preset default -j $(JOBS)

# Only the programs, not the tests.
programs: configure
	cmake --build --preset programs -j $(JOBS)

run: programs
	cd examples && ../$(BUILD)/songsim
	cd examples && ../$(BUILD)/songtest

# Every test, the workbench page's in headless Chromium too.
test: build web
	ctest --preset default -j $(JOBS)

# The song workbench in $(BUILD)/web, a static page: the song library built to WebAssembly
# with emscripten in $(WEB_BUILD), the page's own files, the npm packages of
# web/package-lock.json and the SoundFont (web/assemble-page). The toolchain is the one
# emcmake would use, where em-config finds emscripten (else the preset's, Debian's). emcc
# finds Debian's JavaScript modules through NODE_PATH also where node is not Debian's.
WEB_BUILD = build-wasm
EMSCRIPTEN_ROOT = $(shell em-config EMSCRIPTEN_ROOT 2>/dev/null)
export NODE_PATH := /usr/share/nodejs
web:
	cmake --preset wasm $(if $(EMSCRIPTEN_ROOT),-DCMAKE_TOOLCHAIN_FILE=$(EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake)
	cmake --build --preset wasm -j $(JOBS)
	web/assemble-page $(WEB_BUILD) $(BUILD)/web

# The Debian packages $(BUILD)/sng-tools_VERSION_ARCH.deb (programs, manual pages,
# examples), $(BUILD)/libsongkit-dev_VERSION_ARCH.deb (the song library) and, with the
# Python module, $(BUILD)/python3-songkit_VERSION_ARCH.deb.
package: programs
	cd $(BUILD) && cpack -G DEB

# The benchmarks, written to bench/README.md (bench/run): each tool on songs of 10^3 to
# 10^6 groups (BENCH_GROUPS), the library from 1, 2 and 4 threads, imports of real MIDI
# files, rendering, the workbench page in headless Chromium and the Python module.
BENCH_GROUPS ?=
bench: configure web
	cmake --build $(BUILD) -j $(JOBS) --target sng_bench import_benchmark render_benchmark python_bench_programs $(PROGRAMS)
	bench/run $(BUILD) $(BENCH_GROUPS)

# The whole test suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_BUILD = build-sanitize
test-sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# The library called from many threads at once (tests/songkit/threads_test.cpp) and the
# engines' and library's own tests, built with ThreadSanitizer, which fails a test at the
# first data race it sees.
TSAN_BUILD = build-tsan
test-tsan:
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

# The libFuzzer targets (clang, with ASan and UBSan), each run for FUZZ_SECONDS.
FUZZ_BUILD = build-fuzz
FUZZ_SECONDS ?= 60
define build-fuzzers
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
endef
fuzz:
	$(build-fuzzers)
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Fuzzes each target FUZZ_CORPUS_SECONDS (0: only what earlier runs found), then
# minimizes all that into the kept corpus in fuzz/corpus/, to be committed.
FUZZ_CORPUS_SECONDS ?= 600
fuzz-corpus:
	$(build-fuzzers)
	fuzz/refresh-corpus $(FUZZ_BUILD) $(FUZZ_CORPUS_SECONDS)

# The piano roll the README shows, drawn anew from the Prelude (rsvg-convert: librsvg2-bin).
readme-roll: configure
	cmake --build $(BUILD) -j $(JOBS) --target sngtool
	$(BUILD)/sngtool roll examples/prelude.sng -o $(BUILD)/prelude-roll.svg
	rsvg-convert $(BUILD)/prelude-roll.svg -o docs/prelude-roll.png

# The README's picture of the workbench with the Prelude open, taken in headless Chromium.
readme-screenshot: web
	/usr/bin/python3 web/readme-screenshot $(BUILD)/web docs/workbench.png

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)

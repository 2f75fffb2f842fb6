# SPDX-License-Identifier: MIT
# The front door: build, run, test, clean.
BUILD_DIR := build
TEST_DIR := build-test
BENCH_DIR := build-bench
THREAD_TEST_DIR := build-tsan
CLANG_TEST_DIR := build-test-clang
FUZZ_DIR := build-fuzz
# make deb leaves the Debian packages here.
DEB_DIR := build-deb
# Seconds each fuzz target runs in make fuzz (make fuzz FUZZ_SECONDS=600), and in the smoke
# run of make test that keeps the targets building.
FUZZ_SECONDS ?= 180
FUZZ_SMOKE_SECONDS ?= 5
JOBS := $(shell nproc 2>/dev/null || echo 2)
# The tests run on a terminal of their own (scripts/on-own-terminal), never on the one make
# was started from; a test left without a set time of its own is ended after this many seconds,
# so that one waiting for a key fails instead of holding the run.
TEST_TIMEOUT ?= 300
CTEST := ctest --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT)
# make install / make uninstall: where to, and an optional staging root in front of it.
PREFIX ?= /usr/local
DESTDIR ?=
# Other compilers for the test build (make test TEST_CC=clang TEST_CXX=clang++
# TEST_DIR=build-test-clang, as make test-clang does), whether warnings fail the build (WERROR=ON, as CI builds do),
# and whether make test runs the fuzz targets' smoke run (FUZZ_SMOKE=OFF skips it).
TEST_CC ?=
TEST_CXX ?=
WERROR ?= OFF
FUZZ_SMOKE ?= ON
TEST_COMPILERS := $(if $(TEST_CC),-DCMAKE_C_COMPILER=$(TEST_CC)) \
	$(if $(TEST_CXX),-DCMAKE_CXX_COMPILER=$(TEST_CXX))

.PHONY: all build run test test-clang test-thread bench fuzz fuzz-build clean deps test-deps install uninstall \
	deb test-deb

all: build

# What building needs, and what the tests need besides (scripts/ensure-deps).
deps:
	@./scripts/ensure-deps build

test-deps:
	@./scripts/ensure-deps test

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSANITIZE=OFF \
		-DWARNINGS_AS_ERRORS=$(WERROR)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/designer

# The Release build of build/ installed under the name conhue (see cmake/install.cmake).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# Removes everything installed under PREFIX (behind DESTDIR), from the record the installs
# left there: no build folder needed, and any of several installs can be taken away.
uninstall:
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P cmake/uninstall.cmake

test: test-deps
	cmake -S . -B $(TEST_DIR) $(TEST_COMPILERS) -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DSANITIZE=ON -DWARNINGS_AS_ERRORS=$(WERROR)
	cmake --build $(TEST_DIR) -j $(JOBS)
ifeq ($(FUZZ_SMOKE),ON)
	$(MAKE) --no-print-directory fuzz-build
	./fuzz/run-fuzzers $(FUZZ_DIR) $(FUZZ_SMOKE_SECONDS)
endif
	./scripts/on-own-terminal $(TEST_DIR) $(CTEST)

# The same tests built with clang, in a folder of their own; the fuzz smoke run, a clang build
# already, is left to make test.
test-clang:
	$(MAKE) --no-print-directory test TEST_CC=clang TEST_CXX=clang++ TEST_DIR=$(CLANG_TEST_DIR) \
		FUZZ_SMOKE=OFF

# The tests whose programs run the stand-in's threads (frames, standard output, keys, signals,
# the designer in tmux), built with ThreadSanitizer: a data race ends the program with status
# 66 and its report, which fails the test. The key bursts are left out: they wait a fixed time
# for some 12,000 keys, more than a program under ThreadSanitizer takes.
THREAD_TEST_TARGETS := platform_live_output_test platform_teletype_test platform_vio_test \
	platform_terminal_test platform_keyboard_pty_test designer_tmux_test \
	platform_session_exit_test platform_standard_streams_test platform_program_life_test \
	platform_session_duties_test platform_biased_mutex_test
THREAD_TESTS := BiasedMutex|ProcessFence|Teletype|VioServices|FramesFollowTheWrites|StandardOutput|TerminalSession|TerminalScreen|KeyboardOnPty|DesignerInTmux|SessionExit|SessionDescriptor|SessionFork|SessionRepaint|StandardStreams|ProgramLife|SessionDuties
# Left out besides: a handler that calls exit() under a burst of signals, which is not
# async-signal-safe and is the program's report, not the library's.
THREAD_TESTS_LEFT_OUT := Bursts|ABurstOfSignals
test-thread: test-deps
	cmake -S . -B $(THREAD_TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DSANITIZE=OFF -DSANITIZE_THREAD=ON
	cmake --build $(THREAD_TEST_DIR) -j $(JOBS) --target $(THREAD_TEST_TARGETS)
	./scripts/on-own-terminal $(THREAD_TEST_DIR) $(CTEST) -R '$(THREAD_TESTS)' -E '$(THREAD_TESTS_LEFT_OUT)'

# The libFuzzer targets in a clang build of their own, each run for FUZZ_SECONDS.
fuzz: test-deps fuzz-build
	nice ./fuzz/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

fuzz-build:
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DSANITIZE=ON -DBUILD_FUZZ=ON \
		-DWARNINGS_AS_ERRORS=$(WERROR)
	cmake --build $(FUZZ_DIR) --target fuzz_targets -j $(JOBS)

# The Debian packages libconhue1, libconhue-dev and conhue (debian/), built by
# dpkg-buildpackage from a copy of the tree, into DEB_DIR.
deb:
	@./scripts/ensure-deps deb
	./scripts/build-deb $(DEB_DIR)

# The packages built, checked by lintian and used from their files alone, as a user would.
test-deb:
	@./scripts/ensure-deps test-deb
	$(MAKE) --no-print-directory deb
	./scripts/on-own-terminal . bash tests/package/deb_test.sh $(DEB_DIR)

bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSANITIZE=OFF -DBUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	./$(BENCH_DIR)/bench/console_bench
	./$(BENCH_DIR)/bench/designer_bench
	./$(BENCH_DIR)/bench/terminal_bench ./$(BENCH_DIR)/designer
	./$(BENCH_DIR)/bench/scroll_bench
	./$(BENCH_DIR)/bench/session_bench
	./$(BENCH_DIR)/bench/kept_screen_bench

clean:
	rm -rf $(BUILD_DIR) $(TEST_DIR) $(BENCH_DIR) $(FUZZ_DIR) $(THREAD_TEST_DIR) $(CLANG_TEST_DIR) $(DEB_DIR)

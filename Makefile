# SPDX-License-Identifier: MIT
# The front door: build, run, test, clean.
BUILD_DIR := build
TEST_DIR := build-test
BENCH_DIR := build-bench
THREAD_TEST_DIR := build-tsan
FUZZ_DIR := build-fuzz
# Seconds each fuzz target runs in make fuzz (make fuzz FUZZ_SECONDS=600), and in the smoke
# run of make test that keeps the targets building.
FUZZ_SECONDS ?= 180
FUZZ_SMOKE_SECONDS ?= 5
JOBS := $(shell nproc 2>/dev/null || echo 2)
# make install / make uninstall: where to, and an optional staging root in front of it.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build run test test-thread bench fuzz fuzz-build clean deps install uninstall

all: build

deps:
	@./scripts/ensure-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSANITIZE=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/designer

# The Release build of build/ installed under the name conhue (see cmake/install.cmake).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# Removes what the last install from build/ put in place; give the same DESTDIR.
uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(BUILD_DIR) --target uninstall

test: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DSANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	$(MAKE) --no-print-directory fuzz-build
	./fuzz/run-fuzzers $(FUZZ_DIR) $(FUZZ_SMOKE_SECONDS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

# The tests whose programs run the stand-in's threads (frames, standard output, keys, signals,
# the designer in tmux), built with ThreadSanitizer: a data race ends the program with status
# 66 and its report, which fails the test. The key bursts are left out: they wait a fixed time
# for some 12,000 keys, more than a program under ThreadSanitizer takes.
THREAD_TEST_TARGETS := platform_live_output_test platform_teletype_test platform_vio_test \
	platform_terminal_test platform_keyboard_pty_test designer_tmux_test
THREAD_TESTS := Teletype|VioServices|FramesFollowTheWrites|StandardOutput|TerminalSession|TerminalScreen|KeyboardOnPty|DesignerInTmux
test-thread: deps
	cmake -S . -B $(THREAD_TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DSANITIZE=OFF -DSANITIZE_THREAD=ON
	cmake --build $(THREAD_TEST_DIR) -j $(JOBS) --target $(THREAD_TEST_TARGETS)
	cd $(THREAD_TEST_DIR) && ctest --output-on-failure -j $(JOBS) -R '$(THREAD_TESTS)' -E Bursts

# The libFuzzer targets in a clang build of their own, each run for FUZZ_SECONDS.
fuzz: deps fuzz-build
	nice ./fuzz/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

fuzz-build:
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DSANITIZE=ON -DBUILD_FUZZ=ON
	cmake --build $(FUZZ_DIR) --target fuzz_targets -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSANITIZE=OFF -DBUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	./$(BENCH_DIR)/bench/console_bench
	./$(BENCH_DIR)/bench/designer_bench
	./$(BENCH_DIR)/bench/terminal_bench ./$(BENCH_DIR)/designer
	./$(BENCH_DIR)/bench/scroll_bench

clean:
	rm -rf $(BUILD_DIR) $(TEST_DIR) $(BENCH_DIR) $(FUZZ_DIR) $(THREAD_TEST_DIR)

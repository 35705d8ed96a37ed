# The two commands of the README, plus benchmarks and fuzzing.
JOBS ?= $(shell nproc)
ASAN_DIR := build/asan
RELEASE_DIR := build/release
GAME ?= build/demo/data.win
# WERROR=ON makes every compiler warning an error (CI builds so).
WERROR ?= OFF

.PHONY: deps test release run bench fuzz fuzz-run clean

deps:
	@scripts/install-deps.sh

test: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRUNNER_SANITIZE=ON -DRUNNER_WERROR=$(WERROR)
	cmake --build $(ASAN_DIR) -j $(JOBS)
	# Every test runs once; only a test whose output shows LeakSanitizer's exit scan faulting
	# after it passed (the GL driver's worker threads winding down) runs once more.
	@scripts/run-tests.sh $(ASAN_DIR) $(JOBS)

release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUNNER_BENCH=ON -DRUNNER_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: release
	@if [ -f examples/demo/manifest.txt ] && [ -x $(RELEASE_DIR)/runner_pack ]; then \
	  mkdir -p build/demo && $(RELEASE_DIR)/runner_pack examples/demo $(GAME) && $(RELEASE_DIR)/runner -game $(GAME); \
	else \
	  $(RELEASE_DIR)/runner; \
	fi

bench: release
	@scripts/run-bench.sh $(RELEASE_DIR)

# Fuzz targets (tests/fuzz/*.cpp, each a libFuzzer entry point) built with clang, and their
# seed corpora in build/fuzz/seeds/<target>/ made from packages the package builder writes.
# fuzz-run runs every target for FUZZ_SECONDS; what it finds new goes to build/fuzz/corpus/,
# crashing inputs to build/fuzz/crashes/.
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 30

fuzz:
	@scripts/install-deps.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUNNER_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	rm -rf $(FUZZ_DIR)/seeds
	ASAN_OPTIONS=detect_leaks=0 $(FUZZ_DIR)/make_fuzz_seeds $(FUZZ_DIR)/seeds examples/demo
	@ls $(FUZZ_DIR)/fuzz_*

fuzz-run: fuzz
	@scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf build

# Lirra for the desktop. `make run` and `make test` are the two entry points;
# both install what is missing first.

BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps npm web host build run test test-unit test-sanitize test-windows test-quit fuzz package bench clean

all: build

deps:
	@bash scripts/install-deps.sh

# npm ci only when the lock changed since the last install.
node_modules/.installed: package-lock.json
	npm ci --no-audit --no-fund
	@touch $@

npm: deps node_modules/.installed

web: npm
	node web/build.mjs

host: deps web
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

build: host

run: build
	@bash scripts/run.sh

test: build
	@bash scripts/test.sh

# The C++ unit and service tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/); too slow for every `make test`.
# Only the programs CTest runs are built: the app itself is not tested here.
SANITIZED_TESTS = lirra_core_tests lirra_keychain_tests lirra_sync_unit crypto_vectors_test
test-sanitize: deps web
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIRRA_SANITIZE=ON
	cmake --build build-asan --target $(SANITIZED_TESTS) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure -j 2

# The quit stress test at length: QUIT_ROUNDS quits (default 40) by every road
# at random moments; `make test` runs a few. QUIT_SEED repeats a run.
QUIT_ROUNDS ?= 40
test-quit: build
	LIRRA_QUIT_ROUNDS=$(QUIT_ROUNDS) $(if $(QUIT_SEED),LIRRA_QUIT_SEED=$(QUIT_SEED)) bash scripts/with-display.sh \
	  npx vitest run -c vitest.e2e.config.ts tests/e2e/quit.test.pending.ts

# libFuzzer targets (clang, ASan+UBSan) for FUZZ_SECONDS each (default 60).
fuzz: deps
	@bash scripts/fuzz.sh

# The Debian package and the per-user archive, into build/dist/.
package: build
	@BUILD_DIR=$(BUILD_DIR) bash scripts/package.sh

# The core and the Win32 backend built with mingw-w64 and tested under Wine;
# not part of `make test` (it needs a cross toolchain and Wine).
test-windows: web
	@bash scripts/test-windows.sh

# The benchmarks of what a user feels, with a summary of their goals (bench/README.md).
bench: build
	@bash bench/run-all.sh

clean:
	rm -rf $(BUILD_DIR) build-asan build-fuzz build-windows

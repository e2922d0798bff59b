# Lirra for the desktop. `make run` and `make test` are the two entry points;
# both install what is missing first.

BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps npm web host build run test test-unit test-windows clean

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

# The core and the Win32 backend built with mingw-w64 and tested under Wine;
# not part of `make test` (it needs a cross toolchain and Wine).
test-windows: web
	@bash scripts/test-windows.sh

clean:
	rm -rf $(BUILD_DIR) build-windows

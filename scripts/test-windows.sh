#!/usr/bin/env bash
# Builds the core, the Win32 backend and their tests for Windows with
# mingw-w64 and runs them under Wine, on a throwaway Wine prefix and a virtual
# display. Separate from `make test`: it installs a cross toolchain and Wine.
#   scripts/test-windows.sh          (make test-windows)
# BUILD_WINDOWS_DIR (default build-windows) is where everything is built.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${BUILD_WINDOWS_DIR:-build-windows}
mkdir -p "$out"
out=$(cd "$out" && pwd)

bash scripts/install-deps.sh scripts/deps-windows-apt.txt
bash scripts/fetch-windows-sources.sh "$out/sources"

# The embedded web app table is made on the build machine, as in the Linux build.
mkdir -p "$out/native"
if [ ! -x "$out/native/lirra_embed" ] || [ host/tools/embed_assets.cpp -nt "$out/native/lirra_embed" ]; then
  ${CXX:-c++} -std=c++20 -O2 -o "$out/native/lirra_embed" host/tools/embed_assets.cpp -lbrotlienc
fi
"$out/native/lirra_embed" "$root/build/web" "$out/native/embedded_assets.new.cpp"
# Replaced only when the web app changed, so the big table is not rebuilt each run.
cmake -E copy_if_different "$out/native/embedded_assets.new.cpp" "$out/native/embedded_assets.cpp"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S host/windows -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/host/windows/mingw-w64-x86_64.cmake" "${launcher[@]}" \
  -DLIRRA_WINDOWS_SOURCES="$out/sources" -DLIRRA_EMBEDDED_ASSETS="$out/native/embedded_assets.cpp" \
  -DLIRRA_WEB_DIR="$root/build/web"
cmake --build "$out/cmake" -j "${JOBS:-$(nproc)}"

# A fresh Wine prefix for every run, so no state of an earlier run (a stored
# credential, a Run value) can make a test pass. Wine's first start in a
# prefix is slow; it happens once here, and every test program reuses it.
export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/lirra-wine.XXXXXX)
export WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installers: nothing here needs .NET or the HTML engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { rm -rf "$WINEPREFIX"; }
trap cleanup EXIT
bash scripts/with-display.sh bash -c '
  wineboot --init >/dev/null 2>&1
  status=0
  ctest --test-dir "$1" --output-on-failure || status=$?
  wineserver -k >/dev/null 2>&1 || true
  exit $status' _ "$out/cmake"

#!/usr/bin/env bash
# Builds build/dist/lirra_<version>_amd64.deb and
# build/dist/lirra-<version>-linux-x86_64.tar.gz from the built program.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
rm -rf "$build/dist"
(cd "$build" && cpack -G DEB && cpack -G TGZ) >/dev/null
mv "$build/dist/lirra-$version.tar.gz" "$build/dist/lirra-$version-linux-x86_64.tar.gz"
rm -rf "$build/dist/_CPack_Packages"
ls -1 "$build/dist"

#!/usr/bin/env bash
# Runs every test suite of the project; exits non-zero when any fails.
set -uo pipefail
cd "$(dirname "$0")/.."
export CI="${CI:-}"
failed=()

stage() {
  local name=$1; shift
  echo "=== $name"
  if ! "$@"; then failed+=("$name"); fi
}

stage "C++ unit and service tests (ctest)" ctest --test-dir build --output-on-failure -j 2
stage "web logic (vitest)" npx vitest run --passWithNoTests
stage "sync service over HTTP (vitest)" npx vitest run -c vitest.service.config.ts --passWithNoTests
stage "pages in Chromium (vitest + playwright)" npx vitest run -c vitest.pages.config.ts --passWithNoTests
stage "end to end under Xvfb (vitest)" bash scripts/with-display.sh npx vitest run -c vitest.e2e.config.ts --passWithNoTests

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"

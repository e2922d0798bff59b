#!/usr/bin/env bash
# Runs every test suite of the project; exits non-zero when any fails. Ends
# with one line that adds up the counts of all suites.
set -uo pipefail
cd "$(dirname "$0")/.."
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
failed=()
n=0

stage() {
  local name=$1; shift
  n=$((n + 1))
  echo "=== $name"
  if ! "$@" 2>&1 | tee "$logs/$n.log"; then failed+=("$name"); fi
}

stage "C++ unit and service tests (ctest)" ctest --test-dir build --output-on-failure -j 2
stage "types (tsc)" npx tsc -p tsconfig.json --noEmit
stage "lint and format (eslint, prettier, clang-format)" bash scripts/lint.sh
stage "web logic (vitest)" npx vitest run --passWithNoTests
stage "sync service over HTTP (vitest)" npx vitest run -c vitest.service.config.ts --passWithNoTests
stage "sync service on PostgreSQL (vitest)" env LIRRA_SYNC_TEST_DB=postgresql npx vitest run -c vitest.service.config.ts --passWithNoTests
stage "pages in Chromium (vitest + playwright)" npx vitest run -c vitest.pages.config.ts --passWithNoTests
stage "end to end under Xvfb (vitest)" bash scripts/with-display.sh npx vitest run -c vitest.e2e.config.ts --passWithNoTests

# Add up what each runner reported (ctest: "N tests failed out of M";
# vitest: "Tests  N failed | M passed").
passed=0
fails=0
for log in "$logs"/*.log; do
  text=$(sed 's/\x1b\[[0-9;]*m//g' "$log")
  if line=$(grep -E '[0-9]+ tests failed out of [0-9]+' <<<"$text" | tail -1); then
    f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + t - f)); fails=$((fails + f))
  fi
  if line=$(grep -E '^ *Tests +' <<<"$text" | tail -1); then
    p=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
    f=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
    passed=$((passed + p)); fails=$((fails + f))
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED suites: ${failed[*]}"
  echo "tests: $passed passed, $((fails > 0 ? fails : 1)) failed"
  exit 1
fi
echo "tests: $passed passed, $fails failed"

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan+UBSan (build-fuzz/) and
# runs each for FUZZ_SECONDS (default 60) from its seed corpus. Fails on the
# first finding; the crashing input is left in build-fuzz/findings/. Then runs
# the TypeScript parsers' properties from fresh random seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
dir=build-fuzz
targets=(fuzz_prefs fuzz_files_prefs fuzz_accelerator fuzz_clip_rules fuzz_picture fuzz_request fuzz_http fuzz_validate)

if [ ! -f "$dir/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIRRA_FUZZ=ON
fi
cmake --build "$dir" --target "${targets[@]}" -j "${JOBS:-2}"

mkdir -p "$dir/findings"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  seeds=host/fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=service/fuzz/corpus/$name
  work="$dir/corpus/$name"
  mkdir -p "$work"
  echo "=== $target for ${seconds}s"
  "$dir/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$name-" "$work" "$seeds"
done
# The TypeScript parsers' properties, from fresh random seeds each round.
for round in 1 2 3; do
  echo "=== properties, round $round"
  LIRRA_PROPERTY_SEED=random npx vitest run web/app/transfer/parsers.property.test.ts web/sync/parsers.property.test.ts
done
echo "fuzz: no findings"

#!/usr/bin/env bash
# Runs the benchmarks of what a user feels, one after another, then prints one
# line per figure that has a goal (the full output stays above it).
#   bash bench/run-all.sh [library clips quickpick startup memory]
set -u
cd "$(dirname "$0")/.."
names=("$@")
[ ${#names[@]} -eq 0 ] && names=(library clips quickpick startup memory)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for name in "${names[@]}"; do
  echo "== $name"
  case "$name" in
    library|clips) node "bench/$name/run.mjs" ;;
    *) bash scripts/with-display.sh node "bench/$name/run.mjs" ;;
  esac 2>&1 | grep -v -i -e '^dbus-daemon' -e 'GNOME_KEYRING' | tee -a "$out"
done
echo
echo "== summary: figures with goals"
grep -e ' goal ' -e ' bench: ' "$out"

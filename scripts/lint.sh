#!/usr/bin/env bash
# The lint and format checks of `make test`: ESLint over all TypeScript (with
# the layering rules of eslint.config.mjs), then Prettier and clang-format on
# the files listed in scripts/formatted-files.txt; with LIRRA_FORMAT_ALL=1
# (once the tree has been formatted) on every file instead.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0

echo "--- eslint"
npx eslint --max-warnings 0 . || status=1

if [ "${LIRRA_FORMAT_ALL:-}" = 1 ]; then
  mapfile -t web < <(git ls-files '*.ts' '*.mjs')
  mapfile -t cpp < <(git ls-files 'host/*.cpp' 'host/*.h' 'service/*.cpp' 'service/*.hpp' 'service/*.h' 'tests/*.cpp')
else
  mapfile -t listed < <(grep -v -e '^#' -e '^$' scripts/formatted-files.txt)
  web=(); cpp=()
  for f in "${listed[@]}"; do
    case $f in
      *.ts|*.mjs) web+=("$f") ;;
      *) cpp+=("$f") ;;
    esac
  done
fi

echo "--- prettier (${#web[@]} files)"
[ ${#web[@]} -eq 0 ] || npx prettier --check "${web[@]}" || status=1
echo "--- clang-format (${#cpp[@]} files)"
[ ${#cpp[@]} -eq 0 ] || clang-format --dry-run -Werror "${cpp[@]}" || status=1

[ $status -eq 0 ] && echo "lint: clean"
exit $status

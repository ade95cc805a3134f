#!/usr/bin/env bash
# Checks C++ formatting against .clang-format.
#
#   scripts/check-format.sh            check every file (exit 1 on a difference)
#   scripts/check-format.sh --changed  check files changed against main (committed or not)
#   scripts/check-format.sh --diff     also print what would change
#   scripts/check-format.sh --fix      format the files in place
#
# Files that hold hand-aligned constant tables (the description's rows, the
# registration lists, icon pictures) are left as written: see `excluded`.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=check changed=0
for a in "$@"; do
  case "$a" in
    --changed) changed=1 ;;
    --diff) mode=diff ;;
    --fix) mode=fix ;;
    *) echo "usage: $0 [--changed] [--diff|--fix]" >&2; exit 2 ;;
  esac
done

excluded() {
  case "$1" in
    shell/name_lists.h|shell/resources.cpp|shell/art.h|*/table.cpp|*.inc) return 0 ;;
    variables/engine.cpp|variables/reader.cpp|variables/conditions.cpp) return 1 ;;
    variables/*.cpp) return 0 ;;
  esac
  return 1
}

if [ "$changed" = 1 ]; then
  base=$(git merge-base HEAD main 2>/dev/null || echo HEAD)
  list=$( (git diff --name-only "$base"; git diff --name-only; git ls-files --others --exclude-standard) | sort -u)
else
  list=$(git ls-files)
fi

status=0
for f in $list; do
  case "$f" in *.cpp|*.h|*.inc) ;; *) continue ;; esac
  [ -f "$f" ] || continue
  excluded "$f" && continue
  if [ "$mode" = fix ]; then
    clang-format -i "$f"
  elif ! clang-format "$f" | cmp -s - "$f"; then
    echo "needs formatting: $f"
    [ "$mode" = diff ] && clang-format "$f" | diff -u "$f" - | sed "2s|-|$f (formatted)|" || true
    status=1
  fi
done
exit $status

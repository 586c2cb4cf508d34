#!/usr/bin/env bash
# Fails when a source file includes a header of a folder to its right in the dependency order below:
# a folder may include only itself and the folders to its left. Usage: check-includes.sh [source folder].
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"
order=(core platform xlsx models semantics parser comparator steel analyzer view exporter worker tk ui main)

rank() {
  local i
  for i in "${!order[@]}"; do
    if [ "${order[$i]}" = "$1" ]; then echo "$i"; return; fi
  done
  echo -1
}

status=0
while IFS= read -r -d '' file; do
  rel="${file#"$src"/}"
  if [ "$rel" = "${rel%%/*}" ]; then from="${rel%.*}"; else from="${rel%%/*}"; fi
  from_rank="$(rank "$from")"
  if [ "$from_rank" -lt 0 ]; then
    echo "$rel: folder '$from' has no place in the dependency order" >&2
    status=1
    continue
  fi
  while IFS=: read -r line target; do
    to_rank="$(rank "$target")"
    if [ "$to_rank" -lt 0 ]; then
      echo "$rel:$line: includes '$target/', a folder with no place in the dependency order" >&2
      status=1
    elif [ "$to_rank" -gt "$from_rank" ]; then
      echo "$rel:$line: '$from' must not include '$target/' (it lies to its right)" >&2
      status=1
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$file" |
           sed -E 's@^([0-9]+):.*"([a-z_]+)/.*@\1:\2@')
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cc' \) -print0)
[ "$status" -eq 0 ] && echo "includes follow the dependency order"
exit "$status"

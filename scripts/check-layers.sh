#!/usr/bin/env bash
# Checks that every directory under src/ includes only from itself and the layers
# below it. Exits 1 and lists the offending includes otherwise.
set -euo pipefail
cd "$(dirname "$0")/../src"

# Each directory and the directories it may include from.
declare -A allowed=(
  [text]="text"
  [symbols]="text symbols"
  [core]="text symbols core"
  [statements]="text symbols core statements"
  [support]="text symbols core support"
  [scanner]="text symbols core statements support scanner"
  [lsp]="text symbols core statements support scanner lsp"
  [profiles]="text profiles"
  [assembler]="text profiles assembler"
  [board]="text profiles assembler board"
  [debugger]="text profiles assembler board debugger"
  [upload]="text assembler upload"
  [driver]="text symbols core statements support scanner lsp profiles assembler board debugger upload driver"
  [web]="text symbols core statements support scanner lsp profiles assembler board debugger upload driver web"
)

status=0
for dir in */; do
  dir=${dir%/}
  if [ -z "${allowed[$dir]+set}" ]; then
    echo "src/$dir: not in the layer table of scripts/check-layers.sh"
    status=1
    continue
  fi
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -n 's/^#include "\([a-z_]*\)\/.*/\1/p' <<<"${hit#*:}")
    [ -z "$target" ] && continue
    case " ${allowed[$dir]} " in
      *" $target "*) ;;
      *) echo "src/$file includes from $target/, which lies above $dir/"; status=1 ;;
    esac
  done < <(grep -rH '^#include "' "$dir" || true)
done
[ $status -eq 0 ] && echo "layers: every include points downward"
exit $status

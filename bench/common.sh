# Sourced by the benchmark scripts: finding the programs they time.

# An executable's absolute path: a name without a slash is looked up in PATH.
absolute() {
  local p=$1
  if [[ $p != */* ]]; then
    command -v -- "$p" || return 1
  else
    [[ -x $p && ! -d $p ]] || return 1
    echo "$(cd "$(dirname "$p")" && pwd)/$(basename "$p")"
  fi
}

# The basz80 to measure: the one given, else build/basz80 beside bench/, else PATH's.
find_basz80() {
  local given=$1 here=$2
  if [[ -z $given ]]; then
    if [[ -x $here/../build/basz80 ]]; then given=$here/../build/basz80; else given=basz80; fi
  fi
  absolute "$given"
}

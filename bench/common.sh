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

# make_work PREFIX: makes $work (the folder given, else a new temporary one named after
# PREFIX) and turns it into an absolute path; a folder made here is removed at exit
# unless $keep is 1.
make_work() {
  made_work=0
  if [[ -z $work ]]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    made_work=1
  fi
  mkdir -p "$work"
  work=$(cd "$work" && pwd)
  trap 'if ((made_work && !keep)); then rm -rf -- "$work"; fi' EXIT
}

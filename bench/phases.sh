#!/usr/bin/env bash
# Where basz80's instructions go: runs basz80 under callgrind on one generated source,
# once with warnings on (the default) and once with -w, and prints the instructions per
# statement of each phase of the run (reading the source, dispatch, symbol look-up,
# checks, the listing, statement code, text helpers, strings and allocation, the rest)
# for both runs and their difference. Functions are grouped by name (bench/phases.py);
# instruction counts repeat from run to run where times do not.
#
#   bench/phases.sh [options] [PATH_TO_BASZ80]
#
#   --basz80 PATH      the compiler (also $BASZ80; default ../build/basz80 beside this
#                      script, else basz80 in PATH)
#   --gen PATH         bench_gen (also $BENCH_GEN; default next to basz80, else built here)
#   --statements N     statements of the source (default 100000)
#   --mode MODE        generator mode: mix, vars, nest or long (default mix)
#   --seed N           generator seed (default 1)
#   --functions N      also list the N costliest functions of each phase (default 0)
#   --work DIR         where the source, listings and profiles go (default a temporary
#                      directory, removed at the end)
#   --keep             keep them
#
# Needs valgrind (callgrind_annotate comes with it) and python3.

set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/common.sh"

die() {
  echo "phases.sh: $*" >&2
  exit 2
}

statements=100000
mode=mix
seed=1
functions=0
keep=0
basz80=${BASZ80:-}
gen=${BENCH_GEN:-}
work=

while (($#)); do
  case $1 in
    --basz80) basz80=${2:?}; shift ;;
    --gen) gen=${2:?}; shift ;;
    --statements) statements=${2:?}; shift ;;
    --mode) mode=${2:?}; shift ;;
    --seed) seed=${2:?}; shift ;;
    --functions) functions=${2:?}; shift ;;
    --work) work=${2:?}; shift ;;
    --keep) keep=1 ;;
    -h | --help) sed -n '2,/^$/s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
    -*) die "unknown option $1" ;;
    *) basz80=$1 ;;
  esac
  shift
done
[[ $statements =~ ^[1-9][0-9]*$ ]] || die "--statements wants a positive number"
[[ $functions =~ ^[0-9]+$ ]] || die "--functions wants a number"
case $mode in
  mix | vars | nest | long) ;;
  *) die "unknown mode $mode (mix, vars, nest, long)" ;;
esac
for tool in valgrind callgrind_annotate python3; do
  command -v "$tool" >/dev/null || die "$tool not found"
done

basz80=$(find_basz80 "$basz80" "$here") || die "basz80 not found (give its path, or set BASZ80)"

make_work basz80-phases

if [[ -n $gen ]]; then
  gen=$(absolute "$gen") || die "bench_gen not found at $gen"
elif [[ -x $(dirname "$basz80")/bench/bench_gen ]]; then
  gen=$(dirname "$basz80")/bench/bench_gen
elif [[ -x $here/../build/bench/bench_gen ]]; then
  gen=$here/../build/bench/bench_gen
else
  "${CXX:-c++}" -std=c++20 -O2 -o "$work/bench_gen" "$here/gen_source.cc" >&2 || die "cannot build bench_gen"
  gen=$work/bench_gen
fi

name=$mode$statements
"$gen" --mode="$mode" "$statements" "$seed" >"$work/$name.bas" || die "bench_gen failed"
lines=$(wc -l <"$work/$name.bas")

# Profiles one run: profile TAG [basz80 options]
profile() {
  local tag=$1 status=0
  shift
  (cd "$work" && valgrind --tool=callgrind --log-file="$work/$tag.valgrind" \
    --callgrind-out-file="$work/$tag.callgrind" -- "$basz80" "$@" "$name" 2>"$work/$tag.err") || status=$?
  if ((status != 0)); then
    echo "phases.sh: basz80 $* $name exited with status $status" >&2
    sed -n '1,5p' "$work/$tag.err" "$work/$tag.valgrind" >&2
    exit 1
  fi
  callgrind_annotate --inclusive=no --threshold=100 "$work/$tag.callgrind" >"$work/$tag.txt"
  rm -f -- "$work/$name.msa"
}
profile on
profile off -w

echo "basz80 under callgrind: $basz80"
echo "source: bench_gen --mode=$mode $statements $seed, $lines lines, $(wc -c <"$work/$name.bas") bytes;" \
  "$(wc -l <"$work/on.err") warning(s)"
echo "instructions per statement (per source line), warnings on and -w"
echo
python3 "$here/phases.py" --statements "$lines" --functions "$functions" "$work/on.txt" "$work/off.txt"

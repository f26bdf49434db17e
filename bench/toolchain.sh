#!/usr/bin/env bash
# The steps to the board against pasmo alone: for generated sources of 10^3 and 10^4
# statements, the median time of `basz80 --hex`, `basz80 --hex --map` and
# `basz80 --run --time 0.001` over the median time of pasmo assembling the same listing
# by itself, measured in turns in one run so that a noisy spell falls on all of them.
#
#   bench/toolchain.sh [--runs N] [--sizes "A B"] [PATH_TO_BASZ80]
#
# bench_gen is taken from beside basz80. Timings are measurements only: nothing here
# fails because something is slow.
set -euo pipefail

runs=11
sizes="1000 10000"
basz80=
while (($#)); do
  case $1 in
    --runs) runs=${2:?}; shift ;;
    --sizes) sizes=${2:?}; shift ;;
    -*) echo "toolchain.sh: unknown option $1" >&2; exit 2 ;;
    *) basz80=$1 ;;
  esac
  shift
done
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
basz80=$(realpath "${basz80:-$here/../build/basz80}")
gen=$(dirname "$basz80")/bench/bench_gen
pasmo=$(command -v pasmo)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-8s %12s %10s %14s %14s\n' statements "pasmo alone" "--hex" "--hex --map" "--run"
for n in $sizes; do
  # Variables and stack above the code, so that every size assembles and runs.
  "$gen" "$n" 1 | sed 's/^rambottom .*/rambottom 60000\r/; s/^ramtop .*/ramtop 65000\r/' >p.bas
  "$basz80" -w --hex p >/dev/null
  cp p.msa listing.asm
  for ((i = 0; i < runs; i++)); do
    t0=$(now); "$pasmo" --bin listing.asm alone.bin >/dev/null
    t1=$(now); "$basz80" -w --hex p >/dev/null
    t2=$(now); "$basz80" -w --hex --map p >/dev/null
    t3=$(now); "$basz80" -w --run --time 0.001 p >/dev/null 2>&1
    t4=$(now)
    echo $((t1 - t0)) >>alone; echo $((t2 - t1)) >>hex; echo $((t3 - t2)) >>map; echo $((t4 - t3)) >>run
  done
  a=$(median <alone); h=$(median <hex); m=$(median <map); r=$(median <run)
  awk -v n="$n" -v a="$a" -v h="$h" -v m="$m" -v r="$r" 'BEGIN {
    printf "%-8s %9.1f ms %9.2fx %13.2fx %13.2fx\n", n, a / 1e6, h / a, m / a, r / a }'
  rm -f alone hex map run
done

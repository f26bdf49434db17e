#!/usr/bin/env bash
# Benchmark of basz80: compiles generated sources of 10^4, 10^5 and 10^6 statements
# and five stress sources, and prints one table: statements per second, listing MB/s,
# peak resident memory, and the time against the I/O floor (cat reading the same
# source plus cat copying the same listing). Then the start-up cost on an empty source
# against cat on an empty file, and whether the time grows linearly with the size.
#
#   bench/run.sh [options] [PATH_TO_BASZ80]
#
#   --basz80 PATH   the compiler (also $BASZ80; default ../build/basz80 beside this
#                   script, else basz80 in PATH)
#   --gen PATH      bench_gen (also $BENCH_GEN; default next to basz80, else built here)
#   --rss PATH      bench_rss (also $BENCH_RSS; same defaults)
#   --work DIR      where sources and listings go (also $BENCH_WORK; default a
#                   temporary directory, removed at the end)
#   --runs N        timed runs per measurement, the median is reported (default 5;
#                   three times as many for sources under 500000 lines)
#   --rounds N      rounds per source, each timing basz80 and then the floor, so that a
#                   noisy spell on a shared machine falls on both (default 3)
#   --sizes "A B"   statement counts of the main series (default "10000 100000 1000000")
#   --seed N        generator seed (default 1)
#   --no-stress     leave out the five stress sources
#   --keep          keep the generated sources and listings
#   --smoke         only generate 10^4 statements and compile once; exit non-zero
#                   when basz80 fails or writes no listing (for CI)
#
# Timings are measurements only: nothing here fails because something is slow.

set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

die() {
  echo "run.sh: $*" >&2
  exit 2
}

smoke=0
runs=5
rounds=3
sizes="10000 100000 1000000"
seed=1
stress=1
keep=0
basz80=${BASZ80:-}
gen=${BENCH_GEN:-}
rss=${BENCH_RSS:-}
work=${BENCH_WORK:-}

while (($#)); do
  case $1 in
    --smoke) smoke=1 ;;
    --runs) runs=${2:?}; shift ;;
    --rounds) rounds=${2:?}; shift ;;
    --sizes) sizes=${2:?}; shift ;;
    --seed) seed=${2:?}; shift ;;
    --no-stress) stress=0 ;;
    --keep) keep=1 ;;
    --basz80) basz80=${2:?}; shift ;;
    --gen) gen=${2:?}; shift ;;
    --rss) rss=${2:?}; shift ;;
    --work) work=${2:?}; shift ;;
    -h | --help) sed -n '2,/^$/s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
    -*) die "unknown option $1" ;;
    *) basz80=$1 ;;
  esac
  shift
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "--runs wants a positive number"
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "--rounds wants a positive number"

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

if [[ -z $basz80 ]]; then
  if [[ -x $here/../build/basz80 ]]; then
    basz80=$here/../build/basz80
  else
    basz80=basz80
  fi
fi
basz80=$(absolute "$basz80") || die "basz80 not found (give its path, or set BASZ80)"

# Work directory.
made_work=0
if [[ -z $work ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/basz80-bench.XXXXXX")
  made_work=1
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
cleanup() {
  if ((made_work && !keep)); then rm -rf -- "$work"; fi
}
trap cleanup EXIT

# The two helper tools: given, beside basz80's build, or compiled here.
tool() {
  local given=$1 name=$2 source=$3 p
  if [[ -n $given ]]; then
    absolute "$given" || die "$name not found at $given"
    return
  fi
  for p in "$(dirname "$basz80")/bench/$name" "$here/../build/bench/$name"; do
    if [[ -x $p ]]; then
      absolute "$p"
      return
    fi
  done
  mkdir -p "$work/tools"
  "${CXX:-c++}" -std=c++20 -O2 -o "$work/tools/$name" "$here/$source" >&2 || die "cannot build $name"
  echo "$work/tools/$name"
}
gen=$(tool "$gen" bench_gen gen_source.cc)
rss=$(tool "$rss" bench_rss rss.cc)

# ---------------------------------------------------------------------------------

calc() { awk "BEGIN { printf \"%s\", $* }" </dev/null; }

# The median of the numbers given.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

bytes() { stat -c %s -- "$1"; }

# Generates NAME.bas in the work directory: generate NAME STATEMENTS [generator options]
generate() {
  local name=$1 n=$2
  shift 2
  "$gen" "$@" "$n" "$seed" >"$work/$name.bas" || die "bench_gen failed for $name"
}

# Times basz80 on NAME.bas; sets t_run, rss_kb, status.
time_basz80() {
  local name=$1 n=$2 warm=$3 line
  rm -f -- "$work/$name.msa"
  line=$("$rss" -n "$n" -w "$warm" -k -C "$work" -o "$work/$name.out" -e "$work/$name.err" -- \
    "$basz80" "${basz80_options[@]}" "$name")
  read -r t_run _ _ _ rss_kb status <<<"$line"
}

# Times the I/O floor for NAME: cat of the source to /dev/null plus cat of the listing
# to a copy, medians summed; sets t_floor.
time_floor() {
  local name=$1 n=$2 a b
  a=$("$rss" -n "$n" -w 1 -o /dev/null -- cat "$work/$name.bas" | cut -d' ' -f1)
  if [[ -f $work/$name.msa ]]; then
    b=$("$rss" -n "$n" -w 1 -o "$work/copy.msa" -- cat "$work/$name.msa" | cut -d' ' -f1)
  else
    b=0
  fi
  rm -f -- "$work/copy.msa"
  t_floor=$(calc "$a + $b")
}

header_format='%-11s %9s %8s %8s %10s %11s %9s %8s %9s %8s\n'
row_format='%-11s %9d %8.2f %8.2f %10.4f %11.0f %9.1f %8.1f %9.4f %8.1f\n'
print_header() {
  # shellcheck disable=SC2059
  printf "$header_format" source lines "src MB" "lst MB" "median s" "stmts/s" "lst MB/s" "RSS MB" "floor s" "x floor"
}

failures=0
basz80_options=()  # options for the runs of one source
declare -A time_of lines_of

# Measures NAME.bas and prints its row: measure NAME LABEL
measure() {
  local name=$1 label=$2 lines src lst
  lines=$(wc -l <"$work/$name.bas")
  src=$(bytes "$work/$name.bas")
  # Small sources take a few milliseconds: more runs steady their median.
  local n_runs=$runs
  if ((lines < 500000)); then n_runs=$((runs * 3)); fi
  local round times=() floors=() ratios=() peak_kb=0
  for ((round = 0; round < rounds; round++)); do
    time_basz80 "$name" "$n_runs" 1
    [[ $status == 0 && -s $work/$name.msa ]] || break
    time_floor "$name" "$n_runs"
    times+=("$t_run")
    floors+=("$t_floor")
    ratios+=("$(calc "$t_run / $t_floor")")
    ((rss_kb > peak_kb)) && peak_kb=$rss_kb
  done
  if [[ $status != 0 || ! -s $work/$name.msa ]]; then
    printf '%-11s %9d  FAILED (exit %s)\n' "$label" "$lines" "$status"
    sed -n '1,5s/^/    /p' "$work/$name.err" "$work/$name.out"
    failures=$((failures + 1))
  else
    lst=$(bytes "$work/$name.msa")
    t_run=$(median "${times[@]}")
    t_floor=$(median "${floors[@]}")
    # shellcheck disable=SC2059
    printf "$row_format" "$label" "$lines" "$(calc "$src / 1e6")" "$(calc "$lst / 1e6")" "$t_run" \
      "$(calc "$lines / $t_run")" "$(calc "$lst / 1e6 / $t_run")" "$(calc "$peak_kb / 1024")" \
      "$t_floor" "$(median "${ratios[@]}")"
    time_of[$name]=$t_run
    lines_of[$name]=$lines
  fi
  if ((!keep)); then rm -f -- "$work/$name.bas" "$work/$name.msa" "$work/$name.out" "$work/$name.err"; fi
}

power_label() {
  case $1 in
    10000) echo "10^4" ;; 100000) echo "10^5" ;; 1000000) echo "10^6" ;; 10000000) echo "10^7" ;;
    *) echo "$1" ;;
  esac
}

# ---------------------------------------------------------------------------------

if ((smoke)); then
  generate smoke 10000
  time_basz80 smoke 1 0
  if [[ $status != 0 ]]; then
    echo "smoke: basz80 exited with status $status on 10^4 generated statements" >&2
    sed -n '1,10p' "$work/smoke.err" "$work/smoke.out" >&2
    exit 1
  fi
  if [[ ! -s $work/smoke.msa ]]; then
    echo "smoke: basz80 wrote no listing" >&2
    exit 1
  fi
  printf 'smoke: %d statements compiled in %.4f s, listing %d bytes, peak RSS %.1f MB\n' \
    "$(wc -l <"$work/smoke.bas")" "$t_run" "$(bytes "$work/smoke.msa")" "$(calc "$rss_kb / 1024")"
  if ((!keep)); then rm -f -- "$work"/smoke.*; fi
  exit 0
fi

cpu=$( (lscpu 2>/dev/null || true) | sed -n 's/^Model name: *//p' | head -n1)
[[ -n $cpu ]] || cpu=$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo 2>/dev/null | head -n1)
echo "basz80 benchmark  $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: ${cpu:-unknown cpu}, $(nproc 2>/dev/null || echo '?') cores, $(uname -sr)"
echo "basz80:  $basz80"
echo "median of $runs runs ($((runs * 3)) below 500000 lines) after one warm-up, in each of $rounds rounds;"
echo "floor = cat source >/dev/null + cat listing >copy, medians summed, timed in the same round;"
echo "the table gives the medians over the rounds; x floor = the median of the rounds' ratios"
echo

print_header
main_names=()
for n in $sizes; do
  name=mix$n
  generate "$name" "$n"
  measure "$name" "mix $(power_label "$n")"
  main_names+=("$name")
done
if ((stress)); then
  generate vars100000 100000 --mode=vars --vars=800
  measure vars100000 "vars 10^5"
  generate nest100000 100000 --mode=nest --depth=3000
  measure nest100000 "nest 10^5"
  generate long10000 10000 --mode=long --max-line=32000
  measure long10000 "long 10^4"
  # Memory that must not grow with the source: a sub body of 10^6 statements (its
  # section spills to a temporary file) and 10^6 warnings (printed as they come).
  awk 'BEGIN { printf "declare a\r\ngosub s\r\nend\r\nsub s\r\n"
               for (i = 0; i < 1000000; i++) printf "a = a + 1\r\n"
               printf "endsub\r\n" }' >"$work/sub1000000.bas"
  measure sub1000000 "sub 10^6"
  awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "prnt a\r\n" }' >"$work/warn1000000.bas"
  basz80_options=(-W)
  measure warn1000000 "-W 10^6"
  basz80_options=()
  echo
  echo "vars: 800 variables, each line names 2-3; nest: ifs/fors 3000 deep;"
  echo "long: about 1 line in 10 is 1000-32000 bytes (comments, asm lines);"
  echo "sub: one sub body of 10^6 statements; -W: 10^6 lines that each give a warning"
fi

# Start-up: a run on an empty source against cat on an empty file.
startup_runs=$((runs < 21 ? 21 : runs))
: >"$work/empty.bas"
time_basz80 empty "$startup_runs" 3
t_empty=$t_run
empty_status=$status
t_cat=$("$rss" -n "$startup_runs" -w 3 -o /dev/null -- cat "$work/empty.bas" | cut -d' ' -f1)
rm -f -- "$work"/empty.*
echo
printf 'start-up  basz80 on an empty source %.2f ms (exit %s), cat on an empty file %.2f ms: x%.1f\n' \
  "$(calc "$t_empty * 1000")" "$empty_status" "$(calc "$t_cat * 1000")" "$(calc "$t_empty / $t_cat")"

# Linearity: how the time grows from one size to the next. An exponent of 1.00 is
# linear growth; "net" first takes off the start-up time.
echo
echo "scaling (exponent of time against statements; 1.00 = linear)"
prev=
for name in "${main_names[@]}"; do
  [[ -n ${time_of[$name]:-} ]] || continue
  t=${time_of[$name]}
  l=${lines_of[$name]}
  printf '  %-10s %8.3f us/statement' "$(power_label "${name#mix}")" "$(calc "$t / $l * 1e6")"
  if [[ -n $prev ]]; then
    pt=${time_of[$prev]}
    pl=${lines_of[$prev]}
    printf '   exponent %.2f, net %.2f' \
      "$(calc "log($t / $pt) / log($l / $pl)")" \
      "$(calc "log(($t - $t_empty > 1e-9 ? $t - $t_empty : 1e-9) / ($pt - $t_empty > 1e-9 ? $pt - $t_empty : 1e-9)) / log($l / $pl)")"
  fi
  echo
  prev=$name
done

if ((failures)); then
  echo
  echo "$failures source(s) failed to compile"
  exit 1
fi

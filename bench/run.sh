#!/usr/bin/env bash
# Benchmark of basz80: compiles generated sources of 10^4 to 3*10^6 statements, each
# generator mode at 10^6 statements with warnings on and with -w, and five stress
# sources, and prints one table: statements per second, listing MB/s, peak resident
# memory, and the time against two floors timed in the same rounds: cat reading the
# same source plus cat copying the same listing, and the strict floor, bench_floor
# reading the source and writing a file as large as the listing in one process. The
# table ends with the start-up: a 3-line program against cat of the same file. Then
# whether the time grows linearly with the size.
#
#   bench/run.sh [options] [PATH_TO_BASZ80]
#
#   --basz80 PATH   the compiler (also $BASZ80; default ../build/basz80 beside this
#                   script, else basz80 in PATH)
#   --gen PATH      bench_gen (also $BENCH_GEN; default next to basz80, else built here)
#   --rss PATH      bench_rss (also $BENCH_RSS; same defaults)
#   --floor PATH    bench_floor (also $BENCH_FLOOR; same defaults, built with $CC)
#   --work DIR      where sources and listings go (also $BENCH_WORK; default a
#                   temporary directory, removed at the end)
#   --runs N        timed runs per measurement, the median is reported (default 5;
#                   three times as many for sources under 500000 lines, a fifth for
#                   sources over 256 MB, at least 21 for the start-up)
#   --rounds N      rounds per source, each timing basz80 and then the floor, so that a
#                   noisy spell on a shared machine falls on both (default 3)
#   --sizes "A B"   statement counts of the main series, warnings on (default
#                   "10000 100000 1000000 3000000")
#   --modes "A B"   generator modes compiled at --mode-size statements, each with
#                   warnings on and with -w (default "mix vars nest long"; "" for none)
#   --mode-size N   statements of the mode series (default 1000000)
#   --seed N        generator seed (default 1)
#   --no-stress     leave out the five stress sources
#   --keep          keep the generated sources and listings
#   --smoke         only generate 10^4 statements and compile once; exit non-zero
#                   when basz80 fails or writes no listing (for CI)
#
# Timings are measurements only: nothing here fails because something is slow.

set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/common.sh"

die() {
  echo "run.sh: $*" >&2
  exit 2
}

smoke=0
runs=5
rounds=3
sizes="10000 100000 1000000 3000000"
modes="mix vars nest long"
mode_size=1000000
seed=1
stress=1
keep=0
basz80=${BASZ80:-}
gen=${BENCH_GEN:-}
rss=${BENCH_RSS:-}
floor=${BENCH_FLOOR:-}
work=${BENCH_WORK:-}

while (($#)); do
  case $1 in
    --smoke) smoke=1 ;;
    --runs) runs=${2:?}; shift ;;
    --rounds) rounds=${2:?}; shift ;;
    --sizes) sizes=${2:?}; shift ;;
    --modes) modes=${2?}; shift ;;
    --mode-size) mode_size=${2:?}; shift ;;
    --seed) seed=${2:?}; shift ;;
    --no-stress) stress=0 ;;
    --keep) keep=1 ;;
    --basz80) basz80=${2:?}; shift ;;
    --gen) gen=${2:?}; shift ;;
    --rss) rss=${2:?}; shift ;;
    --floor) floor=${2:?}; shift ;;
    --work) work=${2:?}; shift ;;
    -h | --help) sed -n '2,/^$/s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
    -*) die "unknown option $1" ;;
    *) basz80=$1 ;;
  esac
  shift
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "--runs wants a positive number"
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "--rounds wants a positive number"
[[ $mode_size =~ ^[1-9][0-9]*$ ]] || die "--mode-size wants a positive number"
for mode in $modes; do
  case $mode in
    mix | vars | nest | long) ;;
    *) die "unknown mode $mode (mix, vars, nest, long)" ;;
  esac
done

basz80=$(find_basz80 "$basz80" "$here") || die "basz80 not found (give its path, or set BASZ80)"

make_work basz80-bench

# The helper tools: given, beside basz80's build, or compiled here.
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
  if [[ $source == *.c ]]; then
    "${CC:-cc}" -std=c11 -O2 -o "$work/tools/$name" "$here/$source" >&2 || die "cannot build $name"
  else
    "${CXX:-c++}" -std=c++20 -O2 -o "$work/tools/$name" "$here/$source" >&2 || die "cannot build $name"
  fi
  echo "$work/tools/$name"
}
gen=$(tool "$gen" bench_gen gen_source.cc)
rss=$(tool "$rss" bench_rss rss.cc)
if ((!smoke)); then floor=$(tool "$floor" bench_floor floor.c); fi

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

# Times the cat floor for NAME: cat of the source to /dev/null plus, unless cat_listing
# is 0, cat of the listing to a copy, medians summed; sets t_floor.
time_floor() {
  local name=$1 n=$2 warm=$3 a b=0
  a=$("$rss" -n "$n" -w "$warm" -o /dev/null -- cat "$work/$name.bas" | cut -d' ' -f1)
  if ((cat_listing)) && [[ -f $work/$name.msa ]]; then
    b=$("$rss" -n "$n" -w "$warm" -o "$work/copy.msa" -- cat "$work/$name.msa" | cut -d' ' -f1)
  fi
  rm -f -- "$work/copy.msa"
  t_floor=$(calc "$a + $b")
}

# Times the strict floor for NAME: one process, bench_floor, reading the source and
# writing a file as large as the listing basz80 wrote; sets t_strict.
time_strict() {
  local name=$1 n=$2 warm=$3
  t_strict=$("$rss" -n "$n" -w "$warm" -- "$floor" "$work/$name.bas" "$work/floor.out" \
    "$(bytes "$work/$name.msa")" | cut -d' ' -f1)
  rm -f -- "$work/floor.out"
}

header_format='%-14s %9s %8s %8s %10s %11s %9s %8s %9s %8s %9s %8s\n'
row_format='%-14s %9d %8.2f %8.2f %10.5f %11.0f %9.1f %8.1f %9.5f %8.1f %9.5f %8.1f\n'
print_header() {
  # shellcheck disable=SC2059
  printf "$header_format" source lines "src MB" "lst MB" "median s" "stmts/s" "lst MB/s" "RSS MB" \
    "floor s" "x floor" "strict s" "x strict"
}

failures=0
basz80_options=()  # options for the runs of one source
cat_listing=1      # the cat floor copies the listing too
declare -A time_of lines_of

# Measures NAME.bas and prints its row: measure NAME LABEL [RUNS WARMUPS]
measure() {
  local name=$1 label=$2 lines src lst
  lines=$(wc -l <"$work/$name.bas")
  src=$(bytes "$work/$name.bas")
  # Small sources take a few milliseconds: more runs steady their median. A source of
  # hundreds of megabytes takes seconds a run, and writes as much again.
  local n_runs=$runs warm=1
  if ((lines < 500000)); then n_runs=$((runs * 3)); fi
  if ((src > large_source)); then n_runs=$(((runs + 4) / 5)); fi
  if (($# > 2)); then n_runs=$3 warm=$4; fi
  local round times=() floors=() stricts=() ratios=() strict_ratios=() peak_kb=0
  for ((round = 0; round < rounds; round++)); do
    time_basz80 "$name" "$n_runs" "$warm"
    [[ $status == 0 && -s $work/$name.msa ]] || break
    time_floor "$name" "$n_runs" "$warm"
    time_strict "$name" "$n_runs" "$warm"
    times+=("$t_run")
    floors+=("$t_floor")
    stricts+=("$t_strict")
    ratios+=("$(calc "$t_run / $t_floor")")
    strict_ratios+=("$(calc "$t_run / $t_strict")")
    ((rss_kb > peak_kb)) && peak_kb=$rss_kb
  done
  if [[ $status != 0 || ! -s $work/$name.msa ]]; then
    printf '%-14s %9d  FAILED (exit %s)\n' "$label" "$lines" "$status"
    sed -n '1,5s/^/    /p' "$work/$name.err" "$work/$name.out"
    failures=$((failures + 1))
  else
    lst=$(bytes "$work/$name.msa")
    t_run=$(median "${times[@]}")
    # shellcheck disable=SC2059
    printf "$row_format" "$label" "$lines" "$(calc "$src / 1e6")" "$(calc "$lst / 1e6")" "$t_run" \
      "$(calc "$lines / $t_run")" "$(calc "$lst / 1e6 / $t_run")" "$(calc "$peak_kb / 1024")" \
      "$(median "${floors[@]}")" "$(median "${ratios[@]}")" \
      "$(median "${stricts[@]}")" "$(median "${strict_ratios[@]}")"
    time_of[$label]=$t_run
    lines_of[$label]=$lines
  fi
  if ((!keep)); then rm -f -- "$work/$name.msa" "$work/$name.out" "$work/$name.err"; fi
}

# Removes NAME.bas and what its runs left, unless --keep.
discard() {
  if ((!keep)); then rm -f -- "$work/$1.bas" "$work/$1.msa" "$work/$1.out" "$work/$1.err"; fi
}

power_label() {
  case $1 in
    10000) echo "10^4" ;; 100000) echo "10^5" ;; 1000000) echo "10^6" ;; 3000000) echo "3*10^6" ;;
    10000000) echo "10^7" ;;
    *) echo "$1" ;;
  esac
}

large_source=$((256 * 1024 * 1024))
startup_runs=$((runs < 21 ? 21 : runs))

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
echo "median of $runs runs ($((runs * 3)) below 500000 lines, $(((runs + 4) / 5)) for sources over 256 MB," \
  "$startup_runs for the start-up)"
echo "after one warm-up (three for the start-up), in each of $rounds rounds; timed in each round right after basz80:"
echo "  floor  = cat source >/dev/null + cat listing >copy, medians summed (the start-up: cat source alone)"
echo "  strict = bench_floor: one process reads the source and writes as many bytes as the listing, 64 KiB a call"
echo "the table gives the medians over the rounds; x floor, x strict = the medians of the rounds' ratios"
echo

print_header
main_labels=()
for n in $sizes; do
  name=mix$n
  label="mix $(power_label "$n")"
  generate "$name" "$n"
  measure "$name" "$label"
  discard "$name"
  main_labels+=("$label")
done

# Each generator mode with warnings on (unless the main series measured it) and with -w.
for mode in $modes; do
  name=$mode$mode_size
  label="$mode $(power_label "$mode_size")"
  generate "$name" "$mode_size" --mode="$mode"
  [[ -n ${time_of[$label]:-} ]] || measure "$name" "$label"
  basz80_options=(-w)
  measure "$name" "$label -w"
  basz80_options=()
  discard "$name"
done

if ((stress)); then
  generate vars100000 100000 --mode=vars --vars=800
  measure vars100000 "vars 10^5"
  discard vars100000
  generate nest100000 100000 --mode=nest --depth=3000
  measure nest100000 "nest 10^5"
  discard nest100000
  generate long10000 10000 --mode=long --max-line=32000
  measure long10000 "long 10^4"
  discard long10000
  # Memory that must not grow with the source: a sub body of 10^6 statements (its
  # section spills to a temporary file) and 10^6 warnings (printed as they come).
  awk 'BEGIN { printf "declare a\r\ngosub s\r\nend\r\nsub s\r\n"
               for (i = 0; i < 1000000; i++) printf "a = a + 1\r\n"
               printf "endsub\r\n" }' >"$work/sub1000000.bas"
  measure sub1000000 "sub 10^6"
  discard sub1000000
  awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "prnt a\r\n" }' >"$work/warn1000000.bas"
  basz80_options=(-W)
  measure warn1000000 "-W 10^6"
  basz80_options=()
  discard warn1000000
fi

# Start-up: a program of three lines, whose cat floor is cat of the same file alone.
printf 'start\r\noutput #1, 5\r\nend\r\n' >"$work/startup.bas"
cat_listing=0
measure startup start-up "$startup_runs" 3
cat_listing=1
discard startup
t_startup=${time_of[start-up]:-0}

echo
if [[ -n $modes ]]; then
  echo "modes at $(power_label "$mode_size"): mix as above; vars: 800 variables, each line names 2-3;"
  echo "nest: ifs/fors 3000 deep; long: about 1 line in 10 is 1000-32000 bytes (comments, asm lines);"
  echo "-w: the same source without warnings"
fi
if ((stress)); then
  echo "stress: vars, nest and long as the modes, smaller; sub: one sub body of 10^6 statements;"
  echo "-W: 10^6 lines that each give a warning"
fi
echo "start-up: start / output #1, 5 / end (no warning)"

# Linearity: how the time grows from one size to the next. An exponent of 1.00 is
# linear growth; "net" first takes off the start-up time.
echo
echo "scaling (exponent of time against statements; 1.00 = linear)"
prev=
for label in "${main_labels[@]}"; do
  [[ -n ${time_of[$label]:-} ]] || continue
  t=${time_of[$label]}
  l=${lines_of[$label]}
  printf '  %-10s %8.3f us/statement' "${label#mix }" "$(calc "$t / $l * 1e6")"
  if [[ -n $prev ]]; then
    pt=${time_of[$prev]}
    pl=${lines_of[$prev]}
    printf '   exponent %.2f, net %.2f' \
      "$(calc "log($t / $pt) / log($l / $pl)")" \
      "$(calc "log(($t - $t_startup > 1e-9 ? $t - $t_startup : 1e-9) / ($pt - $t_startup > 1e-9 ? $pt - $t_startup : 1e-9)) / log($l / $pl)")"
  fi
  echo
  prev=$label
done

if ((failures)); then
  echo
  echo "$failures source(s) failed to compile"
  exit 1
fi

#!/usr/bin/env bash
# Speed of a continue under the line debugger against --run: the same program on the
# simulated board for the same simulated time, once with --run and once with --debug,
# two breakpoints set on lines the program never reaches and a single "c". Prints the
# median processor time of each and the debugger's speed as a share of --run's.
#
#   bench/debugger.sh [PATH_TO_BASZ80] [SIMULATED_SECONDS] [RUNS]
#
# Defaults: ../build/basz80 beside this script, 200 s, 5 runs. Timings are measurements
# only: nothing here fails because something is slow.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
basz80=$(realpath "${1:-$here/../build/basz80}")
seconds=${2:-200}
runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A loop of an addition, a multiplication, an output and a short wait; the if never
# holds, so its lines are never reached.
cat > "$work/giro.bas" <<'BAS'
rambottom 32768
ramtop 65535
declare x
declare y
declare z
start
z = 7
ciclo:
x = x + 1
y = x * 3
output #1, y
if z = 9
gosub raro
endif
wait 2
goto ciclo
sub raro
z = 0
endsub
BAS

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Processor seconds (user and system) of one command and its children, standard output
# thrown away: on a shared machine they vary less than the wall time.
timed() {
  local TIMEFORMAT='%3U %3S' times
  times=$({ time "$@" > /dev/null 2>&1; } 2>&1)
  echo "$times" | awk '{ print $1 + $2 }'
}

run_times=()
debug_times=()
for ((i = 0; i < runs; ++i)); do
  run_times+=("$(cd "$work" && timed "$basz80" --run --time "$seconds" giro)")
  debug_times+=("$(cd "$work" && timed sh -c "printf 'b 13\nb raro\nc\nq\n' | '$basz80' --debug --time $seconds giro")")
done
run=$(printf '%s\n' "${run_times[@]}" | median)
debug=$(printf '%s\n' "${debug_times[@]}" | median)
printf '%s s simulated, median of %s runs\n' "$seconds" "$runs"
printf '  --run                        %.3f s of processor time\n' "$run"
printf '  --debug, 2 breakpoints, c    %.3f s of processor time\n' "$debug"
printf '  speed of the debugger        %.1f %% of --run\n' "$(echo "100 * $run / $debug" | bc -l)"

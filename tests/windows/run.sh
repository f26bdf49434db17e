#!/usr/bin/env bash
# Whole runs of the Windows basz80.exe under wine, checked byte for byte against the
# golden listings and against the native build's output for the same input.
#
#   tests/windows/run.sh WINDOWS_EXE NATIVE_EXE WORK_DIR
#
# WINEPREFIX and the other wine settings come from the caller (scripts/test-windows.sh).
# Every "\n" the native build writes on standard output or standard error must reach
# Windows as CR LF; listings must be identical.
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: $0 WINDOWS_EXE NATIVE_EXE WORK_DIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$(realpath "$1")
native=$(realpath "$2")
work=$3
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
examples=$root/examples
golden=$root/tests/golden

passed=0
failed=0
failures=()

pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  failures+=("$1")
  echo "FAIL: $1" >&2
  [ $# -gt 1 ] && printf '%s\n' "${@:2}" >&2
  return 0
}

# check NAME COMMAND...: one check, passing when the command succeeds.
check() {
  local name=$1
  shift
  if "$@"; then pass; else fail "$name"; fi
}

# same_file NAME EXPECTED ACTUAL: byte for byte, with a diff on failure.
same_file() {
  if cmp -s "$2" "$3"; then
    pass
  else
    fail "$1" "$(diff -u --label expected --label actual <(od -c "$2" 2>&1) <(od -c "$3" 2>&1) | head -n 20)"
  fi
}

# equal NAME EXPECTED ACTUAL: two values.
equal() {
  if [ "$2" = "$3" ]; then pass; else fail "$1" "expected: $2" "actual:   $3"; fi
}

# LF line ends to CR LF.
crlf() { perl -pe 's/\n/\r\n/'; }

# A fresh folder for one case, holding copies of the given files.
new_case() {
  local dir=$work/$1
  shift
  mkdir -p "$dir"
  [ $# -gt 0 ] && cp "$@" "$dir"/
  echo "$dir"
}

# run_windows DIR INPUT ARGS...: runs basz80.exe in DIR with INPUT (a file) on standard
# input; leaves out.txt, err.txt and the exit status in status.txt beside it.
run_windows() {
  local dir=$1 input=$2
  shift 2
  (cd "$dir" && wine "$exe" "$@" <"$input" >"$dir/out.txt" 2>"$dir/err.txt"
    echo $? >"$dir/status.txt")
}

# run_native DIR INPUT ARGS...: the same with the native build, its output's line ends
# turned into CR LF as the Windows runtime writes them.
run_native() {
  local dir=$1 input=$2
  shift 2
  (cd "$dir" && "$native" "$@" <"$input" >"$dir/out.lf" 2>"$dir/err.lf"
    echo $? >"$dir/status.txt")
  crlf <"$dir/out.lf" >"$dir/out.txt"
  crlf <"$dir/err.lf" >"$dir/err.txt"
  rm -f "$dir/out.lf" "$dir/err.lf"
}

# against_native NAME FILES -- INPUT ARGS...: runs both builds on copies of FILES with
# the same input and arguments; standard output, standard error, the exit status and
# every file left behind must match.
against_native() {
  local name=$1
  shift
  local files=()
  while [ "$1" != "--" ]; do files+=("$1"); shift; done
  shift
  local input=$1
  shift
  local win lin
  win=$(new_case "$name/windows" "${files[@]}")
  lin=$(new_case "$name/native" "${files[@]}")
  run_windows "$win" "$input" "$@"
  run_native "$lin" "$input" "$@"
  same_file "$name: standard output" "$lin/out.txt" "$win/out.txt"
  same_file "$name: standard error" "$lin/err.txt" "$win/err.txt"
  equal "$name: exit status" "$(cat "$lin/status.txt")" "$(cat "$win/status.txt")"
  equal "$name: files left" "$(cd "$lin" && ls)" "$(cd "$win" && ls)"
  local f
  for f in "$lin"/*.msa; do
    [ -e "$f" ] && same_file "$name: listing $(basename "$f")" "$f" "$win/$(basename "$f")"
  done
  return 0
}

# The Windows form of a path: drive Z: is the root of the Unix file system under wine.
windows_path() { echo "Z:${1//\//\\}"; }

no_input=$work/no_input.txt
: >"$no_input"

echo "== command line"
against_native help -- "$no_input" --help
against_native help_short -- "$no_input" -h
against_native version -- "$no_input" --version
against_native unknown_option -- "$no_input" --colour prog
d=$work/version/windows
check "version: status 0" test "$(cat "$d/status.txt")" = 0
equal "version: one line" 1 "$(tr -cd '\n' <"$d/out.txt" | wc -c)"
check "version: ends in CR LF" test "$(tail -c 2 "$d/out.txt" | od -An -c | tr -d ' ')" = '\r\n'
d=$work/unknown_option/windows
check "unknown option: status 1" test "$(cat "$d/status.txt")" = 1
check "unknown option: nothing on standard output" test ! -s "$d/out.txt"
check "unknown option: the first line is the error" grep -q '^basz80: errore: opzione sconosciuta "--colour"' "$d/err.txt"

echo "== the prompt through a pipe"
printf 'blink\r\n' >"$work/blink_reply.txt"
against_native prompt "$examples/blink.bas" -- "$work/blink_reply.txt"
d=$work/prompt/windows
check "prompt: status 0" test "$(cat "$d/status.txt")" = 0
check "prompt: shows the prompt" grep -q 'File da compilare \[.bas\] ' "$d/out.txt"
same_file "prompt: listing" "$examples/blink.msa" "$d/blink.msa"
printf '  Blink  \r\n' >"$work/blink_capitals.txt"
against_native prompt_capitals "$examples/blink.bas" -- "$work/blink_capitals.txt"
printf 'a,b\r\n"blink"\r\n' >"$work/two_fields.txt"
against_native prompt_two_fields "$examples/blink.bas" -- "$work/two_fields.txt"
printf '   \r\n' >"$work/empty_reply.txt"
against_native prompt_empty_reply -- "$work/empty_reply.txt"
check "keyword summary through a pipe: no colour" \
  bash -c "! grep -q $'\x1b' '$work/prompt_empty_reply/windows/out.txt'"
against_native prompt_closed_input -- "$no_input"
check "closed input: status 1" test "$(cat "$work/prompt_closed_input/windows/status.txt")" = 1

echo "== a missing source"
against_native missing_source -- "$no_input" nope
d=$work/missing_source/windows
check "missing source: status 1" test "$(cat "$d/status.txt")" = 1
check "missing source: names the file" grep -q '"nope.bas"' "$d/err.txt"
check "missing source: no listing" test ! -e "$d/nope.msa"

echo "== golden listings"
for bas in "$golden"/*.bas "$examples"/*.bas; do
  name=$(basename "$bas" .bas)
  d=$(new_case "golden/$(basename "$(dirname "$bas")")_$name" "$bas")
  run_windows "$d" "$no_input" "$name"
  same_file "$name: listing" "${bas%.bas}.msa" "$d/$name.msa"
  if [ -e "${bas%.bas}.err" ]; then
    # A failure mid-run: status 1, one line naming the file and line.
    check "$name: status 1" test "$(cat "$d/status.txt")" = 1
    perl -pe 's/\r?\n/\r\n/' <"${bas%.bas}.err" >"$d/expected_err.txt"
    same_file "$name: message" "$d/expected_err.txt" "$d/err.txt"
  else
    check "$name: status 0" test "$(cat "$d/status.txt")" = 0
    check "$name: silent" test ! -s "$d/out.txt" -a ! -s "$d/err.txt"
  fi
  if [ -e "${bas%.bas}.pasmo.msa" ]; then
    run_windows "$d" "$no_input" --syntax=pasmo "$name"
    same_file "$name: pasmo listing" "${bas%.bas}.pasmo.msa" "$d/$name.msa"
  fi
done
for bas in "$examples"/*.bas "$golden"/*.bas; do
  name=$(basename "$bas" .bas)
  against_native "annotate/$(basename "$(dirname "$bas")")_$name" "$bas" -- "$no_input" --annotate -W "$name"
done

echo "== warnings"
printf 'declare a\r\nprnt a\r\n\tx = a + q\r\nfor i = 1 to n\r\nnext\r\ngoto nowhere\r\nrotate a,s\r\nif a = 1\r\n' \
  >"$work/mistakes.bas"
against_native warnings_off "$work/mistakes.bas" -- "$no_input" mistakes
against_native warnings "$work/mistakes.bas" -- "$no_input" -W mistakes
against_native werror "$work/mistakes.bas" -- "$no_input" -Werror mistakes
check "warnings: there are some" test -s "$work/warnings/windows/err.txt"
check "warnings: status 0" test "$(cat "$work/warnings/windows/status.txt")" = 0
check "-Werror: status 1" test "$(cat "$work/werror/windows/status.txt")" = 1

echo "== sources in UTF-8 and in code page 850"
printf 'rem \xc3\x80 \xc3\xa8 citt\xc3\xa0\r\nDECLARE \xc3\x80\r\nend\r\n' >"$work/utf8.bas"
printf 'rem \xb7 \x8a citt\x85\r\nDECLARE \xb7\r\nend\r\n' >"$work/cp850.bas"
against_native utf8 "$work/utf8.bas" -- "$no_input" utf8
against_native cp850 "$work/cp850.bas" -- "$no_input" cp850

echo "== Windows names"
# Capitals on disk: Windows folds case itself, so the folded name finds the file.
d=$(new_case capitals)
cp "$examples/semaforo.bas" "$d/Semaforo.BAS"
run_windows "$d" "$no_input" SEMAFORO
check "capitals: status 0" test "$(cat "$d/status.txt")" = 0
same_file "capitals: listing" "$examples/semaforo.msa" "$d/semaforo.msa"
# A drive letter and backslashes, in a folder whose name has capitals and a blank.
d=$(new_case "Classe 3A/Progetti")
cp "$examples/contatore.bas" "$d/Contatore.bas"
elsewhere=$(new_case elsewhere)
run_windows "$elsewhere" "$no_input" "$(windows_path "$d/Contatore")"
check "drive letter: status 0" test "$(cat "$elsewhere/status.txt")" = 0
check "drive letter: silent" test ! -s "$elsewhere/err.txt"
same_file "drive letter: listing" "$examples/contatore.msa" "$d/contatore.msa"
rm -f "$d/contatore.msa"
# A relative name with backslashes, and the name given in two arguments.
run_windows "$work" "$no_input" 'Classe' '3A\Progetti\CONTATORE'
check "relative backslashes: status 0" test "$(cat "$work/status.txt")" = 0
same_file "relative backslashes: listing" "$examples/contatore.msa" "$d/contatore.msa"
rm -f "$d/contatore.msa"
# The same name typed at the prompt.
printf '%s\r\n' "$(windows_path "$d/contatore")" >"$work/drive_reply.txt"
run_windows "$elsewhere" "$work/drive_reply.txt"
check "drive letter at the prompt: status 0" test "$(cat "$elsewhere/status.txt")" = 0
same_file "drive letter at the prompt: listing" "$examples/contatore.msa" "$d/contatore.msa"
# A missing source named with a drive letter: the message shows the name as given.
run_windows "$elsewhere" "$no_input" 'Z:\no\such\folder\prog'
check "missing drive path: status 1" test "$(cat "$elsewhere/status.txt")" = 1
check "missing drive path: names the file as typed" grep -qF '"Z:\no\such\folder\prog.bas"' "$elsewhere/err.txt"

echo "== options that need tools Windows lacks"
# Each only once the native build has it. The assembler is not found under wine (a Linux
# pasmo is no Windows program), and the simulator is not part of the Windows build: the
# run fails with a message that says so.
native_help=$("$native" --help)
if grep -q -e '--hex' <<<"$native_help"; then
  for option in --hex --bin; do
    d=$(new_case "assembler$option" "$examples/blink.bas")
    run_windows "$d" "$no_input" "$option" blink
    check "$option without pasmo: status 1" test "$(cat "$d/status.txt")" = 1
    check "$option without pasmo: says so" grep -qi pasmo "$d/err.txt"
  done
else
  echo "(no --hex in this build: skipped)"
fi
if grep -q -e '--run' <<<"$native_help"; then
  d=$(new_case simulator "$examples/blink.bas")
  run_windows "$d" "$no_input" --run blink
  check "--run: status 1" test "$(cat "$d/status.txt")" = 1
  equal "--run: one line" 1 "$(tr -cd '\n' <"$d/err.txt" | wc -c)"
else
  echo "(no --run in this build: skipped)"
fi

echo
echo "$passed passed, $failed failed"
if [ "$failed" -gt 0 ]; then
  printf '  %s\n' "${failures[@]}"
  exit 1
fi

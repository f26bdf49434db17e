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

echo "== pasmo.exe beside basz80.exe: HEX, binary and map as on Linux"
# The Windows PATH is empty (scripts/test-windows.sh) and BASZ80_PASMO unset: only the
# pasmo.exe beside basz80.exe can be found. The map is a text file, with CR LF on Windows.
unset BASZ80_PASMO
# against_native_outputs NAME BAS ARGS...: the Windows and native runs on a copy of BAS;
# beside what against_native compares, every .hex and .bin byte for byte, and the .map.
against_native_outputs() {
  local name=$1 bas=$2
  shift 2
  against_native "$name" "$bas" -- "$no_input" "$@"
  local lin=$work/$name/native win=$work/$name/windows f
  for f in "$lin"/*.hex "$lin"/*.bin; do
    [ -e "$f" ] && same_file "$name: $(basename "$f")" "$f" "$win/$(basename "$f")"
  done
  for f in "$lin"/*.map; do
    [ -e "$f" ] || continue
    crlf <"$f" >"$f.crlf"
    same_file "$name: $(basename "$f")" "$f.crlf" "$win/$(basename "$f")"
    rm -f "$f.crlf"
  done
  return 0
}
images=0
for bas in "$examples"/*.bas "$golden"/*.bas; do
  [ -e "${bas%.bas}.err" ] && continue
  name=$(basename "$bas" .bas)
  group=$(basename "$(dirname "$bas")")
  against_native_outputs "images/${group}_$name" "$bas" --hex --bin --map "$name"
  against_native_outputs "images/${group}_${name}_org" "$bas" --hex --map --org 1000h "$name"
done
hex_files=$(find "$work/images" -path '*/windows/*.hex' | wc -l)
equal "images: as many HEX files as on Linux" "$(find "$work/images" -path '*/native/*.hex' | wc -l)" "$hex_files"
check "images: nearly every run made one ($hex_files)" test "$hex_files" -ge 14

echo "== the simulated board: --run, --csv, VCD and SVG as on Linux"
for bas in "$examples"/*.bas; do
  name=$(basename "$bas" .bas)
  against_native "board/$name" "$bas" -- "$no_input" --run --time 2 "$name"
  against_native "board_csv/$name" "$bas" -- "$no_input" --run --time 2 --csv --vcd "$name.vcd" \
    --svg "$name.svg" "$name"
  for f in "$name.vcd" "$name.svg"; do
    same_file "board_csv/$name: $f" "$work/board_csv/$name/native/$f" "$work/board_csv/$name/windows/$f"
  done
  check "board/$name: status 0" test "$(cat "$work/board/$name/windows/status.txt")" = 0
  check "board/$name: the simulator is there" \
    bash -c "! grep -q 'non ha la scheda simulata' '$work/board/$name/windows/err.txt'"
done
printf '0 2 1\r\n0.5s 2 0\r\n1.5 2 3\r\n' >"$work/buttons.txt"
against_native board/buttons_scenario "$examples/buttons.bas" "$work/buttons.txt" -- "$no_input" \
  --run --time 2 --changes --csv --input buttons.txt --in 3=7 buttons
check "board: a scenario's run shows outputs" test -s "$work/board/buttons_scenario/windows/out.txt"

echo "== the line debugger: --debug through a pipe, --dap"
printf 'b 19\nc\ns\nv\nt\nq\n' >"$work/debug_commands.txt"
against_native debug/semaforo "$examples/semaforo.bas" -- "$work/debug_commands.txt" --debug semaforo
check "debug: stopped on line 19" grep -q 'semaforo.bas:19' "$work/debug/semaforo/windows/out.txt"
# The adapter's frames count bytes: its standard output is binary on both systems.
frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
{
  frame '{"seq":1,"type":"request","command":"initialize","arguments":{"adapterID":"basz80"}}'
  frame '{"seq":2,"type":"request","command":"nonesuch"}'
  frame '{"seq":3,"type":"request","command":"disconnect"}'
} >"$work/dap_input.txt"
d=$(new_case dap/windows)
(cd "$d" && wine "$exe" --dap <"$work/dap_input.txt" >out.txt 2>err.txt; echo $? >status.txt)
n=$(new_case dap/native)
(cd "$n" && "$native" --dap <"$work/dap_input.txt" >out.txt 2>err.txt; echo $? >status.txt)
same_file "dap: the replies, byte for byte" "$n/out.txt" "$d/out.txt"
equal "dap: exit status" "$(cat "$n/status.txt")" "$(cat "$d/status.txt")"
check "dap: an unknown command gets an error reply" grep -q '"success":false' "$d/out.txt"

echo "== no pasmo, told apart from no simulator"
d=$(new_case alone "$examples/blink.bas")
cp "$exe" "$d/alone.exe"
for option in --hex --bin --map; do
  (cd "$d" && wine alone.exe "$option" blink <"$no_input" >out.txt 2>err.txt; echo $? >status.txt)
  check "$option without pasmo: status 1" test "$(cat "$d/status.txt")" = 1
  check "$option without pasmo: says where pasmo.exe goes" \
    grep -q "non trovo l'assemblatore pasmo.*nella cartella di basz80.exe" "$d/err.txt"
  check "$option without pasmo: not the simulator's message" bash -c "! grep -q 'scheda simulata' '$d/err.txt'"
done
# The board runs the assembled program: --run needs pasmo too, and says so.
(cd "$d" && wine alone.exe --run --time 1 blink <"$no_input" >out.txt 2>err.txt; echo $? >status.txt)
check "--run without pasmo: status 1" test "$(cat "$d/status.txt")" = 1
check "--run without pasmo: names pasmo" grep -q "non trovo l'assemblatore pasmo" "$d/err.txt"
check "--run without pasmo: not the simulator's message" bash -c "! grep -q 'scheda simulata' '$d/err.txt'"

echo "== names in every language"
# The UTF-8 rule folds è and È, as on Linux; Ł stays as it is on both.
for name in 'perché' 'Łódź'; do
  cp "$examples/blink.bas" "$work/$name.bas"
  against_native_outputs "names/$name" "$work/$name.bas" --hex --map "$name"
  check "names/$name: status 0" test "$(cat "$work/names/$name/windows/status.txt")" = 0
done
check "names: perché.msa written" test -s "$work/names/perché/windows/perché.msa"
check "names: Łódź.msa written" test -s "$work/names/Łódź/windows/Łódź.msa"
# È: Windows finds È_ORA.bas by the folded name è_ora.bas, and names its outputs so.
d=$(new_case "names/capital")
cp "$examples/blink.bas" "$d/È_ORA.bas"
run_windows "$d" "$no_input" --hex --map 'È_ORA'
check "names/È: status 0" test "$(cat "$d/status.txt")" = 0
same_file "names/È: listing è_ora.msa as Linux's" "$work/names/perché/native/perché.msa" "$d/è_ora.msa"
same_file "names/È: è_ora.hex as Linux's" "$work/names/perché/native/perché.hex" "$d/è_ora.hex"
# A folder with an accent and a source in capitals: Windows finds it by the folded name,
# and the listing is named in lower case.
d=$(new_case "names/Città")
cp "$examples/blink.bas" "$d/CAFFÈ.bas"
run_windows "$work/names" "$no_input" --hex 'Città\CAFFÈ'
check "folder Città: status 0" test "$(cat "$work/names/status.txt")" = 0
same_file "folder Città: listing caffè.msa as Linux's" "$work/names/perché/native/perché.msa" "$d/caffè.msa"
check "folder Città: caffè.hex" test -s "$d/caffè.hex"
# A missing source with an accent: the message shows the name as typed, in UTF-8.
against_native names/missing -- "$no_input" 'però'
check "names: the message shows però" grep -qF '"però.bas"' "$work/names/missing/windows/err.txt"

echo "== device names refused"
for name in con CON.bas aux nul com1 'lavori\lpt1' 'Prn .txt'; do
  d=$(new_case "devices/${name//[\\ ]/_}")
  run_windows "$d" "$no_input" "$name"
  check "$name: status 1" test "$(cat "$d/status.txt")" = 1
  check "$name: says it is a device" grep -q "è il nome di un dispositivo di Windows" "$d/err.txt"
  check "$name: nothing written" test "$(ls "$d")" = "$(printf 'err.txt\nout.txt\nstatus.txt')"
done
check "con: the whole message" grep -qxF $'basz80: errore: nome del programma non valido "con": "con" è il nome di un dispositivo di Windows (come CON, PRN, AUX, NUL, COM1, LPT1), non di un file: scegli un altro nome\r' "$work/devices/con/err.txt"

echo "== the same file under two names"
# By volume serial number and file index: a hard link, as the native build sees it too.
for side in windows native; do
  d=$(new_case "same/link/$side" "$examples/blink.bas")
  ln "$d/blink.bas" "$d/other.bas"
  "run_$side" "$d" "$no_input" -o other.bas blink
done
same_file "same file (link): message" "$work/same/link/native/err.txt" "$work/same/link/windows/err.txt"
check "same file (link): status 1" test "$(cat "$work/same/link/windows/status.txt")" = 1
same_file "same file (link): source kept" "$examples/blink.bas" "$work/same/link/windows/blink.bas"
# The source in other capitals, which Windows takes for the same name.
d=$(new_case same/capitals "$examples/blink.bas")
run_windows "$d" "$no_input" -o BLINK.BAS blink
check "same file (capitals): status 1" test "$(cat "$d/status.txt")" = 1
check "same file (capitals): says so" grep -qF 'il listato "BLINK.BAS" è il sorgente stesso' "$d/err.txt"
same_file "same file (capitals): source kept" "$examples/blink.bas" "$d/blink.bas"
# Two names of one new output: the map named as the listing.
against_native same/outputs "$examples/blink.bas" -- "$no_input" --map -o blink.map blink

echo "== the console: UTF-8 through WriteConsoleW"
# On a pseudo-terminal wine gives the program a console; what it writes there comes back
# as UTF-8. A text written as bytes in the console's code page would come back changed.
if command -v script >/dev/null; then
  d=$(new_case console "$examples/blink.bas")
  (cd "$d" && TERM=dumb timeout 60 script -qec "wine '$exe' 'perché'" /dev/null >console.txt 2>&1)
  check "console: è shown as è" grep -qF '"perché.bas": file inesistente' "$d/console.txt"
  check "console: not double-encoded" bash -c "! grep -qF 'perchÃ' '$d/console.txt'"
  (cd "$d" && TERM=dumb timeout 60 script -qec "wine '$exe' --run --time 0.5 blink" /dev/null >leds.txt 2>&1)
  check "console: the LEDs shown" grep -qF '○○○○○○○●' "$d/leds.txt"
  # A name typed at the console's prompt with an accent (ReadConsoleW): the reply is
  # typed once the prompt is shown, and the input stays open until the listing is there.
  cp "$examples/blink.bas" "$d/perché.bas"
  typed=$d/typed.txt
  : >"$typed"
  (
    for _ in $(seq 600); do grep -q 'File da compilare' "$typed" && break; sleep 0.1; done
    printf 'perch\xc3\xa9\r'
    for _ in $(seq 600); do [ -s "$d/perché.msa" ] && break; sleep 0.1; done
    sleep 1
  ) | (cd "$d" && TERM=dumb timeout 90 script -qfec "wine '$exe'" /dev/null >"$typed" 2>&1)
  same_file "console: the name typed as perché" "$examples/blink.msa" "$d/perché.msa"
else
  echo "(no script(1) for a pseudo-terminal: skipped)"
fi

echo
echo "$passed passed, $failed failed"
if [ "$failed" -gt 0 ]; then
  printf '  %s\n' "${failures[@]}"
  exit 1
fi

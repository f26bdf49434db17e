#!/usr/bin/env python3
"""Groups the functions of callgrind profiles into the phases of a basz80 run.

    phases.py --statements N [--functions] WARNINGS_ON.txt WITHOUT_WARNINGS.txt

Each file is the output of `callgrind_annotate --inclusive=no --threshold=100` for one
run; the table gives instructions per statement (the instructions of each phase divided
by N) for both runs and their difference, the cost of the warnings. Functions are told
apart by name only: what link-time optimisation inlined into a function counts for that
function (the line reader is inlined into compile_file, some checks into the statement
compilers), so the difference column is the one to read for the whole cost of the checks.
"""

import argparse
import re
import sys

# The phases in the order printed; a function goes to the first phase with a pattern that
# matches its name (re.search over the whole demangled name, arguments included).
PHASES = [
    ("reading the source", [
        r"^basz80::compile_file\(",  # the line loop, with the line reader inlined
        r"basz80::LineReader", r"basz80::scan_source\(",
        r"^(fread|_IO_file_xsgetn|_IO_file_read|_IO_sgetn|__underflow|_IO_file_underflow\S*|read|__read_nocancel)$",
    ]),
    ("scanner, dispatch", [
        r"^basz80::compile_line\(", r"basz80::(\(anonymous namespace\)::)?find_statement\(",
    ]),
    ("symbol look-up", [
        r"basz80::NameTable<", r"basz80::VariableTable::", r"basz80::Variables",
        r"basz80::\(anonymous namespace\)::(resolve|destination_slot|if_operand)\(",
        r"std::_Hash_bytes", r"std::_Hashtable<",
    ]),
    ("checks", [
        r"basz80::checks::", r"^basz80::check_", r"basz80::finish_warnings\(",
        r"basz80::note_(label_definition|declaration|label_use|jump)", r"basz80::warn",
    ]),
    ("listing: emit, sink", [
        r"^(void )?basz80::emit_", r"basz80::Sink", r"basz80::sink_detail::", r"basz80::Listing",
        r"basz80::Spool", r"basz80::append_subroutine_section\(", r"basz80::write_support_routines\(",
        r"basz80::NumberItem", r"basz80::OutputFile",
        r"^(fwrite|_IO_file_xsputn\S*|_IO_do_write\S*|new_do_write|_IO_file_write\S*|write|fflush"
        r"|_IO_default_xsputn|_IO_file_overflow\S*)$",
    ]),
    ("statement code", [
        r"^basz80::compile_", r"^basz80::declare_variable\(", r"^basz80::\(anonymous namespace\)::",
    ]),
    ("text helpers", [
        r"^basz80::(trim|trim_leading_blanks|trim_trailing_blanks|find_byte|fold_case|number_text|append_number"
        r"|read_integer|parse_number|join|escape_control_bytes|to_single)\b",
        r"^std::from_chars", r"^std::basic_string_view<", r"std::__find_if<", r"^__popcount",
        r"^__(memchr|memrchr|memcmp|strlen|strchr|strcmp)\w*$",
    ]),
    ("strings, allocation", [
        r"std::__cxx11::basic_string<", r"^operator (new|delete)", r"std::vector<", r"std::_Vector_base<",
        r"^(malloc|free|realloc|calloc|_int_malloc|_int_free|_int_realloc|malloc_consolidate|unlink_chunk\S*"
        r"|sysmalloc\S*|alloc_perturb|tcache_\S*|munmap_chunk|systrim\S*)$",
        r"^__(memcpy|memmove|mempcpy|memset)\w*$",
    ]),
]
REST = "start-up and the rest"
COMPILED = [(name, [re.compile(p) for p in patterns]) for name, patterns in PHASES]

# "  16,726,385 (13.14%)  ???:basz80::compile_line(...) [/path/basz80]"
LINE = re.compile(r"^\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(.*?)(?:\s+\[[^\]]*\])?\s*$")


def phase_of(function):
    for name, patterns in COMPILED:
        if any(p.search(function) for p in patterns):
            return name
    return REST


def read_profile(path):
    """The instructions of each function, summed over the files callgrind names."""
    costs = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = LINE.match(line)
            if not m or "PROGRAM TOTALS" in line:
                continue
            _, _, function = m.group(2).partition(":")
            costs[function] = costs.get(function, 0) + int(m.group(1).replace(",", ""))
    if not costs:
        sys.exit(f"phases.py: no function costs in {path}")
    return costs


def by_phase(costs):
    totals = {name: 0 for name, _ in PHASES}
    totals[REST] = 0
    for function, cost in costs.items():
        totals[phase_of(function)] += cost
    return totals


def short(function, width=96):
    """The name without template arguments and argument list, for --functions."""
    depth, out = 0, []
    for ch in function.replace("(anonymous namespace)", "{anon}"):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        elif depth == 0:
            out.append(ch)
    return "".join(out).split("(", 1)[0][:width]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--statements", type=int, required=True)
    parser.add_argument("--functions", type=int, default=0, metavar="N",
                        help="also list the N costliest functions of each phase")
    parser.add_argument("on")
    parser.add_argument("off")
    args = parser.parse_args()
    n = args.statements
    on, off = read_profile(args.on), read_profile(args.off)
    phase_on, phase_off = by_phase(on), by_phase(off)

    print(f"{'phase':<26} {'warnings on':>12} {'-w':>9} {'on - (-w)':>10}")
    for name in list(phase_on):
        a, b = phase_on[name] / n, phase_off[name] / n
        print(f"{name:<26} {a:12.1f} {b:9.1f} {a - b:10.1f}")
    a, b = sum(on.values()), sum(off.values())
    print(f"{'total':<26} {a / n:12.1f} {b / n:9.1f} {(a - b) / n:10.1f}")
    print(f"{'(millions)':<26} {a / 1e6:12.1f} {b / 1e6:9.1f} {(a - b) / 1e6:10.1f}")

    if args.functions:
        print(f"\nthe {args.functions} costliest functions of each phase, warnings on and -w")
        for name in list(phase_on):
            # Functions that differ only in template arguments are one row.
            rows = {}
            for f in set(on) | set(off):
                if phase_of(f) == name:
                    row = rows.setdefault(short(f), [0, 0])
                    row[0] += on.get(f, 0)
                    row[1] += off.get(f, 0)
            rows = sorted(rows.items(), key=lambda r: -max(r[1]))[: args.functions]
            rows = [(f, a / n, b / n) for f, (a, b) in rows if max(a, b) / n >= 0.05]
            if rows:
                print(f"\n{name}")
                for f, a, b in rows:
                    print(f"  {a:8.1f} {b:8.1f}  {f}")

if __name__ == "__main__":
    main()

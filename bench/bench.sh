#!/usr/bin/env bash
# What a run of the editor costs next to empty programs: instructions
# (callgrind), heap allocations (memcheck), system calls (strace) and wall
# time, printed as one Markdown table. Exits 1 when a target is missed.
#
#   bench/bench.sh BUILD_FOLDER      (a Release build; `make bench` makes one)
#   RUNS=N bench/bench.sh ...        wall time over N runs of each (default 200)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: bench.sh BUILD_FOLDER}" && pwd)
# shellcheck source=sessions.sh
source "$here/sessions.sh"

editor=$build/protocol-editor
empty_cpp=$build/bench/empty-cpp
empty_c=$build/bench/empty-c
runner=$build/bench/bench-runner
runs=${RUNS:-200}

for tool in valgrind strace; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install $tool)" >&2; exit 2; }
done
valgrind=$(command -v valgrind)
strace=$(command -v strace)

work=$(mktemp -d "${TMPDIR:-/tmp}/protocol-editor-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

clean_env+=(TMPDIR="$work")  # where the runner makes its host folders
# edit's editor: a stand-in that changes nothing, so that edit measures its
# own work (export, the editor's start and end, the check) and saves nothing.
clean_env+=(EDITOR=true)

typical_session >"$work/typical.in"
answer_lines_count=$(grep -c $'\r$' "$work/typical.in")

# A fresh host folder, empty or (fresh_host ENTRIES) with a PROT_R.DAT of
# that many entries.
fresh_host() {
    local host
    host=$(mktemp -d "$work/host-XXXXXX")
    if [[ $# -gt 0 ]]; then protocol_file_of "$1" >"$host/PROT_R.DAT"; fi
    echo "$host"
}

# run_in HOST INPUT OUTPUT COMMAND...: COMMAND in HOST, stdin from INPUT.
run_in() {
    local host=$1 input=$2 output=$3
    shift 3
    (cd "$host" && "${clean_env[@]}" "$@" <"$input" >"$output")
}

# instructions PROGRAM INPUT [ENTRIES]: callgrind's total for one run.
instructions() {
    local out
    out=$(mktemp "$work/callgrind-XXXXXX")
    run_in "$(fresh_host "${@:3}")" "$2" "$work/stdout" \
        "$valgrind" --tool=callgrind --callgrind-out-file="$out" --log-file=/dev/null "$1"
    sed -n 's/^summary: //p' "$out"
}

# allocations PROGRAM INPUT: memcheck's count of heap allocations.
allocations() {
    local log=$work/memcheck.log
    run_in "$(fresh_host)" "$2" "$work/stdout" "$valgrind" --tool=memcheck --log-file="$log" "$1"
    heap_allocations_in "$log"
}

# on_terminal INPUT COMMAND...: COMMAND in a fresh host folder, with INPUT
# typed at a pseudo-terminal that is its stdin, stdout and stderr.
on_terminal() {
    local input=$1
    shift
    (cd "$(fresh_host)" && "${clean_env[@]}" "$runner" terminal "$input" "$@")
}

# Write statements of a run: every one ends in writeLineEnd or endWrite,
# counted by callgrind (a call of endWrite from writeLineEnd is the same
# statement).
write_statements() {
    local out=$work/statements.callgrind
    run_in "$(fresh_host)" "$1" "$work/stdout" "$valgrind" --tool=callgrind --compress-strings=no \
        --callgrind-out-file="$out" --log-file=/dev/null "$editor"
    # The names carry their namespace (console::endWrite()).
    awk '/^fn=/ { caller = substr($0, 4) }
         /^cfn=/ { callee = substr($0, 5) }
         /^calls=/ { split(substr($0, 7), n, " ")
                     if (callee ~ /(^|::)endWrite\(\)$/ && caller !~ /(^|::)writeLineEnd\(\)$/) ends += n[1]
                     if (callee ~ /(^|::)writeLineEnd\(\)$/) ends += n[1] }
         END { print ends + 0 }' "$out"
}

count_calls() {  # count_calls STRACE_LOG PATTERN
    grep -c -E "$2" "$1" || true
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
per_entry() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.0f", (b - a) / n }'; }
grouped() { sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta' <<<"$1"; }
verdict() { if (($1)); then echo met; else echo MISSED; fi; }
goal() { if (($1)); then echo reached; else echo "not reached"; fi; }

echo "measuring (wall time over $runs runs of each) ..." >&2

# --- The typical session against the empty programs ------------------------
ir_editor=$(instructions "$editor" "$work/typical.in")
ir_cpp=$(instructions "$empty_cpp" "$work/typical.in")
ir_c=$(instructions "$empty_c" "$work/typical.in")
ir_terminal_out=$work/terminal.callgrind
on_terminal "$work/typical.in" "$valgrind" --tool=callgrind --callgrind-out-file="$ir_terminal_out" \
    --log-file=/dev/null "$editor"
ir_terminal=$(sed -n 's/^summary: //p' "$ir_terminal_out")

heap_editor=$(allocations "$editor" "$work/typical.in")
heap_cpp=$(allocations "$empty_cpp" "$work/typical.in")
heap_c=$(allocations "$empty_c" "$work/typical.in")
on_terminal "$work/typical.in" "$valgrind" --tool=memcheck --log-file="$work/terminal.memcheck" "$editor"
heap_terminal=$(heap_allocations_in "$work/terminal.memcheck")

# Wall time, with the host folders on the temporary folder's file system,
# and on a memory file system where there is one (a save's fsync is cheap there).
file_system_of() { findmnt -n -f -o FSTYPE -T "$1" 2>/dev/null || stat -f -c %T "$1"; }
time_runs() {  # time_runs FOLDER: one median per program, in microseconds
    "${clean_env[@]}" TMPDIR="$1" "$runner" time "$runs" "$work/typical.in" "$editor" "$empty_cpp" "$empty_c"
}
mapfile -t wall < <(time_runs "$work")
wall_fs=$(file_system_of "$work")
memory_folder=
if [[ -d /dev/shm && -w /dev/shm && $(file_system_of /dev/shm) == tmpfs && $wall_fs != tmpfs ]]; then
    memory_folder=$(mktemp -d /dev/shm/protocol-editor-bench-XXXXXX)
    trap 'rm -rf "$work" "$memory_folder"' EXIT
    mapfile -t wall_memory < <(time_runs "$memory_folder")
fi

# --- System calls ----------------------------------------------------------
statements=$(write_statements "$work/typical.in")
on_terminal "$work/typical.in" "$strace" -o "$work/terminal.strace" -e trace=read,write "$editor"
writes_terminal=$(count_calls "$work/terminal.strace" '^write\(1,')
reads_terminal=$(count_calls "$work/terminal.strace" '^read\(0,')

run_in "$(fresh_host)" "$work/typical.in" "$work/file.out" "$strace" -o "$work/file.strace" "$editor"
writes_file=$(count_calls "$work/file.strace" '^write\(1,')
output_size=$(stat -c %s "$work/file.out")
blocks=$(((output_size + 127) / 128))
reads_file=$(count_calls "$work/file.strace" '^read\(0,')
odd_reads=$(cat "$work/file.strace" "$work/terminal.strace" | grep -E '^read\(0,' | grep -c -v -E ', 128\) ' || true)
syscalls_editor=$(count_calls "$work/file.strace" '^[a-z_0-9]+\(')
for program in empty_cpp empty_c; do
    run_in "$(fresh_host)" "$work/typical.in" "$work/stdout" "$strace" -o "$work/$program.strace" "${!program}"
done
syscalls_cpp=$(count_calls "$work/empty_cpp.strace" '^[a-z_0-9]+\(')
syscalls_c=$(count_calls "$work/empty_c.strace" '^[a-z_0-9]+\(')

# --- Cost per entry: open and quit, list, save, with 0, 60 and 120 entries --
answer_lines r q >"$work/open.in"
answer_lines r l q >"$work/list.in"
answer_lines r s q >"$work/save.in"
declare -a open load list save
for n in 0 60 120; do
    open[n]=$(instructions "$editor" "$work/open.in" "$n")
    load[n]=$((open[n] - open[0]))
    list[n]=$(($(instructions "$editor" "$work/list.in" "$n") - open[n]))
    save[n]=$(($(instructions "$editor" "$work/save.in" "$n") - open[n]))
done

# --- The commands on a list of 120 entries ---------------------------------
# Each in a fresh host folder holding a PROT_R.DAT of 120 entries: export
# writes it as text, import reads that text back into it, edit hands it to
# an editor that changes nothing and reads it back, check reads it. The
# figures are of the editor's own process: the stand-in editor that edit
# starts is not counted (no --trace-children).
protocol_file_of 120 >"$work/list.dat"
(cd "$work" && "${clean_env[@]}" "$editor" export list.dat) >"$work/list.txt"
: >"$work/nothing.in"

# The editor with ARGs on such a folder, standard input from INPUT:
# callgrind's total, and memcheck's count of heap allocations.
command_instructions() {  # command_instructions INPUT ARG...
    local input=$1 out
    shift
    out=$(mktemp "$work/callgrind-XXXXXX")
    run_in "$(fresh_host 120)" "$input" "$work/stdout" \
        "$valgrind" --tool=callgrind --callgrind-out-file="$out" --log-file=/dev/null "$editor" "$@"
    sed -n 's/^summary: //p' "$out"
}
command_allocations() {  # command_allocations INPUT ARG...
    local input=$1 log=$work/command.memcheck
    shift
    run_in "$(fresh_host 120)" "$input" "$work/stdout" "$valgrind" --tool=memcheck --log-file="$log" "$editor" "$@"
    heap_allocations_in "$log"
}
declare -A command_input=([export]=$work/nothing.in [import]=$work/list.txt [edit]=$work/nothing.in [check]=$work/nothing.in)
declare -A ir_command heap_command
for command in export import edit check; do
    ir_command[$command]=$(command_instructions "${command_input[$command]}" "$command" PROT_R.DAT)
    heap_command[$command]=$(command_allocations "${command_input[$command]}" "$command" PROT_R.DAT)
done

# --- The table -------------------------------------------------------------
row() { printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$@"; }

per_entry_row() {  # per_entry_row LABEL COSTS_BY_ENTRIES
    local -n cost=$2
    row "$1, instructions per entry (0 to 60 / 60 to 120 entries)" \
        "$(grouped "$(per_entry "${cost[0]}" "${cost[60]}" 60)") / $(grouped "$(per_entry "${cost[60]}" "${cost[120]}" 60)")" \
        "" "" "" "" "$(grouped "${cost[120]}") in all with 120 entries"
}

wall_row() {  # wall_row FILE_SYSTEM EDITOR EMPTY_CPP EMPTY_C
    row "wall time, median of $runs runs, µs (host folder on $1)" "$2" "$3" "$4" \
        "$(ratio "$2" "$3")" "$(ratio "$2" "$4")" ""
}

print_table() {
    row "measure" "editor" "empty C++" "empty C" "editor / empty C++" "editor / empty C" "target"
    row "---" "---:" "---:" "---:" "---:" "---:" "---"
    row "instructions, typical session from a file" "$(grouped "$ir_editor")" "$(grouped "$ir_cpp")" \
        "$(grouped "$ir_c")" "$(ratio "$ir_editor" "$ir_cpp")" "$(ratio "$ir_editor" "$ir_c")" \
        "at most 1.10 x empty C++: $(verdict "ir_editor * 100 <= ir_cpp * 110"); goal, at most 1.5 x empty C: $(goal "ir_editor * 10 <= ir_c * 15")"
    row "instructions, typical session typed at a terminal" "$(grouped "$ir_terminal")" "" "" \
        "$(ratio "$ir_terminal" "$ir_cpp")" "$(ratio "$ir_terminal" "$ir_c")" ""
    wall_row "$wall_fs" "${wall[@]}"
    if [[ -n $memory_folder ]]; then wall_row tmpfs "${wall_memory[@]}"; fi
    row "heap allocations, typical session from a file" "$heap_editor" "$heap_cpp" "$heap_c" "" "" \
        "at most empty C++: $(verdict "heap_editor <= heap_cpp"); at most empty C: $(verdict "heap_editor <= heap_c")"
    row "heap allocations, typical session typed at a terminal" "$heap_terminal" "" "" "" "" ""
    row "system calls, typical session from a file" "$syscalls_editor" "$syscalls_cpp" "$syscalls_c" \
        "$(ratio "$syscalls_editor" "$syscalls_cpp")" "$(ratio "$syscalls_editor" "$syscalls_c")" ""
    per_entry_row "Load (open, then quit)" load
    per_entry_row "List" list
    per_entry_row "Save" save
    # edit does an export's and an import's work in one run: its bound is
    # the two together.
    local export_and_import=$((ir_command[export] + ir_command[import]))
    for command in export import edit check; do
        local ir=${ir_command[$command]} heap=${heap_command[$command]} target
        if [[ $command == edit ]]; then
            target="at most export and import together ($(ratio "$ir" "$export_and_import") x): $(verdict "ir <= export_and_import")"
        else
            target="at most the typical session from a file ($(ratio "$ir" "$ir_editor") x): $(verdict "ir <= ir_editor")"
        fi
        row "instructions, $command of a 120-entry list" "$(grouped "$ir")" "" "" "$(ratio "$ir" "$ir_cpp")" \
            "$(ratio "$ir" "$ir_c")" "$target"
        row "heap allocations, $command of a 120-entry list" "$heap" "" "" "" "" \
            "at most empty C: $(verdict "heap <= heap_c")"
    done
    row "writes to a terminal / write statements" "$writes_terminal / $statements" "" "" "" "" \
        "one write per statement: $(verdict "writes_terminal == statements")"
    row "writes to a regular file / 128-byte blocks ($output_size bytes of output)" "$writes_file / $blocks" \
        "" "" "" "" "one write per block: $(verdict "writes_file == blocks")"
    row "reads of standard input / answer lines, from a file" "$reads_file / $answer_lines_count" "" "" "" "" \
        "pieces of 128 bytes: $(verdict "odd_reads == 0")"
    row "reads of standard input / answer lines, typed at a terminal" "$reads_terminal / $answer_lines_count" \
        "" "" "" "" "one read per line typed: $(verdict "reads_terminal == answer_lines_count")"
}

table=$(print_table)
echo "$table"
if grep -q MISSED <<<"$table"; then exit 1; fi

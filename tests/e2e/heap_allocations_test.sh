#!/usr/bin/env bash
# Nothing is allocated while the editor runs: under memcheck a session makes
# no more heap allocations than an empty C program (the C library's own).
#
#   heap_allocations_test.sh EDITOR EMPTY_C_PROGRAM
# Exits 77 (skipped) where valgrind is missing.
set -euo pipefail

editor=$(realpath -e "$1")
empty_c=$(realpath -e "$2")
# shellcheck source=../../bench/sessions.sh
source "$(dirname "$0")/../../bench/sessions.sh"

if ! command -v valgrind >/dev/null; then
    echo "valgrind is missing: heap allocations not counted (skipped)"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/protocol-editor-heap-XXXXXX")
trap 'rm -rf "$work"' EXIT

# allocations_of PROGRAM ENTRIES OUTPUT ANSWERS: memcheck's count for one run
# in a fresh host folder (ENTRIES records in PROT_R.DAT, or none; OUTPUT
# "file" or "pipe"), then the last line of the run's output.
allocations_of() {
    local program=$1 entries=$2 output=$3 answers=$4 host log
    host=$(mktemp -d "$work/host-XXXXXX")
    log=$host.memcheck
    if [[ $entries != none ]]; then protocol_file_of "$entries" >"$host/PROT_R.DAT"; fi
    if [[ $answers == typical ]]; then typical_session; else IFS=';' read -ra lines <<<"$answers"; answer_lines "${lines[@]}"; fi >"$host.in"
    local run=("${clean_env[@]}" valgrind --tool=memcheck --log-file="$log" "$program")
    if [[ $output == pipe ]]; then
        (cd "$host" && "${run[@]}" <"$host.in" | cat >"$host.out") || true
    else
        (cd "$host" && "${run[@]}" <"$host.in" >"$host.out") || true
    fi
    local count
    count=$(heap_allocations_in "$log")
    if [[ -z $count ]]; then
        echo "no heap summary from memcheck for $program:" >&2
        cat "$log" >&2
        return 1
    fi
    echo "$count $(tail -c 80 "$host.out" | tr -d '\r' | tail -n 1)"
}

read -r bound _ < <(allocations_of "$empty_c" none file typical)
echo "empty C program: $bound allocations"

# session | entries in PROT_R.DAT | standard output | answers, ";" between
# them | how the output ends, which shows that the session ran to its end
cases=(
    "the typical session|none|file|typical|Done: Returning to DOS"
    "120 entries listed and saved, output to a pipe|120|pipe|r;l;s;q|Done: Returning to DOS"
    "a run-time error: the batch upload list does not exist|none|file|u|Runtime error 002 at "
)
failed=0
for case in "${cases[@]}"; do
    IFS='|' read -r name entries output answers ending <<<"$case"
    read -r count last_line < <(allocations_of "$editor" "$entries" "$output" "$answers")
    if [[ $last_line != *"$ending"* ]]; then
        echo "FAILED: $name: the output ends in \"$last_line\", without \"$ending\""
        failed=1
    elif ((count > bound)); then
        echo "FAILED: $name: $count allocations, more than the empty C program's $bound"
        failed=1
    else
        echo "ok: $name: $count allocations"
    fi
done
exit "$failed"

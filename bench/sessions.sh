# shellcheck shell=bash
# The sessions that the benchmark and the allocation test run, as files of
# answers and protocol files. Sourced by bench/bench.sh and tests/.

# Every measured program runs with this same small environment, so that the
# figures depend on the programs and not on the caller's environment.
clean_env=(env -i PATH=/usr/bin:/bin LANG=C.UTF-8)

# Each argument as one answer line, ended by CR LF as typed at the host.
answer_lines() {
    local line
    for line in "$@"; do printf '%s\r\n' "$line"; done
}

# The typical run: open the upload list, list it, add an entry, list again,
# delete entry 1 with confirmation, save, quit.
typical_session() {
    answer_lines r l a x 'Xmodem via DSZ' DSZ.COM 'port=%1 baud=%2 R %3' l d 1 y s q
}

# One text of a record: its length byte, then its room of CAPACITY bytes,
# zero past the text.
protocol_text() {
    local text=$1 capacity=$2
    printf "\\$(printf '%03o' "${#text}")%s" "$text"
    head -c $((capacity - ${#text})) /dev/zero
}

# A protocol file of COUNT distinct 106-byte records.
protocol_file_of() {
    local count=$1 i letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789
    for ((i = 1; i <= count; ++i)); do
        printf '%s' "${letters:$(((i - 1) % ${#letters})):1}"
        protocol_text "Zmodem variant number $(printf %03d "$i")" 30
        protocol_text DSZ.COM 12
        protocol_text " port %1 speed %2 sz %3" 60
    done
}

# The allocations that memcheck counted in its log.
heap_allocations_in() {
    sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' "$1" | tr -d ,
}

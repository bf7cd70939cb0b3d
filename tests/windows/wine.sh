#!/usr/bin/env bash
# The Windows build's tests under wine64, in a prefix of the test tree's own
# (never the user's ~/.wine, never another tree's):
#
#   tests/windows/wine.sh start PREFIX          a fresh prefix, and its wineserver
#                                               kept running (-p), so that each
#                                               wine process after it starts in
#                                               milliseconds rather than seconds
#   tests/windows/wine.sh gtest PREFIX PROGRAM  runs a GoogleTest program under
#                                               wine and shows how many of its
#                                               cases ran, from its XML report
#   tests/windows/wine.sh stop PREFIX           ends that wineserver
#
# wine64 without wine32 runs a 32-bit program (or one it cannot load at all)
# as status 0 with no output: the gtest run is judged by the report that the
# program itself wrote, never by its status alone.
set -euo pipefail

action=${1:?usage: $0 start|gtest|stop PREFIX [PROGRAM]}
prefix=${2:?usage: $0 start|gtest|stop PREFIX [PROGRAM]}
export WINEPREFIX=$prefix WINEDEBUG=-all
# No Mono or Gecko installer for the new prefix: nothing here needs them.
# Nor the drivers of the USB and HID buses, which the prefix's services
# would load: their thread looks for devices a thousand times a second for
# as long as the wineserver runs (0.6 % of a processor here). Nor the menu
# builder, which wrote desktop menu folders into the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml,winebus.sys,wineusb.sys,winemenubuilder.exe="

wine64_program() {
    command -v wine64 2>/dev/null || { [[ -x /usr/lib/wine/wine64 ]] && echo /usr/lib/wine/wine64; } ||
        { echo "wine64 is not installed" >&2; exit 1; }
}
wineserver_program() {
    command -v wineserver 2>/dev/null || echo /usr/lib/wine/wineserver
}
# The wineservers of the prefix: each runs in a folder named after the
# prefix's device and inode.
prefix_servers() {
    local id p
    id=server-$(printf '%x-%x' $(stat -c '%d %i' "$prefix"))
    for p in $(pgrep -x wineserver64; pgrep -x wineserver); do
        [[ $(readlink "/proc/$p/cwd" 2>/dev/null) == */"$id" ]] && echo "$p"
    done
    return 0
}
# Ends the prefix's wineserver and waits until it is gone: after -k (and
# -w) have returned it still writes the prefix's registry, and holds the
# lock that a server of a new prefix at the same inode would need. The
# deadline only ends a wait that hangs.
end_wineserver() {
    local servers p i
    servers=$(prefix_servers)
    "$(wineserver_program)" -k 2>/dev/null || true
    for p in $servers; do
        for ((i = 0; i < 600; i++)); do
            [[ -e /proc/$p ]] || break
            sleep 0.1
        done
    done
    # The server's folder of sockets and locks, which it leaves behind: its
    # name in TMPDIR (or /tmp) is in the prefix's file "wineserver".
    local folder
    folder=$(cat "$prefix/wineserver" 2>/dev/null || true)
    if [[ $folder =~ ^wine-[A-Za-z0-9]{6}$ ]]; then rm -rf "${TMPDIR:-/tmp}/$folder"; fi
}

case $action in
    start)
        if [[ -d $prefix ]]; then end_wineserver; fi
        rm -rf "$prefix"
        mkdir -p "$prefix"
        # The server and the prefix's own processes outlive this script: none
        # of them may hold its output open (ctest waits for its end).
        "$(wineserver_program)" -p </dev/null >/dev/null 2>&1
        "$(wine64_program)" wineboot -i </dev/null >/dev/null 2>&1
        # No TEMP or TMP of the prefix's own: a Windows program takes them
        # from WINETEMP and WINETMP, as edit's cases set them, each its own
        # folder (tests/support/stand_in_editor.h).
        # No time zones: each wine process looks for the one that matches
        # this machine's among all of them (some 400 requests to the
        # wineserver, about 40 % of the processor time of an editor's run),
        # for names that the editor never uses; without them it takes the
        # zone's offsets from the system alone.
        printf '%s\r\n' REGEDIT4 "" '[HKEY_CURRENT_USER\Environment]' '"TEMP"=-' '"TMP"=-' "" \
            '[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\Environment]' '"TEMP"=-' '"TMP"=-' \
            "" '[-HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Time Zones]' \
            >"$prefix/test-settings.reg"
        settings=$prefix/test-settings.reg
        "$(wine64_program)" regedit /s "Z:${settings//\//\\}" </dev/null >/dev/null 2>&1
        echo "wine prefix $prefix made, its wineserver running"
        ;;
    gtest)
        program=${3:?usage: $0 gtest PREFIX PROGRAM}
        work=$prefix.runs/$(basename "$program" .exe)
        rm -rf "$work"
        mkdir -p "$work"
        cd "$work"
        status=0
        "$(wine64_program)" "$program" --gtest_output=xml:report.xml || status=$?
        if [[ ! -f report.xml ]]; then
            echo "$program wrote no report under wine (status $status): none of its cases ran" >&2
            exit 1
        fi
        # The first element's counts: <testsuites tests="N" failures="F" disabled="D" errors="E" ...>
        totals=$(grep -m1 -o '<testsuites [^>]*>' report.xml)
        count() { sed -n "s/.* $1=\"\\([0-9]*\\)\".*/\\1/p" <<<"$totals"; }
        tests=$(count tests) failures=$(count failures) errors=$(count errors)
        skipped=$(grep -c '<skipped' report.xml || true)
        echo "under wine: $tests cases ran, $failures failed, $errors errors, $skipped skipped (gtest's report)"
        if [[ -z $tests || $tests == 0 ]]; then
            echo "no case ran" >&2
            exit 1
        fi
        [[ $status == 0 && $failures == 0 && $errors == 0 ]]
        ;;
    stop)
        end_wineserver
        echo "wineserver of $prefix ended"
        ;;
    *) echo "usage: $0 start|gtest|stop PREFIX [PROGRAM]" >&2; exit 2 ;;
esac

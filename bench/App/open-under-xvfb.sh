#!/bin/bash
# Opens the cached 100,000-clip library (made by BrowserReloadBench) in the
# real application under Xvfb with --time, and prints:
#   - open to first paint: the first "reload head rendered" or "reload
#     rendered" line of the timing log (a first list shows its head first);
#   - open to the whole list: the "reload rendered" line;
#   - open to the counts: the first "counts rendered" line (the sidebar
#     counts asked at open, drawn);
#   - longest stall: the longest "stall" line the timing log holds (the
#     event loop's longest absence from the application's start on,
#     counting the start itself, before the loop first runs);
#   - longest stall after first paint: the same over the lines that follow
#     the first paint, while the rest of the list and the indexes are read;
#   - resident memory: VmRSS of the application after it has settled, and
#     its peak (VmHWM) from the start on;
# with the load average beside them; then it walks the window as a user
# would, with xdotool or, where it is not installed, bench/App/xwalk.c
# (built here with cc against libX11 and libXtst), and prints the longest
# stall of each step (none: no stall over 50 ms):
#   All Clips, a tag row, All Clips again, three words searched (Ctrl+F,
#   the words, Return), the search cleared (Clear filters), sorted by name
#   (the sort menu), select all (Ctrl+A), one clip clicked, a rating
#   condition applied (Add filter, "Scale 0" chosen as the condition's
#   property: at least 3 stars), widened to at least 2 stars (about half
#   the clips, spread through the list), and removed; then the actions on
#   every clip at once, each from select all (Ctrl+A): Mark as Ready
#   (Ctrl+R), Archived picked in the inspector's status menu, the Edit
#   Clips sheet (Ctrl+E, the first tag taken off every clip, Apply, the window
#   settling), the selection dragged onto a tag row of the sidebar,
#   metadata copied from one clip and pasted onto all (context menu, the
#   sheet's Paste), Close Library (Ctrl+Shift+W) and the library opened
#   again from the welcome view, another library opened (File, Open
#   Recent) and back, Move to Trash (Ctrl+Backspace, confirmed), and Quit
#   (Ctrl+Q, with the time until the process is gone).
# An open shows the Library shelf (ready clips), so the steps after an open
# pick All Clips before they select every clip.
# The actions write, so the application opens a copy of the library in
# its temporary home (about 330 MB), never the cached one.
# Each step waits for the list it asks for ("reload rendered" in the
# timing log) and then for three seconds without a log line and with the
# GUI thread idle; a step whose list never comes is reported as not done.
# The clicks are at the places the window has at its first size
# (1500 × 940), which the steps rely on, from its top left corner.
# With FRONDEL_WALK_SHOTS=<folder>, the screen after each step is kept
# there (xwd files, or binary PPM from xwalk where xwd is missing). Everything the application writes goes to a temporary
# HOME; the library itself is only read and opened.
#
#   bench/App/open-under-xvfb.sh [build dir] [library folder] [settle seconds]
#
# With FRONDEL_KEEP_TIMING_LOG=<file>, the whole timing log is copied there
# (every stall and reload line, in the order they were written).
set -euo pipefail
BUILD=${1:-build}
LIBRARY=${2:-${XDG_CACHE_HOME:-$HOME/.cache}/frondel/bench/library-100k}
SETTLE=${3:-20}
[ -f "$LIBRARY/library.db" ] || { echo "no library at $LIBRARY (run BrowserReloadBench once)" >&2; exit 1; }

. "$(dirname "$0")/app-home.sh"
app_home "$LIBRARY"
# The copy the application opens (the walk writes to it), and a small
# library without clips to switch to, both in the temporary home.
mkdir -p "$home/walked" "$home/other"
cp "$LIBRARY/library.db" "$home/walked/"
[ ! -f "$LIBRARY/settings.jsonc" ] || cp "$LIBRARY/settings.jsonc" "$home/walked/"
# (sqlite_sequence is SQLite's own, made with the first AUTOINCREMENT table.)
sqlite3 "$LIBRARY/library.db" .schema | grep -v '^CREATE TABLE sqlite_sequence' | sqlite3 "$home/other/library.db"
sqlite3 "$home/other/library.db" "PRAGMA user_version = $(sqlite3 "$LIBRARY/library.db" 'PRAGMA user_version')"
# The migrations the schema has had, so the empty library opens as it is.
sqlite3 "$home/other/library.db" "ATTACH '$LIBRARY/library.db' AS big;
    INSERT INTO frondelMigration SELECT * FROM big.frondelMigration"
printf '[General]\nFrondel.libraryPath=%s\nFrondel.recentLibraries=%s, %s\n' \
    "$home/walked" "$home/walked" "$home/other" > "$home/config/marrowind/Frondel.conf"

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
app_start sh -c 'echo $$ > "$TMPDIR/app.pid"; echo "$DISPLAY $XAUTHORITY" > "$TMPDIR/display"
                exec "$0" --time' "$(realpath "$BUILD/bin/frondel")"
app_wait_first_paint 1200
sleep "$SETTLE"
pid=$(cat "$home/tmp/app.pid")
rss=$(awk '/VmRSS/ {print $2/1024}' "/proc/$pid/status")
hwm=$(awk '/VmHWM/ {print $2/1024}' "/proc/$pid/status")
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
grep -m1 -E "reload (head )?rendered" "$log" | sed 's/^/open to first paint: /' || echo "open to first paint: none"
grep -m1 "reload rendered" "$log" | sed 's/^/open to the whole list: /' || echo "open to the whole list: none"
grep -m1 "counts rendered" "$log" | sed 's/^/open to the counts: /' || echo "open to the counts: none"
grep "^stall " "$log" | sort -k2 -n -r | head -1 | sed 's/^/longest stall: /' || true
awk '/^reload (head )?rendered/ { painted = 1; next }
     painted && /^stall / && $2 + 0 > worst { worst = $2 + 0 }
     END { if (worst > 0) printf "longest stall after first paint: %.1f ms\n", worst;
           else print "longest stall after first paint: none over 50 ms" }' "$log"
echo "resident memory: ${rss} MB"
echo "peak resident memory: ${hwm} MB"

# The walk: each step is an action, the timing line it waits for (empty:
# none), and its longest stall.
# CPU time of the application's GUI thread, in clock ticks.
gui_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/task/$pid/stat"; }
# Waits (up to 60 s) until the whole application, its pool included, has
# been idle for 2 s: a sheet that reads its clips off the GUI thread is ready
# for the next click only then.
process_idle() {
    local last now idle=0 waited=0
    last=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    while [ "$idle" -lt 4 ] && [ "$waited" -lt 120 ]; do
        sleep 0.5
        waited=$((waited + 1))
        now=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
        if [ $((now - last)) -gt 10 ]; then idle=0; else idle=$((idle + 1)); fi
        last=$now
    done
}
shot=0
walk_step() {
    local label=$1 expect=$2 action=$3 before lines quiet=0 waited=0 count ticks last
    before=$(wc -l < "$log")
    eval "$action"
    lines=$before
    last=$(gui_ticks)
    # Up to 120 s for the list asked for, then 3 s in which the log gets no
    # line and the GUI thread is idle (a stall is written only once it
    # ends, so a quiet log alone may be a window still frozen).
    while [ "$quiet" -lt 6 ] && [ "$waited" -lt 240 ]; do
        sleep 0.5
        waited=$((waited + 1))
        count=$(wc -l < "$log")
        ticks=$(gui_ticks)
        if [ "$count" -ne "$lines" ] || [ $((ticks - last)) -gt 10 ]; then
            lines=$count
            last=$ticks
            quiet=0
            continue
        fi
        last=$ticks
        if [ -z "$expect" ] || tail -n +"$((before + 1))" "$log" | grep -qE "$expect"; then quiet=$((quiet + 1)); fi
    done
    # With FRONDEL_WALK_SHOTS=<folder>, the screen after each step (xwd).
    if [ -n "${FRONDEL_WALK_SHOTS:-}" ]; then
        mkdir -p "$FRONDEL_WALK_SHOTS"
        shot=$((shot + 1))
        if command -v xwd >/dev/null; then
            xwd -root -silent > "$FRONDEL_WALK_SHOTS/$(printf '%02d' "$shot") $label.xwd" || true
        else
            "$xdotool" shot "$FRONDEL_WALK_SHOTS/$(printf '%02d' "$shot") $label.ppm" || true
        fi
    fi
    if [ -n "$expect" ] && ! tail -n +"$((before + 1))" "$log" | grep -qE "$expect"; then
        echo "$label: not done (no \"$expect\" in the timing log)"
        return
    fi
    tail -n +"$((before + 1))" "$log" | awk -v label="$label" '
        /^stall / && $2 + 0 > worst { worst = $2 + 0 }
        END { if (worst > 0) printf "%s: longest stall %.1f ms\n", label, worst;
              else printf "%s: longest stall none over 50 ms\n", label }'
}
xdotool=$(command -v xdotool || true)
if [ -z "$xdotool" ] && cc -O1 -o "$home/xwalk" "$(dirname "$0")/xwalk.c" -lX11 \
    "$(ls /usr/lib/x86_64-linux-gnu/libXtst.so* 2>/dev/null | head -1)" 2>/dev/null; then
    xdotool="$home/xwalk"
fi
if [ -n "$xdotool" ]; then
    read -r DISPLAY XAUTHORITY < "$home/tmp/display"
    export DISPLAY XAUTHORITY
    # The clicks are given from the window's top left corner: the window is
    # placed where the application places a new one (centred on the screen).
    read -r WX WY < <("$xdotool" getwindowgeometry --shell "$("$xdotool" search --onlyvisible --pid "$pid" | head -1)" |
        awk -F= '/^X=/ { x = $2 } /^Y=/ { y = $2 } END { print x + 0, y + 0 }')
    x() {
        if [ "$1" = mousemove ]; then
            local across=$2 down=$3
            shift 3
            "$xdotool" mousemove $((across + WX)) $((down + WY)) "$@"
        else
            "$xdotool" "$@"
        fi
    }
    all='reload rendered shelf\(all\)'
    # Where the inspector's status dropdown (every clip selected) and the
    # remove mark of the Edit Clips sheet's first tag stand once the sheet
    # has read the clips, from the window's top left (read off the walk's
    # pictures, FRONDEL_WALK_SHOTS). Apply is the sheet's default button
    # (Return).
    STATUS_AT="1275 263"
    TAG_OFF_AT="516 573"
    # A clip's context menu opens at the pointer (400 420); Copy Metadata
    # and Paste Metadata stand in its eleventh and twelfth rows, below three
    # separators. (Qt's menus have no type-ahead: typed letters would go to
    # the grid, where a space opens Quick Look.)
    COPY_METADATA_AT="460 658"
    PASTE_METADATA_AT="460 680"
    echo "load before the walk: $(cut -d' ' -f1-3 /proc/loadavg)"
    walk_step "All Clips" "$all" 'x mousemove 39 143 click 1'
    walk_step "a tag row" 'reload rendered tag\(' 'x mousemove 66 301 click 1'
    walk_step "All Clips again" "$all" 'x mousemove 39 143 click 1'
    walk_step "three words searched" "$all" 'x key ctrl+f; sleep 1; x type --delay 60 "walking shore dusk"; x key Return'
    walk_step "search cleared" "$all" 'x mousemove 1137 108 click 1'
    walk_step "sorted by name" "$all" 'x mousemove 1084 70 click 1; sleep 1; x key Down Down Down Return'
    walk_step "select all" "" 'x key ctrl+a'
    walk_step "one clip clicked" "" 'x mousemove 400 420 click 1'
    walk_step "condition applied (at least 3 stars)" "$all" \
        'x mousemove 287 69 click 1; sleep 1; x mousemove 305 138 click 1; sleep 1; x type "Scale 0"; x key Return'
    walk_step "condition widened (at least 2 stars)" "$all" 'x mousemove 498 138 click 1; sleep 1; x key Up Return'
    walk_step "condition removed" "$all" 'x mousemove 1172 139 click 1'

    # The actions on every clip at once. Each waits for the list it
    # changes, then for the window to be quiet.
    walk_step "select all" "" 'x mousemove 400 420 click 1; x key ctrl+a'
    walk_step "Mark as Ready (Ctrl+R), every clip" "$all" 'x key ctrl+r'
    walk_step "Archived picked in the status menu, every clip" "$all" \
        "x mousemove $STATUS_AT click 1; sleep 1; x key Down Down Down Return"
    walk_step "Edit Clips sheet opened (Ctrl+E), until it has read the clips" "" 'x key ctrl+e; sleep 1; process_idle'
    walk_step "Edit Clips: a tag taken off every clip" "" "x mousemove $TAG_OFF_AT click 1"
    walk_step "Edit Clips: Apply, until settled" "$all" "x key Return"
    walk_step "every clip dragged onto a tag row" "$all" \
        'x mousemove 400 420 mousedown 1; x mousemove 420 430; sleep 0.3; x mousemove 200 350; sleep 0.3;
         x mousemove 66 301; sleep 0.5; x mouseup 1'
    walk_step "metadata copied from one clip (context menu)" "" \
        "x mousemove 400 420 click 1; sleep 1; x click 3; sleep 2; x mousemove $COPY_METADATA_AT click 1"
    walk_step "metadata pasted onto every clip (context menu, the sheet's Paste)" "$all" \
        "x key ctrl+a; sleep 2; x mousemove 400 420 click 3; sleep 2; x mousemove $PASTE_METADATA_AT click 1; sleep 1;
         process_idle; x key Return"
    # How much of the write-ahead log the checkpoints have copied back into
    # library.db before the close (what is left, the close copies).
    if [ -f "$home/walked/library.db-shm" ]; then
        echo "log before the close: $(od -An -tu4 -j16 -N4 "$home/walked/library.db-shm" | tr -d ' ') frames," \
            "$(od -An -tu4 -j96 -N4 "$home/walked/library.db-shm" | tr -d ' ') copied back"
    fi
    walk_step "Close Library (Ctrl+Shift+W), every clip selected" "" \
        'x mousemove 400 420 click 1; x key ctrl+a; sleep 2; x key ctrl+shift+w'
    # The welcome view's first recent library (this one), clicked.
    walk_step "the library opened again (welcome view)" "reload rendered" 'x mousemove 585 536 click 1'
    walk_step "another library opened (File, Open Recent), every clip selected" "reload rendered" \
        'x mousemove 39 143 click 1; sleep 5; x mousemove 400 420 click 1; x key ctrl+a; sleep 2; x key alt+f; sleep 0.5;
         x key Down Down Down Right Down Return'
    walk_step "the library opened again (File, Open Recent)" "reload rendered" \
        'x key alt+f; sleep 0.5; x key Down Down Down Right Down Return'
    walk_step "Move to Trash (Ctrl+Backspace, confirmed), every clip" "$all" \
        'x mousemove 39 143 click 1; sleep 5; x mousemove 400 420 click 1; x key ctrl+a; sleep 2; x key ctrl+BackSpace;
         sleep 1; x key Return'
    echo "load after the walk: $(cut -d' ' -f1-3 /proc/loadavg)"
    before=$(wc -l < "$log")
    quit_start=$(date +%s%N)
    x key ctrl+q
    for _ in $(seq 1 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    echo "Quit (Ctrl+Q): gone after $((($(date +%s%N) - quit_start) / 1000000)) ms; $(tail -n +"$((before + 1))" "$log" |
        awk '/^stall / && $2 + 0 > worst { worst = $2 + 0 }
             END { if (worst > 0) printf "longest stall %.1f ms", worst; else printf "longest stall none over 50 ms" }')"
else
    echo "the walk: skipped (neither xdotool nor a C compiler with libX11 and libXtst)"
fi

[ -z "${FRONDEL_KEEP_TIMING_LOG:-}" ] || cp "$log" "$FRONDEL_KEEP_TIMING_LOG"
kill "$pid" 2>/dev/null || true
wait "$runner" || true

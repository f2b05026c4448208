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
# with the load average beside them. Everything the application writes
# goes to a temporary HOME; the library itself is only read and opened.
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

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
app_start sh -c 'echo $$ > "$TMPDIR/app.pid"; exec "$0" --time' "$(realpath "$BUILD/bin/frondel")"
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
[ -z "${FRONDEL_KEEP_TIMING_LOG:-}" ] || cp "$log" "$FRONDEL_KEEP_TIMING_LOG"
kill "$pid"
wait "$runner" || true

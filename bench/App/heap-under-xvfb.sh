#!/bin/bash
# Where the memory of the real application goes with the cached
# 100,000-clip library open: runs it under heaptrack (Debian package
# `heaptrack`) under Xvfb, lets it settle, stops it, and prints the heap
# still held at that moment grouped by the innermost frames of our own code
# (the page caches, the entry cache, the indexes …), largest first.
# heaptrack slows the application several times: allow a long settle.
#
#   bench/App/heap-under-xvfb.sh [build dir] [settle seconds] [frames per group]
#
# The heaptrack file stays in $TMPDIR/frondel-heap.zst for heaptrack_gui or
# heaptrack_print.
set -euo pipefail
BUILD=${1:-build}
SETTLE=${2:-120}
DEPTH=${3:-2}
LIBRARY=${XDG_CACHE_HOME:-$HOME/.cache}/frondel/bench/library-100k
[ -f "$LIBRARY/library.db" ] || { echo "no library at $LIBRARY (run BrowserReloadBench once)" >&2; exit 1; }
command -v heaptrack >/dev/null || { echo "heaptrack is not installed" >&2; exit 1; }
out=${TMPDIR:-/tmp}/frondel-heap
app=$(realpath "$BUILD/bin/frondel")

. "$(dirname "$0")/app-home.sh"
app_home "$LIBRARY"
app_start heaptrack -o "$out" "$app" --time
app_wait_first_paint 6000
sleep "$SETTLE"
# The application is heaptrack's child: the one process running $app.
pid=$(pgrep -f -x "$app --time" | head -1)
echo "resident memory: $(awk '/VmRSS/ {print $2/1024}' "/proc/$pid/status") MB (heaptrack's own included)"
kill "$pid"
wait "$runner" || true
heaptrack_print -f "$out.zst" -p 0 -a 0 -T 0 -l 0 --flamegraph-cost-type leaked -F "$home/stacks" \
    | grep -E "^(peak heap|total memory leaked)" | sed 's/total memory leaked/heap held when stopped/'
python3 - "$home/stacks" "$DEPTH" <<'PY'
import collections, re, sys
groups = collections.Counter()
for line in open(sys.argv[1]):
    stack, _, cost = line.rstrip('\n').rpartition(' ')
    if not cost.isdigit():
        continue
    frames = [re.sub(r' \([^()]*\)$', '', f) for f in stack.split(';')]
    ours = [f for f in frames if 'frondel::' in f]
    key = ' < '.join(f[:100] for f in reversed(ours[-int(sys.argv[2]):])) if ours else '(outside our code)'
    groups[key] += int(cost)
for key, cost in groups.most_common(30):
    print(f'{cost / 1e6:8.1f} MB  {key}')
PY

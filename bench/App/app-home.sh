# Sourced by the scripts of bench/App: the real application in a home of its
# own under Xvfb, with the library given as the one it opens.
#
#   app_home LIBRARY         makes $home (removed on exit) set to open LIBRARY
#   app_start COMMAND...     runs COMMAND under Xvfb in that home, in the
#                            background ($runner); its output in $home/app.log
#   app_wait_first_paint N   waits up to N tenths of a second for the first
#                            painted list in the timing log ($log)

app_home() {
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    mkdir -p "$home/config/marrowind" "$home/data" "$home/cache" "$home/tmp" "$home/runtime"
    chmod 700 "$home/runtime"
    printf '[General]\nFrondel.libraryPath=%s\n' "$1" > "$home/config/marrowind/Frondel.conf"
    log="$home/tmp/Frondel-timing.log"
}

app_start() {
    env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
        XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" \
        xvfb-run -a -s "-screen 0 1600x1000x24" "$@" >"$home/app.log" 2>&1 &
    runner=$!
}

app_wait_first_paint() {
    for _ in $(seq 1 "$1"); do
        grep -q "reload rendered" "$log" 2>/dev/null && return 0
        sleep 0.1
    done
}

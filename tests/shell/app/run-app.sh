#!/bin/bash
# Runs the built application on a private X server and session bus with
# temporary XDG folders: it starts, a second launch exits 0 and leaves the
# first running, and SIGTERM ends it. Grabs the screen into the shots folder.
set -u
app=$1
shots=$2
mkdir -p "$shots"
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/run" && chmod 700 "$t/run"
export HOME=$t XDG_DATA_HOME=$t/data XDG_CONFIG_HOME=$t/config XDG_CACHE_HOME=$t/cache XDG_RUNTIME_DIR=$t/run
unset XDG_CURRENT_DESKTOP
export QT_QPA_PLATFORM=xcb
fail() { echo "FAIL: $*"; cat "$t/first.log"; exit 1; }

"$app" > "$t/first.log" 2>&1 &
pid=$!
for _ in $(seq 50); do [ -S "$t/run/local.kavu.Kavu.socket" ] && break; sleep 0.2; done
[ -S "$t/run/local.kavu.Kavu.socket" ] || fail "the first copy never listened"
sleep 2
kill -0 $pid 2>/dev/null || fail "the first copy ended on its own"
grep -q "no system tray host" "$t/first.log" || fail "without a tray host the log does not say why the library opens"
ffmpeg -loglevel error -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 "$shots/app-start.png" || true

timeout 20 "$app" > "$t/second.log" 2>&1
status=$?
[ $status = 0 ] || fail "the second copy ended with $status"
grep -q "handed over and leaving" "$t/second.log" || fail "the second copy did not hand over"
kill -0 $pid 2>/dev/null || fail "the first copy ended after the second launch"

kill -TERM $pid
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then kill -9 $pid; fail "SIGTERM did not end the process"; fi
wait $pid
status=$?
[ $status = 0 ] || fail "SIGTERM ended the process with $status"
echo "PASS"

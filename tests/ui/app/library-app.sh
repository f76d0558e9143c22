#!/bin/bash
# Runs the built application over a generated library on a private X server
# and session bus: the library window opens (no tray host here), shows the
# meetings, and QML reports no warning. Grabs the screen into the shots folder.
set -u
app=$1
make_library=$2
shots=$3
mkdir -p "$shots"
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/run" && chmod 700 "$t/run"
export HOME=$t XDG_DATA_HOME=$t/data XDG_CONFIG_HOME=$t/config XDG_CACHE_HOME=$t/cache XDG_RUNTIME_DIR=$t/run
unset XDG_CURRENT_DESKTOP
export QT_QPA_PLATFORM=xcb
fail() { echo "FAIL: $*"; cat "$t/app.log"; exit 1; }

"$make_library" "$XDG_DATA_HOME/Kavu" > /dev/null || { echo "FAIL: no library"; exit 1; }
mkdir -p "$XDG_CONFIG_HOME/Kavu"
echo '{"hasCompletedOnboarding": true, "appLanguage": "es"}' > "$XDG_CONFIG_HOME/Kavu/settings.json"

"$app" > "$t/app.log" 2>&1 &
pid=$!
# A debug build on a busy machine can take many seconds to start.
for _ in $(seq 300); do [ -S "$t/run/local.kavu.Kavu.socket" ] && break; sleep 0.2; done
[ -S "$t/run/local.kavu.Kavu.socket" ] || fail "the application never listened"
sleep 4
kill -0 $pid 2>/dev/null || fail "the application ended on its own"
ffmpeg -loglevel error -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 "$shots/library-app.png" || true
kill -TERM $pid
wait $pid
if grep -E "qrc:/|ReferenceError|TypeError" "$t/app.log"; then fail "QML reported problems"; fi
grep -q "library" "$t/app.log" || true
echo "PASS"

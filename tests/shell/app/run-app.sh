#!/bin/bash
# Runs the built application on a private X server and session bus with
# temporary XDG folders.
#   run-app.sh tray APP SHOTS TRAY_HOST X_WINDOWS
#     with the test's own tray host: the item registers and nothing opens at
#     start; activating the item opens the tray window; a second launch exits
#     0 and brings up the library window; Ctrl+, there opens the settings;
#     Ctrl+Q there hides every window
#     while the process and its item live on; SIGTERM ends it; started as a
#     relaunch with the library open, the library window comes back; when
#     the tray host goes away the library window comes back and Ctrl+Q
#     ends the process.
#   run-app.sh no-tray APP SHOTS X_WINDOWS
#     without a tray host, a first start shows the onboarding alone and the
#     library window follows when it closes, and the log says why; a second
#     launch exits 0; the library banner's Permitir on the calendar row
#     shows Qt's own folder chooser; Ctrl+Q in the library window ends the
#     process.
#   run-app.sh xembed APP SHOTS X_WINDOWS XEMBED_TRAY
#     with the test's own XEmbed tray and no StatusNotifier watcher: the item
#     docks in the tray and nothing opens at start; a second launch brings
#     up the library window, in front and focused, and so do later launches
#     with it minimized or hidden, where Ctrl+Q hides it; when the tray goes
#     away the library window comes back; a tray that comes back docks the
#     item again and Ctrl+Q hides again; a tray that goes while the library
#     is minimized brings it back; when that one goes too, Ctrl+Q in the
#     library window ends the process.
#   run-app.sh portal APP SHOTS X_WINDOWS FILE_PORTAL
#     with the portal theme and the test's own desktop portal, Ctrl+O in the
#     library window asks the portal for the recordings to import, with the
#     import panel's title, several files and the audio filter; the library
#     banner's Permitir on the calendar row asks it for a folder.
# Grabs the screen into the shots folder.
set -u
mode=$1
app=$2
shots=$3
host=${4:-}
xwin=${5:-}
if [ "$mode" = no-tray ]; then
    host=
    xwin=${4:-}
fi
if [ "$mode" = xembed ]; then
    xwin=${4:-}
    host=${5:-}
fi
if [ "$mode" = hostless ]; then
    host=${4:-}
    xwin=${5:-}
fi
portal=
if [ "$mode" = portal ]; then
    host=
    xwin=${4:-}
    portal=${5:-}
fi
mkdir -p "$shots"
t=$(mktemp -d)
pid=
hostpid=
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    [ -n "$hostpid" ] && kill "$hostpid" 2>/dev/null
    rm -rf "$t"
}
trap cleanup EXIT
mkdir -p "$t/run" && chmod 700 "$t/run"
export HOME=$t XDG_DATA_HOME=$t/data XDG_CONFIG_HOME=$t/config XDG_CACHE_HOME=$t/cache XDG_RUNTIME_DIR=$t/run
unset XDG_CURRENT_DESKTOP
export QT_QPA_PLATFORM=xcb
fail() {
    echo "FAIL: $*"
    # What was on screen when it went wrong.
    [ -n "${DISPLAY:-}" ] && grab "failed-$mode.png"
    echo "--- application log"; cat "$t/first.log"
    [ -f "$t/host.log" ] && { echo "--- tray host log"; cat "$t/host.log"; }
    [ -f "$t/portal.log" ] && { echo "--- portal log"; cat "$t/portal.log"; }
    exit 1
}
# Waits up to a minute for a command to succeed: a debug build on a busy
# machine can take many seconds to start or to draw a window.
eventually() {
    for _ in $(seq 300); do "$@" && return 0; sleep 0.2; done
    return 1
}
grab() { ffmpeg -loglevel error -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 "$shots/$1" || true; }
windows() { "$xwin" list "$pid"; }
has_window() { windows | grep -Eq "$1"; }
no_window() { [ -z "$(windows)" ]; }
no_window_titled() { ! has_window "$1"; }
docked() { "$xwin" docked "$pid" > /dev/null; }
has_library() { has_window '^980x640\+.* Kavu$'; }
focused() { "$xwin" active "$pid" > /dev/null; }
# A second start hands over and leaves; the running copy then has the
# library window (or the one it names) on screen, in front and focused.
second_start_shows() {
    local what=$1 title=${2:-Kavu}
    timeout 60 "$app" > "$t/second.log" 2>&1
    local status=$?
    [ $status = 0 ] || fail "the second copy ended with $status (with the library $what)"
    grep -q "handed over and leaving" "$t/second.log" || fail "the second copy did not hand over (with the library $what)"
    eventually has_window "^[0-9]+x[0-9]+\\+.* $title\$" \
        || fail "a second start with the library $what left no $title window on screen: $(windows)"
    eventually focused || fail "a second start with the library $what left no Kavu window focused: $(windows)"
    [ "$("$xwin" active "$pid")" = "$title" ] || fail "a second start with the library $what focused $("$xwin" active "$pid"), not $title"
}
minimize_library() {
    "$xwin" iconify "$pid" Kavu || fail "cannot minimize the library window"
    eventually no_window_titled ' Kavu$' || fail "the minimized library stayed on screen: $(windows)"
}
# The panel behind a watcher of the test's own registers its host or leaves.
panel_host() {
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /TestPanel local.kavu.TestPanel.SetHost \
        boolean:"$1" > /dev/null || fail "the test's watcher did not take SetHost $1"
}
# An XEmbed tray along the top of the screen, as a panel's would be.
start_tray() {
    "$host" >> "$t/host.log" 2>&1 &
    hostpid=$!
    eventually "$xwin" tray || fail "the XEmbed tray never owned its selection"
}
stop_tray() {
    kill "$hostpid" && wait "$hostpid" 2>/dev/null
    hostpid=
}
# The library banner's Permitir on the calendar row, where it stands in the
# 980x640 window under the microphone and system audio rows (no sound
# server here).
allow_calendar() { "$xwin" click "$pid" Kavu 836 231 || fail "cannot click into the library window"; }
ended() { ! kill -0 "$pid" 2>/dev/null; }
# Types KEYS into the library window until the command after them holds: a
# window that has just appeared may not take keys yet.
press_until() {
    local keys=$1
    shift
    for _ in $(seq 60); do
        "$xwin" key "$pid" Kavu "$keys" 2> /dev/null
        for _ in $(seq 5); do "$@" && return 0; sleep 0.2; done
    done
    return 1
}
# Waits for the application to end and checks it ended well.
ends_cleanly() {
    eventually ended || fail "$1 did not end the process: $(windows)"
    wait "$pid"
    local status=$?
    pid=
    [ $status = 0 ] || fail "$1 ended the process with $status"
}

# A returning user: no onboarding window at start.
returning_user() {
    mkdir -p "$XDG_CONFIG_HOME/Kavu"
    echo '{"hasCompletedOnboarding": true, "appLanguage": "es"}' > "$XDG_CONFIG_HOME/Kavu/settings.json"
}
if [ "$mode" = tray ]; then
    "$host" > "$t/host.log" 2>&1 &
    hostpid=$!
    eventually grep -q '^watching' "$t/host.log" || fail "the tray host never owned the watcher's name"
    returning_user
elif [ "$mode" = xembed ]; then
    start_tray
    returning_user
elif [ "$mode" = hostless ]; then
    "$host" --no-host > "$t/host.log" 2>&1 &
    hostpid=$!
    eventually grep -q '^watching' "$t/host.log" || fail "the test's watcher never owned its name"
    returning_user
elif [ "$mode" = portal ]; then
    "$portal" > "$t/portal.log" 2>&1 &
    hostpid=$!
    eventually grep -q '^portal' "$t/portal.log" || fail "the test's portal never owned its name"
    returning_user
    export QT_QPA_PLATFORMTHEME=xdgdesktopportal
fi

"$app" > "$t/first.log" 2>&1 &
pid=$!
eventually test -S "$t/run/local.kavu.Kavu.socket" || fail "the first copy never listened"

if [ "$mode" = tray ]; then
    eventually grep -q '^item ' "$t/host.log" || fail "the tray item never registered with the watcher"
    read -r _ service path < <(grep '^item ' "$t/host.log" | head -1)
    sleep 1
    kill -0 $pid 2>/dev/null || fail "the first copy ended on its own"
    grep -q "no system tray host" "$t/first.log" && fail "the tray host was not seen"
    [ -d "$XDG_DATA_HOME/Kavu" ] || fail "the first copy made no data folder"
    no_window || fail "a window opened at start: $(windows)"

    dbus-send --session --print-reply --dest="$service" "$path" org.kde.StatusNotifierItem.Activate int32:0 int32:0 > /dev/null \
        || fail "the item did not answer Activate"
    eventually has_window '^300x' || fail "activating the item did not open the tray window: $(windows)"
    sleep 1
    grab app-tray-window.png

    # The second copy gets folders of its own: it leaves before reading or
    # making either.
    XDG_DATA_HOME=$t/second-data XDG_CONFIG_HOME=$t/second-config timeout 60 "$app" > "$t/second.log" 2>&1
    status=$?
    [ $status = 0 ] || fail "the second copy ended with $status"
    grep -q "handed over and leaving" "$t/second.log" || fail "the second copy did not hand over"
    [ -e "$t/second-data" ] || [ -e "$t/second-config" ] && fail "the second copy touched its data or settings folder"
    eventually has_window '^980x640\+.* Kavu$' || fail "the second launch did not bring up the library window: $(windows)"
    eventually focused || fail "the second launch left the library window without focus: $(windows)"
    kill -0 $pid 2>/dev/null || fail "the first copy ended after the second launch"
    sleep 1
    grab app-library-window.png
    second_start_shows shown
    minimize_library
    second_start_shows minimized
    grab app-second-start-minimized.png

    # The File menu's settings item: without a tray it is the way to them.
    "$xwin" key "$pid" Kavu ctrl+comma || fail "cannot type into the library window"
    eventually has_window ' Ajustes$' || fail "Ctrl+, did not open the settings: $(windows)"
    grab app-settings-window.png
    "$xwin" close "$pid" Ajustes || fail "cannot close the settings window"
    eventually no_window_titled ' Ajustes$' || fail "the settings window stayed open: $(windows)"

    "$xwin" key "$pid" Kavu ctrl+q || fail "cannot type into the library window"
    eventually no_window || fail "Ctrl+Q left windows on screen: $(windows)"
    sleep 1
    kill -0 $pid 2>/dev/null || fail "the application's own quit ended the process"
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:"$service" | grep -q 'boolean true' \
        || fail "the tray item left the bus after the application's own quit"
    second_start_shows hidden
elif [ "$mode" = xembed ]; then
    eventually docked || fail "the tray item never docked in the XEmbed tray: $(windows)"
    grep -q "no system tray host" "$t/first.log" && fail "the XEmbed tray was not seen"
    no_window || fail "a window opened at start: $(windows)"
    grab app-xembed-tray.png
    second_start_shows "not yet made"
    minimize_library
    second_start_shows minimized
    press_until ctrl+q no_window || fail "Ctrl+Q left windows on screen while the tray docks the item: $(windows)"
    sleep 1
    kill -0 $pid 2>/dev/null || fail "the application's own quit ended the process while the tray docks the item"
    second_start_shows hidden
    press_until ctrl+q no_window || fail "Ctrl+Q left windows on screen while the tray docks the item: $(windows)"
    sleep 1
    kill -0 $pid 2>/dev/null || fail "the application's own quit ended the process while the tray docks the item"

    # The tray goes away, and the item with it: the library window comes
    # back by itself.
    stop_tray
    eventually has_library || fail "the library window did not come back when the XEmbed tray went away: $(windows)"
    grep -q "tray host went away" "$t/first.log" || fail "the log does not say why the library came back"
    grab app-xembed-tray-gone.png

    # A tray comes back: the item docks in it and the quit command hides again.
    start_tray
    eventually docked || fail "the item did not dock in the tray that came back: $(windows)"
    eventually grep -q "tray host is back" "$t/first.log" || fail "the tray that came back was not seen"
    grab app-xembed-tray-back.png
    press_until ctrl+q no_window || fail "Ctrl+Q left windows on screen once the tray came back: $(windows)"
    sleep 1
    kill -0 $pid 2>/dev/null || fail "the application's own quit ended the process once the tray came back"

    # Gone once more while the library is minimized: it comes back on
    # screen, windowed again, and the quit command quits.
    second_start_shows hidden
    minimize_library
    stop_tray
    eventually has_library || fail "the minimized library window did not come back when the tray went away again: $(windows)"
    press_until ctrl+q ended
    ends_cleanly "Ctrl+Q after the XEmbed tray went away"
elif [ "$mode" = hostless ]; then
    # A watcher with no panel behind it shows nothing: Kavu is windowed.
    eventually has_library || fail "the library window did not open beside a watcher without a host: $(windows)"
    grep -q "no system tray host" "$t/first.log" || fail "the log does not say why the library opened"
    grab app-hostless-watcher.png
    # A panel starts: Kavu's item is shown, and the quit command hides.
    panel_host true
    eventually grep -q "tray host is back" "$t/first.log" || fail "the host that registered was not seen"
    press_until ctrl+q no_window || fail "Ctrl+Q left windows on screen once a host showed the item: $(windows)"
    sleep 1
    kill -0 $pid 2>/dev/null || fail "the application's own quit ended the process while a host shows the item"
    # The panel crashes; its watcher lives on.
    panel_host false
    eventually has_library || fail "the library window did not come back when the host left its watcher: $(windows)"
    grep -q "tray host went away" "$t/first.log" || fail "the log does not say why the library came back"
    press_until ctrl+q ended
    ends_cleanly "Ctrl+Q after the host left its watcher"
elif [ "$mode" = portal ]; then
    # No tray host: the library window opens at start.
    eventually has_window '^980x640\+.* Kavu$' || fail "the library window did not open: $(windows)"
    "$xwin" key "$pid" Kavu ctrl+o || fail "cannot type into the library window"
    eventually grep -q '^open ' "$t/portal.log" || fail "Ctrl+O did not ask the desktop's portal for files"
    asked=$(grep '^open ' "$t/portal.log" | head -1)
    echo "$asked"
    case "$asked" in
        "open Elige grabaciones de reuniones: Kavu las transcribe y resume como una llamada.|multiple=1|directory=0|Grabaciones"*"*.wav"*) ;;
        *) fail "the portal was asked for something else: $asked" ;;
    esac
    allow_calendar
    eventually grep -q '^open Elige la carpeta' "$t/portal.log" || fail "the banner's Permitir did not ask the portal for the calendar folder"
    asked=$(grep '^open Elige la carpeta' "$t/portal.log" | head -1)
    echo "$asked"
    case "$asked" in
        "open Elige la carpeta de tus calendarios|multiple=0|directory=1|"*) ;;
        *) fail "the portal was asked for something else: $asked" ;;
    esac
else
    # A first start: the onboarding comes alone, nothing over or behind it.
    eventually has_window ' Bienvenida a Kavu$' || fail "the onboarding did not open at the first start: $(windows)"
    sleep 2
    kill -0 $pid 2>/dev/null || fail "the first copy ended on its own"
    grep -q "no system tray host" "$t/first.log" || fail "without a tray host the log does not say why the library opens"
    has_window '^980x640' && fail "the library window opened beside the onboarding: $(windows)"
    grab app-start-onboarding.png
    # Closed, the onboarding leaves the library window so Kavu stays reachable.
    "$xwin" close "$pid" "Bienvenida a Kavu" || fail "cannot close the onboarding window"
    eventually has_window '^980x640\+.* Kavu$' || fail "closing the onboarding did not bring up the library window: $(windows)"
    has_window ' Bienvenida a Kavu$' && fail "the onboarding window stayed open: $(windows)"
    grab app-start.png
    timeout 60 "$app" > "$t/second.log" 2>&1
    status=$?
    [ $status = 0 ] || fail "the second copy ended with $status"
    grep -q "handed over and leaving" "$t/second.log" || fail "the second copy did not hand over"
    kill -0 $pid 2>/dev/null || fail "the first copy ended after the second launch"
    # No desktop portal: the calendar folder is chosen in Qt's own dialog.
    allow_calendar
    eventually has_window ' Elige la carpeta de tus calendarios$' || fail "the banner's Permitir showed no folder chooser: $(windows)"
    grab app-folder-chooser.png
    "$xwin" close "$pid" "Elige la carpeta de tus calendarios" || fail "cannot close the folder chooser"
    eventually no_window_titled ' Elige la carpeta de tus calendarios$' || fail "the folder chooser stayed open: $(windows)"
    # A windowed application: the quit command quits.
    press_until ctrl+q ended
    ends_cleanly "Ctrl+Q without a tray host"
fi

if [ -n "$pid" ]; then
    kill -TERM $pid
    ends_cleanly "SIGTERM"
fi

if [ "$mode" = tray ]; then
    # Relaunched after a change of language while the library window was
    # open: it comes back, where a plain start opens nothing.
    "$app" --reopen=library > "$t/reopened.log" 2>&1 &
    pid=$!
    eventually has_window '^980x640\+.* Kavu$' || { cat "$t/reopened.log"; fail "the relaunch did not bring back the library window: $(windows)"; }
    press_until ctrl+q no_window || fail "Ctrl+Q left windows on screen after the relaunch: $(windows)"
    # Only the settings on screen: the library closed, as a tray allows.
    second_start_shows hidden
    "$xwin" key "$pid" Kavu ctrl+comma || fail "cannot type into the library window"
    eventually has_window ' Ajustes$' || fail "Ctrl+, did not open the settings: $(windows)"
    "$xwin" close "$pid" Kavu || fail "cannot close the library window"
    eventually no_window_titled ' Kavu$' || fail "the library window did not close while a tray hosts the item: $(windows)"
    has_window ' Ajustes$' || fail "closing the library closed the settings too: $(windows)"
    # The panel goes away, and the tray item with it: the library window
    # comes back beside the settings, and from then on the quit command
    # quits.
    kill "$hostpid" && wait "$hostpid" 2>/dev/null
    hostpid=
    eventually has_window '^980x640\+.* Kavu$' || { cat "$t/reopened.log"; fail "the library window did not come back when the tray host went away: $(windows)"; }
    grep -q "tray host went away" "$t/reopened.log" || { cat "$t/reopened.log"; fail "the log does not say why the library came back"; }
    grab app-tray-host-gone.png
    # Closing the settings leaves the library, Kavu's home without a tray.
    "$xwin" close "$pid" Ajustes || fail "cannot close the settings window"
    eventually no_window_titled ' Ajustes$' || fail "the settings window stayed open: $(windows)"
    sleep 1
    has_library || fail "the library left the screen with the settings: $(windows)"
    second_start_shows "shown, without a tray"
    press_until ctrl+q ended
    ends_cleanly "Ctrl+Q after the tray host went away"
fi
if grep -E "qrc:/|ReferenceError|TypeError" "$t/first.log"; then fail "QML reported problems"; fi
echo "PASS"

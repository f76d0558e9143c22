#!/bin/bash
# Runs the keyboard walk of the onboarding on a private X server and session
# bus, over empty XDG folders; the transcription model's files are in place
# so nothing is downloaded, and no sound server answers.
set -u
walk=$1
shots=$2
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/run" && chmod 700 "$t/run"
export HOME=$t XDG_DATA_HOME=$t/data XDG_CONFIG_HOME=$t/config XDG_CACHE_HOME=$t/cache XDG_RUNTIME_DIR=$t/run
export PULSE_SERVER=unix:$t/no-sound-server KAVU_ROOT=1
unset XDG_CURRENT_DESKTOP
export QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_DATA_HOME/Kavu/models"
echo model > "$XDG_DATA_HOME/Kavu/models/ggml-large-v3-turbo-q5_0.bin"
echo model > "$XDG_DATA_HOME/Kavu/models/ggml-silero-v5.1.2.bin"
"$walk" "$shots"

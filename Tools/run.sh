#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and the console host, then lets the host load the built
# module, play a short MIDI phrase on a sample and write the result to out/phrase.wav, and open the
# plug-in's window on a virtual display and take its picture, out/editor.png.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

tovrel_install
tovrel_configure
tovrel_build --target Tovrel_VST3 tovrel-host

host="$TOVREL_BUILD/Tools/TovrelHost/tovrel-host"
mkdir -p "$TOVREL_ROOT/out"
"$host" tone --out "$TOVREL_ROOT/out/sample.wav"
"$host" info > "$TOVREL_ROOT/out/info.txt"
"$host" render --sample "$TOVREL_ROOT/out/sample.wav" --out "$TOVREL_ROOT/out/phrase.wav" "$@"
# The window needs an X display: a virtual one, so that nothing appears on a screen.
xvfb-run -a -s "-screen 0 1920x1080x24" "$host" window --sample "$TOVREL_ROOT/out/sample.wav" \
    --out "$TOVREL_ROOT/out/editor.png"

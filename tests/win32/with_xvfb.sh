#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (the dialogs need a window system);
# exits 77 (skipped) when there is none to be had.
#   with_xvfb.sh COMMAND...
if ! command -v xvfb-run >/dev/null; then
    echo "SKIPPED: xvfb-run is not installed"
    exit 77
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$@"

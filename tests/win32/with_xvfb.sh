#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (the dialogs need a window system);
# exits 77 (skipped) when there is none to be had.
#   with_xvfb.sh COMMAND...
# Wine keeps one display per prefix, fixed when its server starts; the other Windows tests
# share a prefix whose server has none (their dialogs cannot open, as on a till without a
# desktop session). So the dialogs get a prefix of their own, whose server ends with the
# command: left running it would hold the caller's output open.
if ! command -v xvfb-run >/dev/null; then
    echo "SKIPPED: xvfb-run is not installed"
    exit 77
fi
if [ -n "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="$WINEPREFIX-dialogs"
fi
xvfb-run -a -s "-screen 0 1024x768x24" "$@"
status=$?
if command -v wineserver >/dev/null; then
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
fi
exit "$status"

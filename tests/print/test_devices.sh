#!/usr/bin/env bash
# Devices for the print tests, in one folder: a pseudo-terminal whose every byte lands in
# serial.bin (the serial receipt printer), and prn.bin (the printer port). Under Wine the
# prefix's COM5 and COM12 (a port that Windows opens only by its device path) and PRN/LPT1
# point at them.
#   test_devices.sh start DIR | stop DIR
set -u
action=$1
dir=$2

stop() {
    if [ -f "$dir/pids" ]; then
        while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$dir/pids"
        rm -f "$dir/pids"
    fi
    if [ -n "${WINEPREFIX:-}" ]; then
        rm -f "$WINEPREFIX/dosdevices/com5" "$WINEPREFIX/dosdevices/com12" \
            "$WINEPREFIX/dosdevices/prn" \
            "$WINEPREFIX/dosdevices/lpt1"
    fi
}

case "$action" in
start)
    stop
    mkdir -p "$dir"
    rm -f "$dir/com5" "$dir/serial.bin" "$dir/unavailable"
    : >"$dir/prn.bin"
    : >"$dir/serial.bin"
    if ! command -v socat >/dev/null; then
        echo "socat is not installed" >"$dir/unavailable"
        cat "$dir/unavailable"
        exit 0
    fi
    # Appending, so that a test may empty the file between cases.
    # Detached from our output: ctest waits until every holder of its pipe has gone.
    setsid socat -u "PTY,link=$dir/com5,rawer" "OPEN:$dir/serial.bin,append" \
        </dev/null >/dev/null 2>&1 &
    echo $! >>"$dir/pids"
    for _ in $(seq 1 50); do
        [ -e "$dir/com5" ] && break
        sleep 0.1
    done
    if [ ! -e "$dir/com5" ]; then
        echo "socat made no pseudo-terminal" >"$dir/unavailable"
        cat "$dir/unavailable"
        stop
        exit 0
    fi
    # The printer opens and closes the terminal for every copy; holding its other side
    # open keeps socat from taking the first close for the end. The holder opens it as the
    # leader of a session of its own, so the terminal becomes the holder's controlling
    # terminal and no other session leader (wineserver is one) can take it and be hung
    # up when socat ends.
    # (TIOCSCTTY is 0x540E on Linux; perl is part of every Debian system.)
    setsid perl -e 'open(my $t, "+<", $ARGV[0]) or die "$ARGV[0]: $!";
        ioctl($t, 0x540E, 0) or die "TIOCSCTTY: $!"; sleep 86400' "$dir/com5" \
        </dev/null >/dev/null 2>&1 &
    echo $! >>"$dir/pids"
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX/dosdevices" ]; then
        ln -sfn "$dir/com5" "$WINEPREFIX/dosdevices/com5"
        ln -sfn "$dir/com5" "$WINEPREFIX/dosdevices/com12"
        ln -sfn "$dir/prn.bin" "$WINEPREFIX/dosdevices/prn"
        ln -sfn "$dir/prn.bin" "$WINEPREFIX/dosdevices/lpt1"
    fi
    echo "print devices ready in $dir"
    ;;
stop)
    stop
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# A private CUPS scheduler for the printing tests, with one raw queue as its default and two
# PostScript queues that describe printers of 203 and 600 dpi (for Wine's printer driver,
# which takes the resolution and the paper from the queue's PPD).
#
#   cups_queue.sh start DIR   start it; prints the client environment as KEY=VALUE lines
#   cups_queue.sh start-unopenable DIR
#                             the same, but the default cannot be opened: the scheduler
#                             names it (CUPS-Get-Default) yet refuses to describe it
#                             (Get-Printer-Attributes), so cupsCopyDestInfo fails
#   cups_queue.sh start-refusing DIR
#                             the same, but the scheduler takes a job and refuses its
#                             document as it starts (cupsStartDocument fails): the default
#                             is a class, whose jobs are created at /classes/NAME, while
#                             libcups sends a document to /printers/NAME, which is closed
#   cups_queue.sh start-unfinished DIR
#                             the same, but the scheduler refuses the document once it has
#                             it all (Send-Document is closed: cupsFinishDocument fails)
#   cups_queue.sh jobs DIR    print the text of every job that arrived, oldest first
#   cups_queue.sh last-document DIR
#                             print the path of the newest document that arrived
#   cups_queue.sh open-jobs DIR
#                             list the jobs that are still open (neither done nor cancelled)
#   cups_queue.sh stop DIR    stop it; nothing of it is left running
#
# Everything (configuration, spool, logs, socket) lives under DIR, so it neither needs nor
# touches a system cupsd. `start` exits 77 when no scheduler can run here, so a test can
# report itself skipped.
#
# The queue is raw and its device is /dev/null: a raw queue runs no filter, and without a
# filter cupsd never writes a file: device at all (and it would truncate one file per
# job anyway). What arrived is read back from the spooled documents instead, which
# PreserveJobFiles keeps, one file per job, byte for byte as the client sent them.
set -euo pipefail

QUEUE=tavin_receipts
CLASS=tavin_desk
STARTUP_SECONDS=15

die() { echo "cups_queue.sh: $*" >&2; exit 1; }
skip() { echo "cups_queue.sh: $*" >&2; exit 77; }

[ $# -eq 2 ] || die "usage: cups_queue.sh ACTION DIR (actions: see above)"
ACTION=$1
mkdir -p "$2"
DIR=$(cd "$2" && pwd)
PIDFILE="$DIR/cupsd.pid"

# The scheduler's address: a Unix socket under DIR, unless the path does not fit in
# sun_path (108 bytes), then a free localhost port.
server_address() {
  if [ -f "$DIR/server" ]; then cat "$DIR/server"; return; fi
  local sock="$DIR/cups.sock" port
  if [ "${#sock}" -lt 100 ]; then
    echo "$sock"
  else
    for port in $(shuf -i 20000-60000 -n 20); do
      # A refused connection means nothing listens there.
      if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        echo "127.0.0.1:$port"
        return
      fi
    done
    die "no free localhost port found"
  fi
}

running_pid() {
  local pid
  [ -f "$PIDFILE" ] || return 1
  pid=$(cat "$PIDFILE")
  # Only a cupsd started on this DIR's configuration counts: the pid may have been reused.
  [ -n "$pid" ] && tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -qF "$DIR/etc/cupsd.conf" \
    && echo "$pid"
}

# lpstat -r exits 0 whether or not the scheduler answered; only its (untranslated) words tell.
answers() {
  [ "$(CUPS_SERVER=$1 LC_ALL=C lpstat -r 2>/dev/null)" = "scheduler is running" ]
}

stop() {
  local pid i
  if pid=$(running_pid); then
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$PIDFILE" "$DIR/server" "$DIR/cups.sock"
}

# A PostScript printer of the given resolution with an 80 x 100 mm page (227 x 283 points).
# Written as "NxNdpi": Wine reads "203dpi" as 20 by 3 dpi (it takes a zero followed by a
# digit for the gap between two numbers). The queue passes PostScript straight to its
# device: this machine has no CUPS filters.
write_ppd() {
  local dpi=$1
  cat <<EOF
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TAVIN$dpi.PPD"
*Manufacturer: "Tavin tests"
*Product: "(Receipt printer $dpi dpi)"
*ModelName: "Receipt printer $dpi dpi"
*ShortNickName: "Receipt printer $dpi dpi"
*NickName: "Receipt printer $dpi dpi"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*TTRasterizer: Type42
*cupsFilter: "application/postscript 0 -"
*OpenUI *Resolution/Resolution: PickOne
*DefaultResolution: ${dpi}x${dpi}dpi
*Resolution ${dpi}x${dpi}dpi: "<</HWResolution[$dpi $dpi]>>setpagedevice"
*CloseUI: *Resolution
*OpenUI *PageSize/Page Size: PickOne
*DefaultPageSize: Receipt
*PageSize Receipt/Receipt: "<</PageSize[227 283]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: Receipt
*PageRegion Receipt/Receipt: "<</PageSize[227 283]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Receipt
*ImageableArea Receipt/Receipt: "0 0 227 283"
*DefaultPaperDimension: Receipt
*PaperDimension Receipt/Receipt: "227 283"
EOF
}

start() {
  local mode=$1
  # cupsd and lpadmin live in sbin, which an ordinary user's PATH may lack.
  PATH=$PATH:/usr/sbin:/sbin
  if ! command -v cupsd >/dev/null || ! command -v lpadmin >/dev/null; then
    skip "cupsd or lpadmin not installed (packages cups-daemon, cups-client)"
  fi
  stop
  rm -rf "${DIR:?}/etc" "$DIR/spool" "$DIR/log" "$DIR/cache" "$DIR/state"
  mkdir -p "$DIR/etc/ppd" "$DIR/spool/tmp" "$DIR/log" "$DIR/cache" "$DIR/state"

  local server
  server=$(server_address)
  echo "$server" >"$DIR/server"
  cat >"$DIR/etc/cups-files.conf" <<EOF
ServerRoot $DIR/etc
RequestRoot $DIR/spool
TempDir $DIR/spool/tmp
CacheDir $DIR/cache
StateDir $DIR/state
ErrorLog $DIR/log/error_log
AccessLog $DIR/log/access_log
PageLog $DIR/log/page_log
EOF
  # A user that does not exist: every client is refused, none is asked for a password it
  # could answer. Indented by the first argument.
  nobody() { printf '%sAuthType Basic\n%sRequire user no_such_user' "$1" "$1"; }
  local limit="" location=""
  case "$mode" in
    unopenable) limit="  <Limit Get-Printer-Attributes>"$'\n'"$(nobody '    ')"$'\n  </Limit>' ;;
    unfinished) limit="  <Limit Send-Document>"$'\n'"$(nobody '    ')"$'\n  </Limit>' ;;
    refusing) location="<Location /printers>"$'\n'"$(nobody '  ')"$'\n</Location>' ;;
  esac
  # No browsing, no web pages, no authentication: the only clients are the tests.
  cat >"$DIR/etc/cupsd.conf" <<EOF
LogLevel debug
Listen $server
Browsing No
WebInterface No
DefaultAuthType None
PreserveJobFiles Yes
PreserveJobHistory Yes
MaxJobs 0
<Location />
  Order allow,deny
  Allow all
</Location>
$location
<Policy default>
$limit
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF

  # Foreground mode gives us the pid; setsid and the redirections keep it from holding
  # the caller's terminal or output pipe.
  setsid cupsd -f -c "$DIR/etc/cupsd.conf" -s "$DIR/etc/cups-files.conf" \
    </dev/null >"$DIR/log/cupsd.out" 2>&1 &
  local pid=$! i
  disown "$pid"  # no "Killed" notice from this shell if it has to be put down
  echo "$pid" >"$PIDFILE"
  for ((i = 0; i < STARTUP_SECONDS * 10; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      local why
      why=$(grep -h '^E ' "$DIR/log/error_log" 2>/dev/null | grep -v banner | tail -1 || true)
      [ -n "$why" ] || why=$(tail -1 "$DIR/log/cupsd.out" 2>/dev/null || true)
      rm -f "$PIDFILE" "$DIR/server"
      skip "cupsd exited at start: ${why:-no reason logged}"
    fi
    answers "$server" && break
    sleep 0.1
  done
  if ! answers "$server"; then
    kill -KILL "$pid" 2>/dev/null || true
    stop
    skip "cupsd did not answer within ${STARTUP_SECONDS}s"
  fi

  local default=$QUEUE dpi
  if [ "$mode" = refusing ]; then default=$CLASS; fi
  if ! admin lpadmin -p "$QUEUE" -E -v file:///dev/null; then
    stop
    die "could not create the queue: $(tail -1 "$DIR/log/lpadmin.out")"
  fi
  for dpi in 203 600; do
    write_ppd "$dpi" >"$DIR/tavin_${dpi}dpi.ppd"
    if ! admin lpadmin -p "tavin_${dpi}dpi" -E -v file:///dev/null -P "$DIR/tavin_${dpi}dpi.ppd"; then
      stop
      die "could not create the ${dpi}-dpi queue: $(tail -1 "$DIR/log/lpadmin.out")"
    fi
  done
  if [ "$default" = "$CLASS" ] && ! { admin lpadmin -p "$QUEUE" -c "$CLASS" &&
    admin cupsenable "$CLASS" && admin cupsaccept "$CLASS"; }; then
    stop
    die "could not create the class: $(tail -1 "$DIR/log/lpadmin.out")"
  fi
  if ! admin lpadmin -d "$default"; then
    stop
    die "could not make $default the default: $(tail -1 "$DIR/log/lpadmin.out")"
  fi
  echo "CUPS_SERVER=$server"
  echo "TAVIN_TEST_PRINTER=$default"
}

# An administrative command against this scheduler, its output in the log.
admin() {
  CUPS_SERVER=$(cat "$DIR/server") "$@" >>"$DIR/log/lpadmin.out" 2>&1
}

# Text of one spooled document: Wine's printer driver sends PostScript, a libcups client
# plain text (or PDF); Ghostscript's text device reads both page formats, as UTF-8.
document_text() {
  case "$(head -c 4 "$1" | tr -d '\0')" in
    %!* | %PDF) gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- "$1" ;;
    *) cat "$1" ;;
  esac
}

jobs() {
  local f
  # d00001-001, d00002-001, ...: the zero-padded names sort in arrival order.
  for f in "$DIR"/spool/d[0-9]*-[0-9]*; do
    [ -e "$f" ] || continue
    document_text "$f"
  done
}

last_document() {
  local f last=""
  for f in "$DIR"/spool/d[0-9]*-[0-9]*; do
    [ -e "$f" ] && last=$f
  done
  [ -n "$last" ] || die "no document has arrived"
  echo "$last"
}

open_jobs() {
  CUPS_SERVER=$(cat "$DIR/server") LC_ALL=C lpstat -W not-completed -o
}

case "$ACTION" in
  start) start plain ;;
  start-unopenable) start unopenable ;;
  start-refusing) start refusing ;;
  start-unfinished) start unfinished ;;
  stop) stop ;;
  jobs) jobs ;;
  last-document) last_document ;;
  open-jobs) open_jobs ;;
  *) die "unknown action: $ACTION (see the head of this script)" ;;
esac

# shellcheck shell=bash
# Wine for the Windows programs of build/win32 and build/win64, each in a prefix of this
# checkout's own: build/wineprefix (32-bit Windows) and build/wineprefix64 (64-bit Windows,
# which runs 32-bit programs too, as a 64-bit till does). WINE_BITS (32, the default, or 64)
# says which; WINE is then the loader for that build's programs. Sourced by run, which
# defines ROOT and log.
#   with_wine CMD...    CMD with Wine's server up, stopped afterwards; CMD's status
#   watch_wine CMD...   CMD in a process group of its own, stopped when the server dies

wine_env() {
  if [ "${WINE_BITS:-32}" = 64 ]; then
    export WINEPREFIX="$ROOT/build/wineprefix64" WINEARCH=win64
    # Debian's wine command takes the 32-bit loader whenever it is installed, and that
    # loader cannot make a 64-bit prefix.
    WINE=/usr/lib/wine/wine64
  else
    export WINEPREFIX="$ROOT/build/wineprefix" WINEARCH=win32
    WINE=wine
  fi
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8
}

start_wine() {
  wine_env
  # The server and every program that Wine starts take the full limit of open files that
  # the machine allows (the soft limit of 1,024 is one cause of the server's crash that
  # WINE_JOBS in run tells of).
  ulimit -Sn "$(ulimit -Hn)" 2>/dev/null || true
  if [ ! -d "$WINEPREFIX" ]; then
    log "creating the Wine prefix (first start takes a few seconds)"
    "$WINE" wineboot -i >/dev/null 2>&1 </dev/null || true
  fi
  # One persistent server for the whole run keeps each test program's start fast; end
  # whatever server wineboot or an earlier run left first, or -p refuses to start.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  wineserver -p || return
  # Start Wine's own services now, detached from our output: started by the first test
  # program instead, they would hold ctest's output pipe open and ctest would never end.
  "$WINE" wineboot >/dev/null 2>&1 </dev/null || true
}

stop_wine() {
  wine_env
  wineserver -k 2>/dev/null || true
}

# Wine is stopped however the command ends, the shell's exit included. A caller that tests
# the status runs this without errexit, so a server that does not start is said here.
with_wine() {
  start_wine || {
    echo "run: the Wine server did not start" >&2
    return 1
  }
  trap stop_wine EXIT
  local status=0
  "$@" || status=$?
  stop_wine
  trap - EXIT
  return "$status"
}

# The process id of the server of our prefix (the one whose environment names it).
wine_server_pid() {
  local pid
  for pid in $(pgrep wineserver); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}

# Alive and not a zombie: a crashed server may wait unreaped if nobody adopts it.
process_alive() {
  kill -0 "$1" 2>/dev/null && [ "$(ps -o stat= -p "$1" | cut -c1)" != Z ]
}

# A program whose server dies under it can end with status 0 having run nothing, and the
# programs then waiting for the server hang until their time-out: so when the server dies,
# the command is stopped at once and no result of it counts. Status 0: passed; 1: failed;
# 3: the server died.
watch_wine() {
  local server
  server=$(wine_server_pid) || {
    echo "run: the Wine server did not start" >&2
    return 1
  }
  setsid -w "$@" &
  local command_pid=$!
  local status=0
  while kill -0 "$command_pid" 2>/dev/null; do
    if ! process_alive "$server"; then
      kill -- -"$command_pid" 2>/dev/null || true
      wineserver -k 2>/dev/null || true
      wait "$command_pid" 2>/dev/null || true
      return 3
    fi
    sleep 1
  done
  wait "$command_pid" || status=1
  # A crash in the last second would otherwise go unseen.
  process_alive "$server" || return 3
  return "$status"
}

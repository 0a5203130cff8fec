#!/usr/bin/env bash
# The layer check against small trees, one file each: what it must let pass and what it
# must refuse.
set -u
check=$(dirname "${BASH_SOURCE[0]}")/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file in the tree | its one line | expected exit of the check
cases=(
  'entry/driver.cpp|#include "ui/progress_dialog.h"|0'
  'gateway/exchange.cpp|#include "core/log.h"|0'
  'print/print.cpp|#include "pinpad/pinpad.h"|0'
  'ui/progress_dialog.cpp|#include "core/log.h"|0'
  'ui/win32/dialog.cpp|#include <windows.h>|0'
  'ui/win32/dialog.cpp|#include "platform/win32/win32_handles.h"|0'
  'platform/posix/socket_posix.cpp|#include <unistd.h>|0'
  'platform/files.h|#if defined(_WIN32)|0'
  # ui is handed its work; it never reaches into the gateway.
  'ui/progress_dialog.cpp|#include "gateway/exchange.h"|1'
  # Arrows point down only.
  'core/log.cpp|#include "gateway/exchange.h"|1'
  'gateway/exchange.cpp|#include "print/print.h"|1'
  'pinpad/pack.cpp|#include "print/print.h"|1'
  'platform/socket.h|#include "core/log.h"|1'
  # The operating system stays in its rooms.
  'core/log.cpp|#include <windows.h>|1'
  'gateway/transport.cpp|#  include <sys/socket.h>|1'
  'ui/win32/dialog.cpp|#include "platform/posix/x.h"|1'
  'ui/posix/prompt.cpp|#include <termios.h>|1'
  'entry/driver.cpp|#include "platform/win32/module_handle.h"|1'
  'entry/driver.cpp|#ifdef _WIN32|1'
  'tools/stray.cpp|int x;|1'
)

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r path line expected <<<"$row"
  rm -rf "$work/src"
  mkdir -p "$work/src/$(dirname "$path")"
  printf '%s\n' "$line" >"$work/src/$path"
  bash "$check" "$work/src" >"$work/out" 2>&1
  got=$?
  if [ "$got" -ne "$expected" ]; then
    echo "FAIL: $path: '$line' gave $got, expected $expected"
    cat "$work/out"
    failures=$((failures + 1))
  fi
done
echo "${#cases[@]} cases, $failures failed"
[ "$failures" -eq 0 ]

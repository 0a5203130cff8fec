#!/usr/bin/env bash
# Runs the print tests that need a file system which takes no more bytes: the program gets
# a file size limit, and the signal that a write past it raises is ignored, so that the
# write is cut short or fails as on a full disk.
#   file_limit_test.sh [EMULATOR] PROGRAM
# Under Wine a server that this program starts inherits the limit: it must hold the
# prefix's registry (under 2 MB).
set -u
limit_kb=8192
trap '' XFSZ
ulimit -f "$limit_kb"
export TAVIN_FILE_SIZE_LIMIT=$((limit_kb * 1024))
exec "$@" --gtest_filter='FileSizeLimitTest.*'

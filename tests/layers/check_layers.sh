#!/usr/bin/env bash
# Checks the arrows between the layers of the source tree given (default: src/ beside this
# file's folder): which layer's headers each file includes, where the operating system's
# headers are included, and where _WIN32 is tested. Prints each violation; exits 1 if any.
set -u
src=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../src" && pwd)}

declare -A allowed=(
  [platform]=""
  [core]="platform"
  [gateway]="core platform"
  [pinpad]="core platform"
  [print]="pinpad core platform"
  [ui]="core platform"
  [entry]="ui print pinpad gateway core platform"
)
os_headers='windows\.h|winsock2?\.h|ws2tcpip\.h|unistd\.h|termios\.h|dlfcn\.h|poll\.h|pthread\.h|iconv\.h|fcntl\.h|sys/[a-z_]+\.h|arpa/[a-z_]+\.h|netinet/[a-z_]+\.h'

violations=0
report() {
  echo "$1: $2"
  violations=$((violations + 1))
}

while IFS= read -r file; do
  rel=${file#"$src"/}
  layer=${rel%%/*}
  [ -n "${allowed[$layer]+x}" ] || { report "$rel" "not in a known layer"; continue; }
  dir=$(dirname "$rel")
  # The one folder of this file that may know an operating system, if any: the platform's
  # two, and the Windows dialogs, which are Windows code of the ui layer and call Win32
  # themselves. The terminal prompts (ui/posix) reach their system through the platform.
  os_room=""
  case "$dir" in
    platform/win32* | ui/win32*) os_room=win32 ;;
    platform/posix*) os_room=posix ;;
  esac
  lineno=0
  while IFS= read -r line; do
    lineno=$((lineno + 1))
    if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z_]+)/([^\"]*)\" ]]; then
      target=${BASH_REMATCH[1]}
      rest=${BASH_REMATCH[2]}
      if [ -n "${allowed[$target]+x}" ] && [ "$target" != "$layer" ] &&
        [[ " ${allowed[$layer]} " != *" $target "* ]]; then
        report "$rel:$lineno" "$layer may not include $target/$rest ($layer -> ${allowed[$layer]:-nothing})"
      fi
      if [ "$target" = platform ] && [[ $rest =~ ^(win32|posix)/ ]] &&
        [ "${BASH_REMATCH[1]}" != "$os_room" ]; then
        report "$rel:$lineno" "platform/$rest belongs to the ${BASH_REMATCH[1]} rooms only"
      fi
    elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<($os_headers)\> ]]; then
      [ -n "$os_room" ] || report "$rel:$lineno" "<${BASH_REMATCH[1]}> outside the platform layer"
    fi
    if [[ $line =~ (^|[^A-Za-z0-9_])_WIN32([^A-Za-z0-9_]|$) ]] && [ "$layer" != platform ]; then
      report "$rel:$lineno" "_WIN32 tested outside the platform layer"
    fi
  done <"$file"
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)

if [ "$violations" -ne 0 ]; then
  echo "layers: $violations violation(s)"
  exit 1
fi
echo "layers: ok"

#!/usr/bin/env bash
# Checks, from the symbol tables of the layers' static libraries in the folder given
# (libtavin_<layer>.a), that no layer's library uses a variable that another layer's library
# defines: a layer gets what it needs of a call as arguments, and what must stay
# process-wide belongs to the layer that uses it. A variable is a global object of .data or
# .bss (thread-local ones too); constants (.rodata, .data.rel.ro) and functions are not.
# Prints each use of another layer's variable; exits 1 if any is not on the list below,
# and also if one on the list is no longer there (the list only shrinks).
#
# usage: check_layer_variables.sh LIBRARY_FOLDER
set -u
libraries=${1:?usage: check_layer_variables.sh LIBRARY_FOLDER}
layers=(platform core gateway pinpad print ui entry)

# What the call's entry still takes from core's process-wide variables, to go as the call's
# context takes their place: "<user layer> <variable>".
still_shared=(
  "entry TransQr"
  "entry PrintList"
  "entry g_Settings"
  "entry g_iDelTransFlag"
  "entry g_szModulePath"
)

declare -A owner
for layer in "${layers[@]}"; do
  archive="$libraries/libtavin_$layer.a"
  [ -f "$archive" ] || { echo "no library $archive" >&2; exit 2; }
  # "<address> g     O .bss <size> <name>": global objects of the writable sections.
  while read -r name; do
    owner[$name]=$layer
  done < <(objdump -t "$archive" |
             awk '$2 == "g" && $3 == "O" && $4 ~ /^\.(data|bss|tdata|tbss)(\.|$)/ &&
                  $4 !~ /^\.data\.rel\.ro/ {print $NF}' |
             grep -v '^__odr_asan\.' | sort -u)
done

failures=0
declare -A seen
for layer in "${layers[@]}"; do
  while read -r name; do
    [ -n "$name" ] || continue
    from=${owner[$name]:-}
    [ -n "$from" ] && [ "$from" != "$layer" ] || continue
    seen["$layer $name"]=1
    if printf '%s\n' "${still_shared[@]}" | grep -qxF "$layer $name"; then
      echo "still shared: $layer uses $from's $name"
    else
      echo "$layer uses $from's variable $name"
      failures=$((failures + 1))
    fi
  done < <(nm -u "$libraries/libtavin_$layer.a" | awk '{print $NF}' | sort -u)
done
for entry in "${still_shared[@]}"; do
  if [ -z "${seen[$entry]+x}" ]; then
    echo "no longer shared: $entry (take it off the list in $0)"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "layer variables: no use of another layer's variable but the listed"
[ "$failures" -eq 0 ]

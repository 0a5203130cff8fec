#!/usr/bin/env bash
# Checks, from the symbol tables of the layers' static libraries in the folder given
# (libtavin_<layer>.a), that no layer's library uses a variable that another layer's library
# defines: a layer gets what it needs of a call as arguments, and what must stay
# process-wide belongs to the layer that uses it. A variable is a global object of .data or
# .bss (thread-local ones too); constants (.rodata, .data.rel.ro) and functions are not.
# Prints each use of another layer's variable; exits 1 if there is any.
#
# usage: check_layer_variables.sh LIBRARY_FOLDER
set -u
libraries=${1:?usage: check_layer_variables.sh LIBRARY_FOLDER}
layers=(platform core gateway pinpad print ui entry)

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
for layer in "${layers[@]}"; do
  while read -r name; do
    [ -n "$name" ] || continue
    from=${owner[$name]:-}
    [ -n "$from" ] && [ "$from" != "$layer" ] || continue
    echo "$layer uses $from's variable $name"
    failures=$((failures + 1))
  done < <(nm -u "$libraries/libtavin_$layer.a" | awk '{print $NF}' | sort -u)
done
[ "$failures" -eq 0 ] && echo "layer variables: no layer's library uses another layer's variable"
[ "$failures" -eq 0 ]

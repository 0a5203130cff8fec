#!/usr/bin/env bash
# Every key that the settings reader reads must appear in the shipped sample, in its own
# section, set ("KEY=") or shown commented out (";KEY="); and the sample must name no key
# that the reader does not know. The keys are the rows of the reader's table.
#   check_sample_keys.sh SETTINGS_TABLE_CPP SAMPLE_INI
set -euo pipefail

settings=$1 sample=$2

# Section constants of the table: constexpr char kMisInfo[] = "MISINFO";
declare -A section_of
while read -r name value; do
  section_of[$name]=$value
done < <(sed -n 's/^constexpr char \(k[A-Za-z]*\)\[\] = "\([^"]*\)";$/\1 \2/p' "$settings")
[ "${#section_of[@]}" -gt 0 ] || { echo "no section constants found in $settings" >&2; exit 1; }

# Rows: Text(kMisInfo, "COUNTER_NO", ...), Number(kWaInfo, "MISMODE", ...), Address(...),
# Digest(...), ClientCertificate(...).
read_keys=$(grep -o '\b\(Text\|Number\|Address\|Digest\|ClientCertificate\)(k[A-Za-z]*, "[A-Za-z_][A-Za-z0-9_]*"' "$settings" |
  sed 's/.*(\(k[A-Za-z]*\), "\([A-Za-z_][A-Za-z0-9_]*\)"/\1 \2/' |
  while read -r constant key; do
    section=${section_of[$constant]:-}
    [ -n "$section" ] || { echo "unknown section constant $constant" >&2; exit 1; }
    printf '%s|%s\n' "$section" "$key"
  done | sort -u)
[ -n "$read_keys" ] || { echo "no key reads found in $settings" >&2; exit 1; }

# The sample's keys with their sections; a ';KEY=' line counts as the key shown, and so
# does a ';[SECTION]' line. [PosixDevices] names device files by port name: its keys are
# the user's own, read by the serial and printer port lookup, not by the settings reader.
sample_keys=$(tr -d '\r' <"$sample" | awk '
  /^;?\[.*\]$/ { section = $0; sub(/^;?\[/, "", section); sub(/\]$/, "", section); next }
  section == "PosixDevices" { next }
  /^;?[A-Za-z_][A-Za-z0-9_]*=/ { line = $0; sub(/^;/, "", line); sub(/=.*/, "", line);
                                 print section "|" line }' | sort -u)

status=0
missing=$(comm -23 <(printf '%s\n' "$read_keys") <(printf '%s\n' "$sample_keys"))
unknown=$(comm -13 <(printf '%s\n' "$read_keys") <(printf '%s\n' "$sample_keys"))
if [ -n "$missing" ]; then
  echo "keys the library reads that the sample lacks (section|key):" >&2
  printf '  %s\n' $missing >&2
  status=1
fi
if [ -n "$unknown" ]; then
  echo "keys in the sample that the library does not read where they stand (section|key):" >&2
  printf '  %s\n' $unknown >&2
  status=1
fi
count=$(printf '%s\n' "$read_keys" | wc -l)
[ "$status" -eq 0 ] && echo "the sample holds all $count keys of the reader, each in its section"
exit "$status"

#!/usr/bin/env bash
# Every Chinese text that the integrator's documents quote in double quotes is a text the
# library writes: each one, as GBK, stands in the library's file. A text renamed in the code
# but not in the documents (or the other way round) fails here.
#   check_doc_texts.sh LIBRARY DOCUMENT...
# The gateway's own texts are quoted otherwise (README: in backticks), as the library does
# not write them.
set -u
library=$1
shift

checked=0
missing=0
for document in "$@"; do
  # One quoted text a line: "..." on one line, holding at least one byte above 0x7F.
  while IFS= read -r text; do
    checked=$((checked + 1))
    gbk=$(printf '%s' "$text" | iconv -f UTF-8 -t GBK 2>/dev/null) || {
      echo "FAIL $(basename "$document"): \"$text\" has a character GBK cannot write"
      missing=$((missing + 1))
      continue
    }
    if ! LC_ALL=C grep -qaF -- "$gbk" "$library"; then
      echo "FAIL $(basename "$document"): \"$text\" is not a text of the library"
      missing=$((missing + 1))
    fi
  done < <(grep -o '"[^"]*"' "$document" | tr -d '"' | LC_ALL=C grep -a '[^ -~]' | sort -u)
done

# A document without a single such text means the extraction is broken, not that all is well.
if [ "$checked" -eq 0 ]; then
  echo "FAIL no quoted Chinese text found in: $*"
  exit 1
fi
echo "document texts: $checked quoted Chinese texts, $missing not written by the library"
[ "$missing" -eq 0 ]

#!/usr/bin/env bash
# The default printer through a real print queue: a private scheduler with one default
# queue, the print tests run against it (natively through CUPS, under Wine through GDI),
# and the text that arrived is read back.
#   default_printer_test.sh [EMULATOR] TEST_PROGRAM
# Exits 77 (skipped) when no scheduler can run here.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=$(mktemp -d /tmp/tavin-cups.XXXXXX)
queue() { bash "$here/cups_queue.sh" "$@"; }
cleanup() {
    queue stop "$dir" >/dev/null 2>&1
    rm -rf "$dir"
}
trap cleanup EXIT
unset LPDEST PRINTER

run_scenario() {
    TAVIN_PRINTER_SCENARIO=$1 "${program[@]}" --gtest_filter='DefaultPrinterTest.*' \
        --gtest_brief=1 || { echo "FAILED: scenario $1"; exit 1; }
}

fail() {
    echo "FAILED: $*"
    exit 1
}

# Starts the scheduler (as `queue start` or `start-unopenable`) and takes its environment.
start() {
    local out status
    out=$(queue "$1" "$dir")
    status=$?
    if [ "$status" -eq 77 ]; then
        echo "SKIPPED: no print scheduler can run here"
        exit 77
    fi
    [ "$status" -eq 0 ] || { echo "FAILED: the print scheduler did not start"; exit 1; }
    while IFS= read -r line; do export "${line?}"; done <<<"$out"
}

expect_printed() {
    local text=$1 wanted
    shift
    for wanted in "$@"; do
        if ! grep -qF -- "$wanted" <<<"$text"; then
            echo "FAILED: \"$wanted\" did not reach the printer; it got:"
            echo "$text"
            exit 1
        fi
    done
}

# The print file of the resolution scenario, 70 numbered lines, printed on printers of 203
# and 600 dpi with the same 80 x 100 mm paper. A page takes 31 lines: the printable height
# less the first line's offset, over the line pitch, (797 - 10) / 25 at 203 dpi and
# (2358 - 30) / 74 at 600. So three pages, each with its own lines in order; no character
# the font lacks (a line end drawn as a glyph: Ghostscript reads it back as a NUL); and the
# text on each page the same size on paper at both resolutions.
check_resolutions() {
    local dpi document pages page first last wanted got
    local -A boxes
    for dpi in 203 600; do
        TAVIN_PRINTER_QUEUE=tavin_${dpi}dpi TAVIN_PRINTER_DPI=$dpi run_scenario resolution
        document=$(queue last-document "$dir") || fail "nothing reached the ${dpi}-dpi printer"
        pages=$dir/pages-$dpi
        mkdir -p "$pages"
        gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile="$pages/%d.txt" "$document" ||
            fail "Ghostscript could not read the ${dpi}-dpi document"
        got=$(find "$pages" -name '*.txt' | wc -l)
        [ "$got" -eq 3 ] || fail "$got page(s) at $dpi dpi, not 3"
        for page in 1 2 3; do
            first=$((31 * (page - 1) + 1))
            last=$((page == 3 ? 70 : 31 * page))
            wanted=$(seq -f 'LINE %02g' "$first" "$last")
            got=$(grep -ao 'LINE [0-9][0-9]' "$pages/$page.txt")
            [ "$got" = "$wanted" ] ||
                fail "page $page at $dpi dpi does not hold lines $first to $last:"$'\n'"$got"
            [ "$(tr -cd '\000' <"$pages/$page.txt" | wc -c)" -eq 0 ] ||
                fail "page $page at $dpi dpi has characters the font lacks (line ends drawn)"
        done
        # One bounding box of the marks on each page, in points.
        boxes[$dpi]=$(gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox "$document" 2>&1 |
            awk '/^%%HiResBoundingBox:/ { print $4 - $2, $5 - $3 }')
    done
    # Within 3%: the sizes are rounded to whole dots, which at 203 dpi are 0.35 mm.
    paste <(echo "${boxes[203]}") <(echo "${boxes[600]}") | awk '
        function off(a, b) { return (a > b ? a - b : b - a) / a }
        off($1, $3) > 0.03 || off($2, $4) > 0.03 {
            bad = bad sprintf("\n  page %d: %.1f x %.1f points at 203 dpi, %.1f x %.1f at 600",
                              NR, $1, $2, $3, $4)
        }
        END {
            if (bad != "") {
                print "FAILED: the text is not the same size at both resolutions:" bad
                exit 1
            }
        }' || exit 1
    echo "resolutions: 3 pages of 31 lines at 203 and 600 dpi; width x height of the text" \
        "on each page, in points: $(tr '\n' ',' <<<"${boxes[203]}") and" \
        "$(tr '\n' ',' <<<"${boxes[600]}")"
}

program=("$@")
windows=0
case "${program[-1]}" in *.exe) windows=1 ;; esac

start start
run_scenario print
printed=$(queue jobs "$dir")
expect_printed "$printed" "QMXBANK" "ORDERONTHEDEFAULTPRINTER" "商户编号:   898310048990001" \
    "RMB 12.50"

run_scenario append
printed=$(queue jobs "$dir")
expect_printed "$printed" "APPENDEDORDER"
if [ "$(grep -c "EARLIERORDER" <<<"$printed")" -ne 0 ]; then
    echo "FAILED: the appended print file's earlier receipt was printed again"
    exit 1
fi

if [ "$windows" = 1 ]; then check_resolutions; fi

queue stop "$dir" >/dev/null
start start-unopenable
run_scenario unopenable

# A job whose document the scheduler refuses is cancelled, not left open. Natively only:
# on Windows the system's spooler owns the job once the document has ended.
if [ "$windows" = 0 ]; then
    for variant in refusing unfinished; do
        queue stop "$dir" >/dev/null
        start "start-$variant"
        run_scenario "$variant"
        open=$(queue open-jobs "$dir")
        [ -z "$open" ] || fail "a job whose document was refused is still open ($variant): $open"
    done
fi

# No scheduler at all behind the same address.
queue stop "$dir" >/dev/null
run_scenario none
echo "default printer: every scenario passed"

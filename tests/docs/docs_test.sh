#!/bin/sh
# The README and the manual page tell the same failure codes: every code of
# the README's Linux table stands in the manual page's Linux table, and every
# code of its Windows table in the manual page's Windows table. And both state
# the behaviour at the edges that users trip over, in the same words.
#   docs_test.sh SOURCE-DIR
set -eu
readme="$1/README.md"
manual="$1/docs/triplet.1"

# The first column of the README's rows "| 101 | ..." between two headings.
readme_codes() {
  sed -n "/^$1/,/^$2/s/^| \([^|]*[0-9][^|]*\) |.*/\1/p" "$readme" | sed 's/ *$//; s/−/-/g'
}

# The first column of the rows "101;..." of the manual page's table whose
# heading row names the column `$1`.
manual_codes() {
  awk -v heading="$1" '
    /^\.TS/ { table = 1; wanted = 0; next }
    /^\.TE/ { table = 0; next }
    table && index($0, heading) { wanted = 1; next }
    table && wanted && /;/ { split($0, cells, ";"); gsub(/\\-/, "-", cells[1]); print cells[1] }
  ' "$manual"
}

status=0
compare() {  # compare WHAT README-CODES MANUAL-CODES
  count=0
  for code in $(printf '%s\n' "$2" | tr ' ' '_'); do
    count=$((count + 1))
    if ! printf '%s\n' "$3" | tr ' ' '_' | grep -qxF "$code"; then
      echo "the manual page's $1 table lacks the README's code: $code" | tr '_' ' '
      status=1
    fi
  done
  [ "$count" -gt 0 ] || { echo "no codes read from the README's $1 table"; status=1; }
}

compare Linux "$(readme_codes '### Failure codes' '### On Windows')" "$(manual_codes 'Linux errors')"
compare Windows "$(readme_codes '### On Windows' '## ')" "$(manual_codes 'Win32 errors')"
# Each text as one line, white space folded and the manual page's escapes and
# font changes dropped.
flat() { sed 's/\\f[BIRP]//g; s/\\-/-/g; s/\\(dq/"/g; s/^\.[A-Z]* //' "$1" | tr -s ' \n' '  '; }
readme_text=$(flat "$readme")
manual_text=$(flat "$manual")
for fact in \
  "header bytes 128 to 254 and nothing else" \
  "the run still ends with 255 and no report" \
  "that file is emptied first, and then holds only the code file" \
  "the report goes to standard error instead, and the source keeps every byte" \
  "A loop device and the file behind it are one file too" \
  "an overlay mount's merged view and the folder beneath it have different device numbers" \
  "reading the closed standard input fails with 6 at 0000:0003" \
  "it is a failure, 162, at the step that made the call"; do
  for text in README "manual page"; do
    case $text in README) body=$readme_text ;; *) body=$manual_text ;; esac
    case $body in
      *"$fact"*) ;;
      *) echo "the $text does not say: $fact"; status=1 ;;
    esac
  done
done

# The companions' pages and the README tell their edges in the same words.
for page in triplet-lint triplet-dump; do
  page_text=$(flat "$1/docs/$page.1")
  for fact in \
    "Enter ends a line and the first Ctrl-D that brings nothing ends the text, within a line too" \
    "The first write that fails ends the tool at once with 2, whatever is left of its input" \
    "a failed allocation or a stack that runs out ends the tool with 2 and one message, never with a signal"; do
    for body in "$readme_text" "$page_text"; do
      case $body in
        *"$fact"*) ;;
        *) echo "the README or $page.1 does not say: $fact"; status=1 ;;
      esac
    done
  done
done

# Every manual page names the version the header gives, the one place it is written.
version=$(awk '/^#define TRIPLET_VERSION_(MAJOR|MINOR|PATCH) / { v = v (v == "" ? "" : ".") $3 } END { print v }' \
  "$1/include/triplet/triplet.h")
for page in triplet triplet-dump triplet-lint triplet-lsp; do
  grep -q "^\.TH .* \"triplet $version\" " "$1/docs/$page.1" || { echo "$page.1 does not name version $version"; status=1; }
done

[ "$status" -eq 0 ] && echo "the README's failure codes all stand in the manual page, and both tell the same edges"
exit "$status"

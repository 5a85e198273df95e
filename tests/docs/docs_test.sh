#!/bin/sh
# The documents and the manual pages say the same: every failure code of
# docs/behaviour.md's Linux table stands in the manual page's Linux table,
# and every code of its Windows table in the manual page's Windows table;
# both state the behaviour at the edges that users trip over in the same
# words, as docs/companions.md and the companions' pages do; and the manual
# pages and the Debian changelog name the version the header gives; and the
# README's install line brings what configure asks for.
#   docs_test.sh SOURCE-DIR
set -eu
behaviour="$1/docs/behaviour.md"
manual="$1/docs/triplet.1"

# The first column of the rows "| 101 | ..." between two headings.
readme_codes() {
  sed -n "/^$1/,/^$2/s/^| \([^|]*[0-9][^|]*\) |.*/\1/p" "$behaviour" | sed 's/ *$//; s/−/-/g'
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
      echo "the manual page's $1 table lacks docs/behaviour.md's code: $code" | tr '_' ' '
      status=1
    fi
  done
  [ "$count" -gt 0 ] || { echo "no codes read from docs/behaviour.md's $1 table"; status=1; }
}

compare Linux "$(readme_codes '### Failure codes' '### On Windows')" "$(manual_codes 'Linux errors')"
compare Windows "$(readme_codes '### On Windows' '## Portability')" "$(manual_codes 'Win32 errors')"
# Each text as one line, white space folded and the manual page's escapes and
# font changes dropped.
flat() { sed 's/\\f[BIRP]//g; s/\\-/-/g; s/\\(dq/"/g; s/^\.[A-Z]* //' "$1" | tr -s ' \n' '  '; }
behaviour_text=$(flat "$behaviour")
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
  for text in docs/behaviour.md "manual page"; do
    case $text in docs/*) body=$behaviour_text ;; *) body=$manual_text ;; esac
    case $body in
      *"$fact"*) ;;
      *) echo "the $text does not say: $fact"; status=1 ;;
    esac
  done
done

# The companions' pages and docs/companions.md tell their edges in the same words.
companions_text=$(flat "$1/docs/companions.md")
for page in triplet-lint triplet-dump; do
  page_text=$(flat "$1/docs/$page.1")
  for fact in \
    "Enter ends a line and the first Ctrl-D that brings nothing ends the text, within a line too" \
    "The first write that fails ends the tool at once with 2, whatever is left of its input" \
    "a failed allocation or a stack that runs out ends the tool with 2 and one message, never with a signal"; do
    for body in "$companions_text" "$page_text"; do
      case $body in
        *"$fact"*) ;;
        *) echo "docs/companions.md or $page.1 does not say: $fact"; status=1 ;;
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
# The changelog's newest entry is of that upstream version, whatever Debian
# adds behind it: a revision, a binNMU's +b1, an NMU's +nmu1.
version_pattern=$(printf '%s' "$version" | sed 's/\./\\./g')
names_version() { head -n 1 "$1" | grep -qE "^triplet \(${version_pattern}([-+~][^)]*)?\) "; }
names_version "$1/debian/changelog" || { echo "debian/changelog does not name version $version"; status=1; }
binnmu=$(mktemp)
{ printf 'triplet (%s+b1) unstable; urgency=low, binary-only=yes\n\n  * Binary-only non-maintainer upload.\n\n' "$version"
  cat "$1/debian/changelog"; } > "$binnmu"
names_version "$binnmu" || { echo "a binNMU's changelog entry is taken for another version"; status=1; }
sed -i "1s/($version+b1)/(${version}1)/" "$binnmu"
if names_version "$binnmu"; then echo "version ${version}1 is taken for $version"; status=1; fi
rm -f "$binnmu"

# The README's install line brings the compiler tools and every package that
# configure names for a program it would otherwise leave out.
install_line=$(grep -m 1 '^    apt-get update && apt-get install -y ' "$1/README.md" || true)
[ -n "$install_line" ] || { echo "the README gives no install line"; status=1; }
for package in cmake make g++ $(sed -n 's/.*on Debian, the package \([a-z0-9.+-]*\) brings it.*/\1/p' "$1/CMakeLists.txt"); do
  case "$install_line " in
    *" $package "*) ;;
    *) echo "the README's install line lacks $package"; status=1 ;;
  esac
done

# Every page of docs/ can be found: the README or another page links it.
for page in "$1"/docs/*.md; do
  name=${page##*/}
  grep -qF "](docs/$name" "$1/README.md" ||
    grep -lF "]($name" $(ls "$1"/docs/*.md | grep -vF "/$name") >/dev/null ||
    { echo "neither the README nor another page links docs/$name"; status=1; }
done

[ "$status" -eq 0 ] && echo "the documents and the manual pages tell the same codes, edges and version"
exit "$status"

#!/bin/sh
# Every relative link of the documents resolves: in README.md,
# CONTRIBUTING.md and docs/*.md under ROOT (the source tree, or the
# installed documents' folder), each link's file exists, and a link to a
# heading (file.md#heading) names one of that file's headings.
#   links_test.sh ROOT
set -eu
root=$1
status=0
checked=0

# A heading's anchor as Markdown renderers make it: lower case, punctuation
# but - dropped, each space a -.
anchors_of() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr 'A-Z' 'a-z' | sed "s/[^a-z0-9 -]//g; s/ /-/g"
}

for page in "$root/README.md" "$root/CONTRIBUTING.md" "$root"/docs/*.md; do
  [ -f "$page" ] || { echo "no $page"; status=1; continue; }
  dir=$(dirname "$page")
  # Links outside code: lines in ``` blocks and `code spans` are left out.
  for target in $(awk '/^```/ { code = !code; next } !code' "$page" | sed 's/`[^`]*`//g' |
                  grep -o '\]([^)]*)' | sed 's/^](//; s/)$//' | sed 's/ .*//'); do
    case $target in
      http://* | https://* | mailto:*) continue ;;
    esac
    file=${target%%#*}
    anchor=
    case $target in *#*) anchor=${target#*#} ;; esac
    checked=$((checked + 1))
    if [ -z "$file" ]; then file=${page#"$dir"/}; fi
    if [ ! -e "$dir/$file" ]; then
      echo "${page#"$root"/}: $target: no such file"
      status=1
    elif [ -n "$anchor" ] && ! anchors_of "$dir/$file" | grep -qxF "$anchor"; then
      echo "${page#"$root"/}: $target: no such heading"
      status=1
    fi
  done
done
[ "$checked" -gt 0 ] || { echo "no links found under $root"; status=1; }
[ "$status" -eq 0 ] && echo "all $checked relative links resolve under $root"
exit "$status"

#!/bin/sh
# Every relative link of the documents resolves: in README.md,
# CONTRIBUTING.md and docs/*.md under ROOT (the source tree, or the
# installed documents' folder), each link's file exists, and a link to a
# heading (file.md#heading) names one of that file's headings. The
# installed documents (--installed) have no CONTRIBUTING.md, which is for
# those who work on the source tree: a link to it is left unchecked there.
#   links_test.sh [--installed] ROOT
set -eu
installed=no
if [ "$1" = --installed ]; then installed=yes; shift; fi
root=$1
status=0
checked=0

# A heading's anchor as Markdown renderers make it: lower case, punctuation
# but - dropped, each space a -.
anchors_of() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr 'A-Z' 'a-z' | sed "s/[^a-z0-9 -]//g; s/ /-/g"
}

for page in "$root/README.md" "$root/CONTRIBUTING.md" "$root"/docs/*.md; do
  if [ "$installed" = yes ] && [ "$page" = "$root/CONTRIBUTING.md" ]; then
    [ ! -e "$page" ] || { echo "$page is installed"; status=1; }
    continue
  fi
  [ -f "$page" ] || { echo "no $page"; status=1; continue; }
  dir=$(dirname "$page")
  # Links outside code: lines in ``` blocks and `code spans` are left out.
  for target in $(awk '/^```/ { code = !code; next } !code' "$page" | sed 's/`[^`]*`//g' |
                  grep -o '\]([^)]*)' | sed 's/^](//; s/)$//' | sed 's/ .*//'); do
    case $target in
      http://* | https://* | mailto:*) continue ;;
    esac
    file=${target%%#*}
    if [ "$installed" = yes ] && [ "$file" = CONTRIBUTING.md ] && [ "$dir" = "$root" ]; then continue; fi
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

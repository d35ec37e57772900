#!/usr/bin/env bash
# gaugehost.exe lint reads a .gau's records as the native gaugehost reads the
# .so built from the same source: every shipped module lints clean, each fixture
# with a planted fault shows the same finding (where and rule; the message too,
# but for a pointer, whose offset is the image's own), a file that is not a
# module is exit 2, and the run notes once that string boxes are not checked
# against their fonts (there is no renderer: the box too small for its font is
# not found).
#   check_lint.sh NATIVE_BUILD WIN32_BUILD FIXTURE_DIR     exit 0 when every row agrees
set -uo pipefail
native=$(cd "${1:?native build dir}" && pwd)
win32=$(cd "${2:?win32 build dir}" && pwd)
fixtures=$(cd "${3:?win32 fixture dir}" && pwd)
command -v wine >/dev/null 2>&1 || { echo "lint: wine is not installed"; exit 1; }
host="$win32/gaugehost.exe"
[ -f "$host" ] || { echo "lint: $host is missing; build the win32 preset"; exit 1; }
source "$(dirname "$0")/../platform/wine_prefix.sh"
work="$win32/lint"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
use_wine_prefix "$win32" "$work/wineboot.log"

note="gaugehost: note: this build has no renderer, so a string's box is checked for its area but not against its font (the native gaugehost checks both)"
status=0
say() { if [ "$1" = ok ]; then echo "ok   $2"; else echo "FAIL $2"; status=1; fi; }

# Findings as "WHERE [RULE] MESSAGE" lines, the file name left out.
findings() { sed -E 's/^[^:]*: //' "$1"; }

# The shipped modules, by name: clean, exit 0, the note and nothing else.
wine "$host" lint $(cd "$win32/modules" && ls *.gau | sed 's/\.gau$//') >out.txt 2>raw.txt
rc=$?
grep -aEv '^[0-9a-f]{4}:(err|warn|fixme):' raw.txt >err.txt
if [ "$rc" -eq 0 ] && [ ! -s out.txt ] && [ "$(cat err.txt)" = "$note" ]; then say ok "shipped modules lint clean"
else say FAIL "shipped modules: exit $rc"; sed 's/^/     /' err.txt out.txt | head -8; fi

# Each fixture against its native twin.
for gau in "$fixtures"/lint_*.gau; do
  name=$(basename "$gau" .gau)
  so="$native/fixtures/$name.so"
  [ -f "$so" ] || { say FAIL "$name: no native $so"; continue; }
  "$native/gaugehost" lint "$so" >native.txt 2>/dev/null
  native_rc=$?
  wine "$host" lint "$gau" >w.txt 2>/dev/null
  rc=$?
  findings native.txt >native.f
  findings w.txt >w.f
  if [ "$name" = lint_string_box ]; then
    # Its box has room; only the renderer's fonts tell that 5 characters do not fit.
    if [ "$rc" -eq 0 ] && [ ! -s w.f ]; then say ok "$name: not found without the renderer, as the note says"
    else say FAIL "$name: exit $rc"; sed 's/^/     /' w.f | head -3; fi
    continue
  fi
  if [ "$name" = lint_pointer ]; then
    # The offset into the image is the format's own; the rest is the same.
    sed -i -E 's/image[+-]0x[0-9A-F]+/image+OFFSET/' native.f w.f
  fi
  if [ "$rc" -eq "$native_rc" ] && cmp -s native.f w.f && { [ "$name" = lint_clean ] || [ -s w.f ]; }; then
    say ok "$name: $(head -1 w.f)"
  else
    say FAIL "$name: exit $rc (native $native_rc)"
    diff native.f w.f | sed 's/^/     /' | head -6
  fi
done

# A file that is not a module: exit 2, and a clean module beside it still checked.
printf 'not a module' >notamodule.gau
wine "$host" lint notamodule.gau "$fixtures/lint_mouse_overlap.gau" >out.txt 2>raw.txt
rc=$?
grep -aEv '^[0-9a-f]{4}:(err|warn|fixme):' raw.txt >err.txt
if [ "$rc" -eq 2 ] && grep -q '^gaugehost: notamodule.gau: ' err.txt && grep -q '\[mouse-overlap\]$' out.txt; then
  say ok "a file that is not a module is exit 2, the next one still checked"
else
  say FAIL "a file that is not a module: exit $rc"; sed 's/^/     /' err.txt out.txt | head -6
fi
# A wildcard as a Windows shell hands it over, unexpanded: the files it matches,
# in the order of their names, as if named one by one; one matching nothing is
# named as it is.
dir=$(windows_path "$fixtures")
each=()
while read -r file; do each+=("$dir\\$file"); done < <(cd "$fixtures" && LC_ALL=C ls lint_*.gau)
wine "$host" lint "${each[@]}" >each.txt 2>raw.txt
each_rc=$?
grep -aEv '^[0-9a-f]{4}:(err|warn|fixme):' raw.txt >each.err
wine "$host" lint "$dir\\lint_*.gau" >out.txt 2>raw.txt
rc=$?
grep -aEv '^[0-9a-f]{4}:(err|warn|fixme):' raw.txt >err.txt
if [ "$rc" -eq "$each_rc" ] && [ "${#each[@]}" -gt 5 ] && [ -s out.txt ] && cmp -s each.txt out.txt && cmp -s each.err err.txt; then
  say ok "lint $dir\\lint_*.gau is lint of the ${#each[@]} files it matches (exit $rc)"
else
  say FAIL "lint $dir\\lint_*.gau: exit $rc, the files one by one exit $each_rc"
  diff each.txt out.txt | sed 's/^/     /' | head -6
fi
wine "$host" lint "$dir\\none_*.gau" "$dir\\lint_mouse_overla?.gau" >out.txt 2>raw.txt
rc=$?
grep -aEv '^[0-9a-f]{4}:(err|warn|fixme):' raw.txt >err.txt
if [ "$rc" -eq 2 ] && grep -qF "gaugehost: $dir\\none_*.gau: cannot open the file" err.txt &&
   grep -qF "$dir\\lint_mouse_overlap.gau: " out.txt; then
  say ok "a wildcard matching nothing is named as it is (exit 2), the next one matches"
else
  say FAIL "a wildcard matching nothing: exit $rc"; sed 's/^/     /' err.txt out.txt | head -6
fi
wineserver -k >/dev/null 2>&1 || true
exit $status

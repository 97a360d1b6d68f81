#!/usr/bin/env bash
# Removal under Wine meets what Wine cannot make itself: Unix symbolic links in the tree (to a
# file, to a folder, to an empty folder outside it) and a process that swaps such links in for
# the tree's folders while the removal runs. Wine opens what such a link points to even when
# asked for the link itself, and deleting through that handle deletes the target; nothing
# outside the tree may be touched. Links in the tree stay (ERROR_CANT_ACCESS_FILE), the rest
# goes.
#
#   remove_tree_wine_test.sh PROBE EMULATOR-COMMAND...
set -u
probe=$1
emulator=("${@:2}")
work=$(mktemp -d /tmp/remove-tree-wine-XXXXXX)
swapper=
trap '[[ -n $swapper ]] && kill "$swapper" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
windows_path() { echo "Z:${1//\//\\}"; }
probe() { timeout 300 "${emulator[@]}" "$probe" "$(windows_path "$1")" "${@:2}" | tr -d '\r'; }

canary=$work/canary
mkdir -p "$canary/b" "$work/empty"
for i in $(seq 0 19); do echo keep >"$canary/f$i" && echo keep >"$canary/b/f$i"; done
canary_intact() {
  local i
  for i in $(seq 0 19); do [[ -f $canary/f$i && -f $canary/b/f$i ]] || return 1; done
  [[ -d $work/empty ]]
}

echo "== links in the tree"
home=$work/home
mkdir -p "$home/a/b" && echo x >"$home/a/file" && echo x >"$home/a/b/file"
ln -s "$canary" "$home/a/dir-link"
ln -s "$canary/f0" "$home/a/b/file-link"
ln -s "$work/empty" "$home/empty-link"
said=$(probe "$home")
echo "$said"
[[ $said == "Other (os error 1920): "* ]] || fail "the removal said: $said"
canary_intact || fail "something outside the tree was removed"
left=$(cd "$home" && find . | LC_ALL=C sort | tr '\n' ' ')
[[ $left == ". ./a ./a/b ./a/b/file-link ./a/dir-link ./empty-link " ]] || fail "left in the tree: $left"
rm -rf "$home"

echo "== links swapped in while the removal runs"
# (The probe's own filling writes through such links too: only what the canary held before
# must still be there.)
(
  while :; do
    for dir in a a/b x; do
      if mv -T "$home/$dir" "$work/aside" 2>/dev/null; then
        ln -sT "$canary" "$home/$dir" 2>/dev/null
        # The link stays a moment now and then, as long as a removal takes for a few entries.
        ((RANDOM % 2)) && sleep 0.002
        [[ -L $home/$dir ]] && rm -f "$home/$dir"
        mv -T "$work/aside" "$home/$dir" 2>/dev/null || rm -rf "$work/aside"
      fi
    done
  done
) &
swapper=$!
said=$(probe "$home" 100)
kill "$swapper"
wait "$swapper" 2>/dev/null
swapper=
echo "$said" | sort | uniq -c
canary_intact || fail "something outside the tree was removed while links were swapped in"
[[ $(grep -c . <<<"$said") == 100 ]] || fail "not every round reported"
grep -q "(os error 1920)" <<<"$said" || fail "no round met a link: the swapper never got in"

((failures == 0)) && echo "every check passed"
exit $((failures > 0))

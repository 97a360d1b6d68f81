#!/usr/bin/env bash
# clone_keeps_bytes.sh <source dir>
#
# Clones the source's repository as Git for Windows does by default (core.autocrlf=true),
# checks out the commit the source is at, and fails when any tracked file's bytes differ from
# those the repository holds: the golden files and expected outputs are compared byte for
# byte, and bash reads the scripts. Exit status 77 (skipped) where no repository is found.
set -euo pipefail
source_dir=$1
if ! command -v git >/dev/null; then
  echo "skipped: git is not installed"
  exit 77
fi
if ! commit=$(git -C "$source_dir" rev-parse --verify -q HEAD); then
  echo "skipped: $source_dir is not a git checkout"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A local clone takes every object of the source (a worktree's included), so any commit checks out.
git -c core.autocrlf=true clone -q --no-checkout "$(git -C "$source_dir" rev-parse --path-format=absolute --git-common-dir)" "$work/clone"
git -C "$work/clone" config core.autocrlf true
git -C "$work/clone" -c advice.detachedHead=false checkout -q "$commit"

changed=0
golden=0
while IFS= read -r -d '' entry; do
  # "<mode> <blob> <stage>\t<path>"
  meta=${entry%%$'\t'*}
  path=${entry#*$'\t'}
  read -r mode blob _ <<<"$meta"
  [[ $mode == 120000 || $mode == 160000 ]] && continue  # links and submodules hold no bytes here
  [[ $path == tests/golden/zix/* ]] && golden=$((golden + 1))
  if [[ $(git -C "$work/clone" hash-object --no-filters -- "$path") != "$blob" ]]; then
    changed=$((changed + 1))
    ((changed <= 20)) && echo "changed by the checkout: $path"
  fi
done < <(git -C "$work/clone" ls-files -s -z)

if ((golden == 0)); then
  echo "error: no golden file under tests/golden/zix/ in commit $commit"
  exit 1
fi
if ((changed > 0)); then
  echo "error: $changed files differ from the repository's bytes in a core.autocrlf=true checkout"
  exit 1
fi
echo "every tracked file, the $golden golden files among them, is byte-identical in a core.autocrlf=true checkout of $commit"

#!/usr/bin/env bash
# The processes that the golden suite starts, started by bash with nothing around them: the same
# tool invocations (and the same two `bash -c` pipelines), each case in a fresh home holding the
# settings file, the homes made by one mkdir and removed by one rm. Outputs are discarded, not
# judged. This is the bare cost that the suite's own overhead is measured against.
#
#   benchmarks/golden_suite_bare.sh <zix path> [lanes]
#
# lanes: how many cases run at once (the suite runs as many as it has threads).
set -uo pipefail
zix=$1
lanes=${2:-1}
root="${TMPDIR:-/tmp}/golden-bare.$$"
mkdir -p "$root"/{1..9}/.claude
settings="{\"env\":{\"ZIX\":\"$zix\",\"LIVE\":\"$zix live\"},\"hooks\":{}}"

run() {  # run <home> <program> <args...>
  local home=$1
  shift
  HOME=$home USERPROFILE=$home VDQ_HOME=$home/.vdq ZIX=$zix LIVE="$zix live" "$@" </dev/null >/dev/null 2>&1
}

run_case() {
  local home=$root/$1
  printf '%s' "$settings" >"$home/.claude/settings.json"
  case $1 in
    1) run "$home" "$zix" list ;;
    2) run "$home" "$zix" foobar ;;
    3) run "$home" "$zix" stop nosuchid ;;
    4) run "$home" "$zix" cleanup-session ;;
    5) run "$home" "$zix" session-resume ;;
    6) run "$home" "$zix" setup testid ;;
    7) run "$home" "$zix" setup recvr
       run "$home" bash -c "echo 'hello world' | $zix deliver recvr senderid"
       run "$home" "$zix" stop recvr ;;
    8) run "$home" bash -c "echo 'msg' | $zix deliver nosuchid fromid" ;;
    9) run "$home" "$zix" stop --all ;;
  esac
}

for ((lane = 0; lane < lanes; lane++)); do
  (for ((c = 1 + lane; c <= 9; c += lanes)); do run_case "$c"; done) &
done
wait
rm -rf "$root"

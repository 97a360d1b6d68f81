#!/bin/bash
# Golden files replaced under fire: update runs of the relocated suite are killed at random
# moments (SIGKILL, SIGTERM, SIGINT, SIGHUP) while they replace a large golden file, and pairs
# of update runs race each other. After every round the golden file must be byte-equal to one
# complete content, and no temporary file may be left, except after SIGKILL, which runs no
# clean-up (such leftovers are counted, checked to be ours, and removed).
#
# usage: golden_update_stress.sh SUITE PROJECT_DIR SOURCE_GOLDEN_DIR STAND_IN_ZIX ROUNDS MEGABYTES SECONDS
#   SUITE              the relocated suite (golden_zix_relocated), whose project is PROJECT_DIR
#   SOURCE_GOLDEN_DIR  golden files to start from (the project's tests/golden/zix)
#   ROUNDS             kill rounds per signal; as many racing pairs
#   MEGABYTES          size of the golden file being replaced
#   SECONDS            the time it has: past it, it ends the update in flight and fails saying
#                      where it was, before a launcher's own limit kills it without a word
# Every round prints a line as it ends, so that a run cut short shows how far it got and how
# long an update took. The time of a round follows that of an update, which follows the machine's
# load and the size: on two cores loaded thirty deep, 16 MB took 10 s an update and 200 s in all.
# The CTest entry runs a few small rounds; run it by hand with e.g. 20 600 3600 for the full check.
set -u
# Every update here must write: the suite's guard against updating under CI is tested on its own.
unset CI
# Job control: without it, background jobs start with SIGINT ignored and Ctrl-C never reaches them.
set -m
if [ $# -ne 7 ]; then
  echo "usage: $0 SUITE PROJECT_DIR SOURCE_GOLDEN_DIR STAND_IN_ZIX ROUNDS MEGABYTES SECONDS" >&2
  exit 2
fi
suite=$1 project=$2 source_golden=$3 stand_in=$4 rounds=$5 megabytes=$6 seconds=$7
golden="$project/tests/golden/zix"
target="$golden/list_empty.stdout"
work=$(mktemp -d)
# Whatever way the script ends, no update run or timer of it outlives it: each background job
# is a process group of its own (set -m).
end_jobs() {
  local job
  for job in $(jobs -p); do kill -s KILL -- "-$job" 2>/dev/null; done
  wait 2>/dev/null
}
trap 'end_jobs; rm -rf "$work"' EXIT

# What the round in progress did, and the output of its last update run: a failure says it all,
# so that one seen once under load explains itself.
round_context="setting up"
last_output=""
fail() {
  {
    echo "FAILED: $1"
    if (($# > 1)); then echo "$2"; fi
    echo "  during: $round_context"
    echo "  load: $(cat /proc/loadavg 2>/dev/null)"
    echo "  the golden folder:"
    ls -la "$golden" 2>&1 | sed 's/^/    /'
    for output in $last_output; do
      echo "  output of the update run ($output):"
      sed 's/^/    /' "$output" 2>/dev/null | tail -n 60
    done
  } >&2
  exit 1
}

rm -rf "$project"
mkdir -p "$golden" || fail "cannot create $golden"
cp "$source_golden"/* "$golden"/ || fail "cannot copy the golden files"

# Two complete contents of different sizes and bytes; the tool prints the one it is given. An
# update writes output as golden text, which escapes what would read as a placeholder (`[..]`
# becomes `[[..]]`, a line `...` gains a backslash): random bytes hold `[..]` about once in
# 4 GB, and then the file written is rightly not the tool's bytes. So the contents hold no `[`
# and no `.`, and every update writes them byte for byte.
bytes=$((megabytes * 1024 * 1024))
random_content() { head -c $(($1 * 2)) /dev/urandom | tr -d '[.' | head -c "$1"; }
random_content "$bytes" >"$work/A"
random_content $((bytes / 2 + 12345)) >"$work/B"
cat >"$work/zix" <<TOOL
#!/bin/bash
if [ "\$1" = list ]; then
  cat "\$GOLDEN_STRESS_CONTENT"
  echo 'No online listeners. Pass --all to include offline.' >&2
  exit 0
fi
exec '$stand_in' "\$@"
TOOL
chmod +x "$work/zix"
cp "$work/A" "$target"

# Runs one update of list_empty towards content $1 in the background; its pid is in $update_pid.
start_update() {
  local tmp
  tmp=$(mktemp -d "$work/tmpdir.XXXXXX")
  GOLDEN_STRESS_CONTENT="$work/$1" GOLDEN_UPDATE=1 ZIX_BINARY="$work/zix" TMPDIR="$tmp" \
    "$suite" --exact golden_list_empty >"$tmp.out" 2>&1 &
  update_pid=$!
  last_output="$tmp.out"
}

# Sets `held` to the complete content the golden file holds now, A or B; anything else fails.
find_held() {
  if cmp -s "$target" "$work/A"; then held=A
  elif cmp -s "$target" "$work/B"; then held=B
  else fail "$target is neither complete content ($(stat -c %s "$target" 2>&1) bytes)" "$(describe_difference)"
  fi
}

# Where the golden file parts from each complete content, and how each ends.
describe_difference() {
  local content
  for content in A B; do
    echo "  against $content ($(stat -c %s "$work/$content") bytes): $(cmp "$target" "$work/$content" 2>&1 | head -n 1)"
    echo "    $content ends:           $(tail -c 16 "$work/$content" | od -An -tx1)"
  done
  echo "    the golden file ends: $(tail -c 16 "$target" | od -An -tx1)"
  echo "    it begins:            $(head -c 16 "$target" | od -An -tx1)"
}

temporaries() { find "$golden" -maxdepth 1 -name '.*.golden-tmp-*' | sort; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }

test_started=$(now_ms)
trap 'fail "out of time: $seconds s have passed ($(($(now_ms) - test_started)) ms); one update took ${duration:-an unknown number of} ms"' USR1
# The timer: it tells the script when its time is up (a trap runs once the current wait ends or
# is interrupted, which a signal does).
(sleep "$seconds" && kill -s USR1 $$) &

# How long one whole update takes here, so that the kills spread over all of it.
round_context="the calibration update"
started=$(now_ms)
start_update B
wait "$update_pid" || fail "the calibration update failed (status $?)"
duration=$(($(now_ms) - started))
find_held
[ "$held" = B ] || fail "the calibration update did not write the new content"
[ -z "$(temporaries)" ] || fail "the calibration update left $(temporaries)"
echo "one update of $megabytes MB takes ${duration} ms (load $(cut -d ' ' -f 1-3 /proc/loadavg 2>/dev/null))"

declare -A outcome
stray=0
for signal in KILL TERM INT HUP; do
  for ((round = 0; round < rounds; round++)); do
    find_held
    before=$held
    if [ "$before" = A ]; then next=B; else next=A; fi
    start_update "$next"
    round_context="SIG$signal round $((round + 1)) of $rounds, from $before towards $next"
    if ((round % 2 == 0)); then
      # Anywhere in the run: before, during or after the replacement.
      delay_ms=$((RANDOM % (duration + duration / 5 + 1)))
      round_context+=", killed ${delay_ms} ms after the start (one update took ${duration} ms)"
      sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    else
      # Once the temporary exists, while it is being written. The wait is bounded in time and
      # ends with the update: a count of polls would take longer the more loaded the machine
      # (a poll took 140 ms at load 40, and 2,960 polls ran 415 s past an update that was done).
      poll_until=$(($(now_ms) + duration * 3 / 10 + 1000))
      waited=0
      while (($(now_ms) < poll_until)) && kill -0 "$update_pid" 2>/dev/null; do
        [ -n "$(temporaries)" ] && break
        waited=$((waited + 1))
        sleep 0.01
      done
      round_context+=", killed once a temporary showed (after $waited polls) and a little more"
      sleep "0.0$((RANDOM % 10))"
    fi
    [ -n "$(temporaries)" ] && outcome[$signal-during]=$((${outcome[$signal-during]:-0} + 1))
    kill -s "$signal" "$update_pid" 2>/dev/null
    wait "$update_pid" 2>/dev/null
    round_context+=", ended with status $?"
    find_held
    after=$held
    left=$(temporaries)
    if [ -n "$left" ]; then
      [ "$signal" = KILL ] || fail "SIGTERM-like $signal left $left"
      stray=$((stray + $(echo "$left" | wc -l)))
      echo "$left" | while read -r file; do rm -f "$file"; done
      outcome[$signal-stray]=$((${outcome[$signal-stray]:-0} + 1))
    fi
    if [ "$after" = "$before" ]; then
      outcome[$signal-old]=$((${outcome[$signal-old]:-0} + 1))
    else
      outcome[$signal-new]=$((${outcome[$signal-new]:-0} + 1))
    fi
    echo "  $round_context; $after held, $(($(now_ms) - test_started)) ms in"
  done
done

for signal in KILL TERM INT HUP; do
  echo "SIG$signal: $rounds rounds, ${outcome[$signal-during]:-0} of them while a temporary was being written;" \
    "old kept ${outcome[$signal-old]:-0}, new written ${outcome[$signal-new]:-0}," \
    "temporary left ${outcome[$signal-stray]:-0}"
done

# Two updates at once, towards different contents: one of them wins whole.
declare -A winner
for ((round = 0; round < rounds; round++)); do
  round_context="racing pair $((round + 1)) of $rounds"
  start_update A
  first=$update_pid
  first_output=$last_output
  start_update B
  second=$update_pid
  last_output="$first_output $last_output"
  wait "$first" || fail "the racing update towards A failed (status $?)"
  wait "$second" || fail "the racing update towards B failed (status $?)"
  find_held
  winner[$held]=$((${winner[$held]:-0} + 1))
  [ -z "$(temporaries)" ] || fail "racing updates left $(temporaries)"
  echo "  $round_context: $held won, $(($(now_ms) - test_started)) ms in"
done
echo "racing pairs: $rounds, A won ${winner[A]:-0}, B won ${winner[B]:-0}"
echo "every round left a complete golden file; temporaries left by SIGKILL: $stray"
rm -rf "$project"

#!/usr/bin/env bash
# .ci/run fails closed. In a scratch copy of the project whose configure step is broken on
# purpose, every stage that configures a build (each stage `.ci/run --list-stages` names, but the
# install step, which is never run here) must stop the script with a non-zero status and a line
# naming that stage, before building or testing anything. Without the Windows bash beside the
# copy, the Windows stage must fail naming the missing file, before configuring.
#
# usage: ci_run_fails_closed.sh PROJECT_DIR
set -euo pipefail
if (($# != 1)); then
  echo "usage: $0 PROJECT_DIR" >&2
  exit 2
fi
project=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The copy: the project's files without its build directories, beside a ../shared/ of its own.
clone=$scratch/clone
mkdir -p "$clone" "$scratch/shared/windows"
tar -C "$project" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$clone" -xf -
: >"$scratch/shared/windows/bash.exe"
broken='configure broken on purpose by the test of .ci/run'
sed -i "/^cmake_minimum_required/a message(FATAL_ERROR \"$broken\")" "$clone/CMakeLists.txt"
grep -q "$broken" "$clone/CMakeLists.txt" || { echo "could not break $clone/CMakeLists.txt" >&2; exit 1; }

# run_stage NAME: runs that stage of the copy's .ci/run as CI does, within a time limit, with
# its output in $output and its status in $status.
run_stage() {
  status=0
  output=$(cd "$clone" && CI=true timeout 120 bash .ci/run --stage "$1" 2>&1 </dev/null) || status=$?
  if ((status == 124)); then fail "stage $1 did not end within 120 s: $output"; fi
}

mapfile -t stages < <(cd "$clone" && bash .ci/run --list-stages)
((${#stages[@]} > 1)) || { echo "FAILED: .ci/run lists no stages: ${stages[*]}" >&2; exit 1; }
checked=0
for stage in "${stages[@]}"; do
  if [[ $stage == install ]]; then continue; fi
  failures_before=$failures
  run_stage "$stage"
  if ((status == 0)); then fail "stage $stage passed with its configure broken: $output"; continue; fi
  grep -q "^error: CI failed in stage $stage " <<<"$output" ||
    fail "stage $stage (status $status) does not say it failed in stage $stage: $output"
  grep -q "$broken" <<<"$output" || fail "stage $stage failed, but not at its configure step: $output"
  if grep -q -E "all checks passed|No tests were found|Total Tests:|ctest lists no test|^\[[0-9]+/[0-9]+\]" <<<"$output"; then
    fail "stage $stage went on past its broken configure: $output"
  fi
  if ((failures == failures_before)); then checked=$((checked + 1)); fi
done
echo "$checked of $((${#stages[@]} - 1)) configuring stages stopped at their broken configure, each naming itself"

# Without ../shared/windows/bash.exe the Windows stage fails at once, naming it.
rm "$scratch/shared/windows/bash.exe"
for stage in "${stages[@]}"; do
  if [[ $stage != windows ]]; then continue; fi
  run_stage windows
  if ((status == 0)); then fail "the Windows stage passed without its bash: $output"; fi
  grep -q "shared/windows/bash.exe .*is missing" <<<"$output" ||
    fail "the Windows stage without its bash does not name it: $output"
  grep -q "^error: CI failed in stage windows " <<<"$output" ||
    fail "the Windows stage without its bash does not name the stage: $output"
  if grep -q "$broken" <<<"$output"; then fail "the Windows stage configured without its bash: $output"; fi
  echo "the Windows stage without its bash failed naming it"
done

if ((failures)); then
  echo "$failures checks of .ci/run failed" >&2
  exit 1
fi

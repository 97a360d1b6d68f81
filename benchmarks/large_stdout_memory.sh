#!/usr/bin/env bash
# Peak resident size of the golden suite's list_empty case with a large standard output, run by
# the suite built against a fixture project (golden_zix_relocated) with ZIX_BINARY naming a
# script that prints the output: judging it against a golden file that differs in the last byte
# (the case fails, with its diff and byte lists), updating that file, updating the file from
# empty, and judging the updated file (the case passes). Prints each peak with its ratio to the
# output and the time; fails above a ratio of 1.5.
#
#   benchmarks/large_stdout_memory.sh [build dir] [MiB, default 1024]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
mib=${2:-1024}
bytes=$((mib * 1024 * 1024))
source_dir=$(cd "$(dirname "$0")/.." && pwd)
suite="$build/tests/golden_zix_relocated/golden_zix_relocated"
root="$build/tests/relocated project/it's a \"quoted\" \$(touch INJECTED) & dir"
if [[ -e $root ]]; then
  echo "$root exists: is an end-to-end test using it?" >&2
  exit 1
fi
scratch=$(mktemp -d)
parent=$(dirname "$root")
# The fixture's parent goes too when this made it (rmdir leaves it when it holds more).
if [[ -d $parent ]]; then made_parent=; else made_parent=1; fi
trap 'rm -rf "$scratch" "$root"; if [[ -n $made_parent ]]; then rmdir "$parent" 2>/dev/null || true; fi' EXIT
golden="$root/tests/golden/zix"
mkdir -p "$golden"
cp "$source_dir"/tests/golden/zix/* "$golden/"

# The tool: `list` prints lines up to the size asked for, and the hint the case looks for.
cat >"$scratch/zix" <<SCRIPT
#!/usr/bin/env bash
echo "No online listeners. Pass --all to include offline." >&2
yes 'sender (offline) 0123456789 abcdefghijklmnopqrstuvwxyz' | head -c $bytes
SCRIPT
chmod +x "$scratch/zix"
output() { "$scratch/zix" 2>/dev/null; }

status=0
# run <what> <expected exit status> [VAR=value...]
run() {
  local what=$1 expected=$2
  shift 2
  local ran=0
  env -u CI ZIX_BINARY="$scratch/zix" "$@" /usr/bin/time -v "$suite" --exact golden_list_empty \
    >"$scratch/report" 2>"$scratch/time" || ran=$?
  if [[ $ran -ne $expected ]]; then
    echo "$what: expected exit status $expected, got $ran" >&2
    head -c 3000 "$scratch/report" >&2
    cat "$scratch/time" >&2
    status=1
    return
  fi
  local peak_kib wall
  peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$scratch/time")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$scratch/time")
  awk -v what="$what" -v peak="$peak_kib" -v output="$bytes" -v wall="$wall" -v report="$(wc -c <"$scratch/report")" 'BEGIN {
    ratio = peak * 1024 / output
    printf "%s: standard output %.0f MiB, peak resident %.0f MiB, ratio %.2f, wall %s, report %d bytes\n", what, output / 1048576, peak / 1024, ratio, wall, report
    exit ratio >= 1.5
  }' || status=1
}

{ output | head -c $((bytes - 1)); printf '!'; } >"$golden/list_empty.stdout"
run "judging, differing in the last byte" 101
run "updating, differing in the last byte" 0 GOLDEN_UPDATE=1
cmp -s "$golden/list_empty.stdout" <(output) || { echo "the update did not write the output" >&2; status=1; }
: >"$golden/list_empty.stdout"
run "updating from an empty golden file" 0 GOLDEN_UPDATE=1
cmp -s "$golden/list_empty.stdout" <(output) || { echo "the update did not write the output" >&2; status=1; }
run "judging, matching" 0
exit $status

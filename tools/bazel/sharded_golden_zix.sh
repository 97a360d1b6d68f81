#!/usr/bin/env bash
# Runs the built golden suite as a Bazel sh_test with shard_count = 3 and checks what Bazel
# made of it: each shard ran its third of the suite's cases (case i of the listing belongs to shard
# i mod 3), together all of them, each wrote its JUnit document to Bazel's test.xml.
#
#   tools/bazel/sharded_golden_zix.sh build/tests/golden_zix
#
# Needs Bazel (Debian: bazel-bootstrap) and xmllint. Not part of the default test run: Bazel
# starts a Java server and unpacks itself first (about 10 s on a cold machine).
#
# Works without network: Bazel 4's built-in workspace declares rules_cc, rules_java and the
# coverage tools as archives to download, and analysing any test fetches them. Stand-ins that
# forward to the native rules are enough for a test that builds nothing, and replace them
# through --override_repository.
set -euo pipefail

suite=$(realpath "${1:?usage: $0 <path of the built golden_zix>}")
command -v bazel >/dev/null || { echo "bazel is not installed (Debian package bazel-bootstrap)" >&2; exit 2; }
command -v xmllint >/dev/null || { echo "xmllint is not installed (Debian package libxml2-utils)" >&2; exit 2; }

scratch=$(mktemp -d)
output_root="$scratch/bazel-root"
cleanup() {
  # The server would outlive the script otherwise.
  (cd "$scratch/workspace" 2>/dev/null && bazel --output_user_root="$output_root" shutdown) >/dev/null 2>&1 || true
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# ---- The workspace a team would have ----
mkdir -p "$scratch/workspace"
cd "$scratch/workspace"
touch WORKSPACE
cat > BUILD <<'EOF'
sh_test(
    name = "golden_zix",
    srcs = ["golden_zix.sh"],
    shard_count = 3,
)
EOF
printf '#!/bin/sh\nexec %q "$@"\n' "$suite" > golden_zix.sh
chmod +x golden_zix.sh

# ---- Offline stand-ins for the repositories Bazel would download ----
stand_in_rules() {  # <directory> <package> <rule>...
  local dir=$1 package=$2
  shift 2
  mkdir -p "$dir/$package"
  touch "$dir/WORKSPACE" "$dir/BUILD" "$dir/$package/BUILD"
  for rule in "$@"; do printf 'def %s(**kwargs):\n    native.%s(**kwargs)\n\n' "$rule" "$rule"; done > "$dir/$package/defs.bzl"
}
stand_in_rules "$scratch/rules_cc" cc cc_binary cc_library cc_test cc_import cc_proto_library cc_toolchain \
  cc_toolchain_suite objc_library
stand_in_rules "$scratch/rules_java" java java_binary java_import java_library java_proto_library java_runtime \
  java_toolchain java_test java_plugin
mkdir -p "$scratch/coverage_tools"
touch "$scratch/coverage_tools/WORKSPACE"
cat > "$scratch/coverage_tools/BUILD" <<'EOF'
package(default_visibility = ["//visibility:public"])
filegroup(name = "coverage_report_generator", srcs = [])
filegroup(name = "lcov_merger", srcs = [])
EOF

bazel --output_user_root="$output_root" test //:golden_zix \
  --override_repository=rules_cc="$scratch/rules_cc" \
  --override_repository=rules_java="$scratch/rules_java" \
  --override_repository=remote_coverage_tools="$scratch/coverage_tools" \
  --test_output=errors

# ---- What each shard did ----
logs=$(bazel --output_user_root="$output_root" info bazel-testlogs 2>/dev/null)/golden_zix
total=$("$suite" --list --format terse | wc -l)
all_cases=()
for shard in 1 2 3; do
  dir="$logs/shard_${shard}_of_3"
  mine=$(( (total - shard + 3) / 3 ))  # listing positions shard-1, shard+2, ...
  grep -q "^test result: ok. $mine passed; 0 failed; 0 ignored; 0 measured; $((total - mine)) filtered out;" \
    "$dir/test.log" || { echo "shard $shard: unexpected summary" >&2; cat "$dir/test.log" >&2; exit 1; }
  xmllint --noout "$dir/test.xml"
  mapfile -t cases < <(grep -o 'name="golden_[a-z_0-9]*"' "$dir/test.xml")
  [ "${#cases[@]}" -eq "$mine" ] || { echo "shard $shard: ${#cases[@]} cases in test.xml" >&2; exit 1; }
  echo "shard $shard of 3: ${cases[*]}"
  all_cases+=("${cases[@]}")
done
distinct=$(printf '%s\n' "${all_cases[@]}" | sort -u | wc -l)
[ "$distinct" -eq "$total" ] || { echo "the shards ran $distinct distinct cases, not $total" >&2; exit 1; }
echo "Bazel ran the $total golden cases in three shards, each case once."

#!/usr/bin/env bash
# .ci/install-deps, the first step of the README's two commands, with stand-ins for dpkg-query,
# apt-get and sudo in front of it (nothing is installed for real), for each need it lists:
#   - with every package present it asks dpkg and runs nothing else;
#   - with none present, as root it runs apt-get for exactly the missing ones; as another user
#     it runs apt-get through sudo;
#   - as another user without sudo it installs nothing and fails naming every missing package.
# Runs as root (CI) or as any user; as root the other user is `nobody` (setpriv).
#
# usage: install_deps_needs.sh PROJECT_DIR
set -euo pipefail
if (($# != 1)); then
  echo "usage: $0 PROJECT_DIR" >&2
  exit 2
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
cp "$1/.ci/install-deps" "$scratch/install-deps"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The stand-ins, in a folder that is the whole search path of the script under test. dpkg-query
# says "ii" for each package named in $scratch/present; apt-get and sudo record how they ran.
bin=$scratch/bin
mkdir -p "$bin"
for tool in bash env cat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
cat >"$bin/dpkg-query" <<'TOOL'
#!/bin/bash
shift 2  # -W -f=FORMAT
printf '%s\n' "$@" | grep -Fx -f "$STAND_IN_DIR/present" | while read -r package; do echo "$package ii "; done
TOOL
cat >"$bin/apt-get" <<'TOOL'
#!/bin/bash
echo "apt-get $* (user $(id -u))" >>"$STAND_IN_DIR/calls"
TOOL
cat >"$scratch/sudo" <<'TOOL'
#!/bin/bash
echo "sudo $*" >>"$STAND_IN_DIR/calls"
exec "$@"
TOOL
ln -s "$(command -v id)" "$bin/id"
ln -s "$(command -v grep)" "$bin/grep"
chmod 755 "$bin"/* "$scratch/sudo"
chmod 777 "$scratch"

# run_as ROOT_OR_USER NEED: runs the script with the stand-ins; output in $output, status in $status.
run_as() {
  local who=$1 need=$2
  : >"$scratch/calls"
  chmod 666 "$scratch/calls"
  local command=(timeout 30 env -i PATH="$bin" STAND_IN_DIR="$scratch" bash "$scratch/install-deps" "$need")
  status=0
  if [[ $who == user && $(id -u) == 0 ]]; then
    output=$(setpriv --reuid=65534 --regid=65534 --clear-groups "${command[@]}" 2>&1) || status=$?
  elif [[ $who == root && $(id -u) != 0 ]]; then
    return 1
  else
    output=$("${command[@]}" 2>&1) || status=$?
  fi
  calls=$(cat "$scratch/calls")
}

# The ci need also unpacks RE2's sources, for real: it is left to CI's own install stage.
needs=(build test)
for need in "${needs[@]}"; do
  mapfile -t packages < <(bash "$scratch/install-deps" --list "$need")
  ((${#packages[@]} > 0)) || fail "$need lists no packages"

  # Everything present: dpkg is asked, nothing else runs.
  printf '%s\n' "${packages[@]}" >"$scratch/present"
  for who in root user; do
    run_as "$who" "$need" || continue
    [[ $status == 0 && -z $output && -z $calls ]] ||
      fail "$need as $who with everything present: status $status, output '$output', calls '$calls'"
  done

  # Nothing present.
  : >"$scratch/present"
  if run_as root "$need"; then
    [[ $status == 0 ]] || fail "$need as root: status $status: $output"
    [[ $calls == *"apt-get install -y -qq ${packages[*]} (user 0)"* ]] ||
      fail "$need as root did not install exactly its packages with apt-get: '$calls'"
    [[ $calls != *sudo* ]] || fail "$need as root went through sudo: '$calls'"
  fi
  ln -s "$scratch/sudo" "$bin/sudo"
  run_as user "$need"
  [[ $status == 0 ]] || fail "$need through sudo: status $status: $output"
  [[ $calls == *"sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ${packages[*]}"* ]] ||
    fail "$need as another user did not install its packages through sudo: '$calls'"
  rm "$bin/sudo"
  run_as user "$need"
  [[ $status != 0 ]] || fail "$need without root or sudo passed: $output"
  [[ -z $calls ]] || fail "$need without root or sudo ran: '$calls'"
  for package in "${packages[@]}"; do
    grep -q -- "missing Debian packages:.* $package\( \|$\)\|missing Debian packages: $package\( \|$\)" <<<"$output" ||
      fail "$need without root or sudo does not name $package: $output"
  done
  echo "$need: ${#packages[@]} packages; present: nothing run; missing: apt-get as root, sudo otherwise, or an error naming them"
done

if ((failures)); then
  echo "$failures checks of .ci/install-deps failed" >&2
  exit 1
fi

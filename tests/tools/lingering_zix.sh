#!/usr/bin/env bash
# Stands in for zix and misbehaves: starts a child that would outlive it, appends "<own pid>
# <child pid>" to $LINGER_DIR/pids and never ends on its own. As `foobar` (the unknown-command
# case) it instead waits until $LINGER_DIR/release exists and then fails, so that a case ends
# exactly when the test says.
#
# LINGER_SETSID=1: the child leaves for a session of its own and keeps the tool's outputs open.
# LINGER_EXEC=PATH: with the child started, the tool becomes the zix at PATH with the same
# arguments and ends as that one does; without LINGER_SETSID the child then stays in the
# tool's process group with its outputs closed.
if [[ -n $LINGER_SETSID ]]; then
  setsid sleep 1000 &
elif [[ -n $LINGER_EXEC ]]; then
  sleep 1000 >/dev/null 2>&1 &
else
  sleep 1000 &
fi
echo "$$ $!" >>"$LINGER_DIR/pids"
[[ -n $LINGER_EXEC ]] && exec "$LINGER_EXEC" "$@"
if [[ $1 == foobar ]]; then
  while [[ ! -e $LINGER_DIR/release ]]; do sleep 0.01; done
  kill $!
  exit 7
fi
wait

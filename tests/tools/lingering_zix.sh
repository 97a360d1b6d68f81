#!/usr/bin/env bash
# Stands in for zix and misbehaves: starts a child that would outlive it, appends "<own pid>
# <child pid>" to $LINGER_DIR/pids and never ends on its own. As `foobar` (the unknown-command
# case) it instead waits until $LINGER_DIR/release exists and then fails, so that a case ends
# exactly when the test says.
sleep 1000 &
echo "$$ $!" >>"$LINGER_DIR/pids"
if [[ $1 == foobar ]]; then
  while [[ ! -e $LINGER_DIR/release ]]; do sleep 0.01; done
  kill $!
  exit 7
fi
wait

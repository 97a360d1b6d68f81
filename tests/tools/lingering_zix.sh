#!/usr/bin/env bash
# Stands in for zix and misbehaves: starts a child that would outlive it, appends "<own pid>
# <child pid>" to $LINGER_DIR/pids and never ends on its own. As `foobar` (the unknown-command
# case) it instead waits until $LINGER_DIR/release exists and then fails, so that a case ends
# exactly when the test says.
#
# LINGER_SETSID=1: the child leaves for a session of its own and keeps the tool's outputs open.
# LINGER_BARE=1: the child starts with an empty environment, from a process that ends at once
# (a double fork), so that neither its environment nor its parent tells whose it is.
# LINGER_EXEC=PATH: with the child started, the tool becomes the zix at PATH with the same
# arguments and ends as that one does; the child's outputs are closed then, so that the
# tool's outputs end with it.
session=
[[ -n $LINGER_SETSID ]] && session=setsid
quiet=
[[ -n $LINGER_EXEC ]] && quiet='</dev/null >/dev/null 2>&1'
if [[ -n $LINGER_BARE ]]; then
  report=$(mktemp "$LINGER_DIR/child.XXXXXX")
  env -i /bin/bash -c "($session /bin/sleep 1000 $quiet & echo \$! >$report) &"
  while [[ ! -s $report ]]; do sleep 0.01; done
  child=$(<"$report")
else
  eval "$session sleep 1000 $quiet &"
  child=$!
fi
echo "$$ $child" >>"$LINGER_DIR/pids"
[[ -n $LINGER_EXEC ]] && exec "$LINGER_EXEC" "$@"
if [[ $1 == foobar ]]; then
  while [[ ! -e $LINGER_DIR/release ]]; do sleep 0.01; done
  kill $child
  exit 7
fi
# A double-forked child is not this shell's to wait for.
[[ -n $LINGER_BARE ]] && exec sleep 1000
wait

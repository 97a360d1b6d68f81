#!/usr/bin/env bash
# Stands in for zix: leaves a chain of directories deeper than PATH_MAX in the sandbox home,
# then runs the real stand-in ($REAL_ZIX) with the same arguments. With MOUNT_IN_HOME set it
# also mounts a tmpfs inside the home, which no removal may enter; with MOUNT_IN_HOME=bind it
# mounts the folder $BIND_SOURCE there instead, which lies on the home's own file system.
(
  cd "$HOME" || exit 1
  for ((level = 0; level < 200; ++level)); do
    mkdir dddddddddddddddddddddddddddddd && cd dddddddddddddddddddddddddddddd || exit 1
  done
  echo deep >file
)
if [[ $MOUNT_IN_HOME == bind ]]; then
  mkdir "$HOME/mnt" && mount --bind "$BIND_SOURCE" "$HOME/mnt"
elif [[ -n $MOUNT_IN_HOME ]]; then
  mkdir "$HOME/mnt" && mount -t tmpfs none "$HOME/mnt" && echo inside >"$HOME/mnt/file"
fi
exec "$REAL_ZIX" "$@"

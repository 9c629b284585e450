#!/usr/bin/env bash
# Runs a command under a private Xvfb display, or under $DISPLAY when
# ZT_USE_DISPLAY=1 asks for the existing one.
set -euo pipefail

if [ "${ZT_USE_DISPLAY:-0}" = "1" ] && [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

n=${ZT_XVFB_DISPLAY:-90}
while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do
  n=$((n + 1))
done

Xvfb ":${n}" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xpid=$!
trap 'kill $xpid 2>/dev/null || true; wait $xpid 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X${n}" ] && break
  if ! kill -0 $xpid 2>/dev/null; then
    echo "xvfb: the X server did not start" >&2
    exit 1
  fi
  sleep 0.1
done

export DISPLAY=":${n}"
# Mesa renders in software: same pixels on every machine.
export LIBGL_ALWAYS_SOFTWARE=1
"$@"

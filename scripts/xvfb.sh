#!/usr/bin/env bash
# Runs a command under a private Xvfb display, or under $DISPLAY when
# ZT_USE_DISPLAY=1 asks for the existing one.
set -euo pipefail

if [ "${ZT_USE_DISPLAY:-0}" = "1" ] && [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

# The server picks a free display number itself and tells it through a
# file (-displayfd): two scripts started at once never take the same one.
numfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$numfile" >/dev/null 2>&1 &
xpid=$!
trap 'kill $xpid 2>/dev/null || true; wait $xpid 2>/dev/null || true; rm -f "$numfile"' EXIT

# Up to thirty seconds: a busy machine may start the server slowly.
n=
for _ in $(seq 1 300); do
  # The number and a new line, written once the server takes connections.
  if [ "$(wc -l < "$numfile")" -ge 1 ]; then
    n=$(tr -dc 0-9 < "$numfile")
    break
  fi
  if ! kill -0 $xpid 2>/dev/null; then
    echo "xvfb: the X server did not start" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$n" ]; then
  echo "xvfb: the X server did not start" >&2
  exit 1
fi

export DISPLAY=":${n}"
# Mesa renders in software: same pixels on every machine.
export LIBGL_ALWAYS_SOFTWARE=1
"$@"

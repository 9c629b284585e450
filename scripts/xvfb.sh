#!/usr/bin/env bash
# Runs a command under a private Xvfb display, or under $DISPLAY when
# ZT_USE_DISPLAY=1 asks for the existing one. ZT_XVFB_ARGS, when set,
# replaces the server's screens (-screen 0 1280x1024x24); the server
# takes no TCP connections unless they name -listen.
#
# The display is the first free one from :99 up, never one of the first
# displays, where real servers run and where the library falls back to
# ":0" when DISPLAY names no server. A number whose lock file or socket is
# there is passed over; two scripts that try one number at once meet at
# its lock file, which only one server takes, and the other goes on to
# the next.
set -euo pipefail

if [ "${ZT_USE_DISPLAY:-0}" = "1" ] && [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

# The server tells its parent that it takes connections with SIGUSR1
# when it starts with that signal ignored; a shell started with the signal
# ignored cannot catch it, so it starts again with the signal's default.
if [ -n "$(trap -p USR1)" ]; then
  exec env --default-signal=USR1 bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck disable=SC2206 # the arguments are words
args=(${ZT_XVFB_ARGS:--screen 0 1280x1024x24} -noreset)
case " ${args[*]} " in
  *" -listen "*) ;;
  *) args+=(-nolisten tcp) ;;
esac

first=99
last=$((first + 900))
log=$(mktemp)
xpid=
trap 'if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; fi
      rm -f "$log"' EXIT
ready=0
trap 'ready=1' USR1

taken() { [ -e "/tmp/.X$1-lock" ] || [ -e "/tmp/.X11-unix/X$1" ]; }

n=$first
while :; do
  if [ "$n" -gt "$last" ]; then
    echo "xvfb: no display free from :$first to :$last" >&2
    exit 1
  fi
  if taken "$n"; then
    n=$((n + 1))
    continue
  fi
  (trap '' USR1; exec Xvfb ":$n" "${args[@]}" </dev/null >"$log" 2>&1) &
  xpid=$!
  # Up to thirty seconds: a busy machine may start the server slowly.
  for _ in $(seq 1 300); do
    [ "$ready" = 1 ] && break
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$ready" = 1 ] && break
  if kill -0 "$xpid" 2>/dev/null; then
    echo "xvfb: the X server on :$n did not start in thirty seconds" >&2
    exit 1
  fi
  wait "$xpid" || true
  xpid=
  # Another server took the number first (its lock, or its socket when it
  # keeps no lock): the next one.
  if taken "$n" || grep -q "already active\|already running" "$log"; then
    n=$((n + 1))
    continue
  fi
  echo "xvfb: the X server did not start on :$n:" >&2
  cat "$log" >&2
  exit 1
done

export DISPLAY=":$n"
# Mesa renders in software: same pixels on every machine.
export LIBGL_ALWAYS_SOFTWARE=1
"$@"

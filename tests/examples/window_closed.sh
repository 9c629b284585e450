#!/usr/bin/env bash
# The viewer's window closed under it, on an X server of its own with a
# window manager (openbox): destroyed by another client, or closed with
# the window manager's close key, while the viewer flies its frames and
# while it holds the window after its last one. The viewer ends then: it
# says that the window was closed (not that it did not open), prints the
# figures of the frames it flew (in flight, fewer than it was asked) and
# ends with status 3.
#
#   window_closed.sh VIEWER WORK
set -u
viewer=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
most=2147483647
for tool in openbox xdotool xprop; do
  command -v "$tool" >/dev/null || {
    echo "window closed: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  }
done

openbox >"$work/openbox.log" 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null' EXIT
# Ready once it has set up its check window on the root.
for _ in $(seq 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || {
  echo "window closed: openbox did not start" >&2
  cat "$work/openbox.log" >&2
  exit 1
}

# How a case takes the window away.
take() {
  case "$1" in
    destroyed) xdotool windowclose "$2" ;;
    closed) xdotool windowactivate --sync "$2" key --clearmodifiers alt+F4 ;;
  esac
}

failed=0
# Each case: how the window goes, and when: "flying" (a second into a
# flight that would not end), "held" (while the window is held after the
# last of 30 frames).
for how in destroyed closed; do
  for when in flying held; do
    name="$how while $when"
    if [ "$when" = flying ]; then
      args=(--frames "$most")
      message="viewer: the window was closed after frame "
    else
      args=(--frames 30 --hold 86400)
      message="viewer: the window was closed while held"
    fi
    rm -f "$work/out" "$work/err"
    # A viewer that never ends is stopped, and the case fails.
    timeout 600 "$viewer" "${args[@]}" --output "$work/shot.rgb" >"$work/out" 2>"$work/err" &
    pid=$!
    # The viewer's X window (made before the GL window inside it).
    id=$(xdotool search --sync --name '^Zentro viewer$' | sort -n | head -1)
    if [ "$when" = flying ]; then
      sleep 1
      # The window manager's close asks the window to close once the
      # window takes that request (from its first frame on); before, it
      # would end the client.
      if [ "$how" = closed ]; then
        until xprop -id "$id" WM_PROTOCOLS 2>/dev/null | grep -q WM_DELETE_WINDOW ||
          ! kill -0 "$pid" 2>/dev/null; do
          sleep 0.1
        done
      fi
    else
      until grep -q '^viewer: window .* held' "$work/out" || ! kill -0 "$pid" 2>/dev/null; do
        sleep 0.1
      done
    fi
    take "$how" "$id"
    wait "$pid"
    status=$?
    fail() {
      echo "FAIL: $name: $*" >&2
      cat "$work/out" "$work/err" >&2
      failed=1
    }
    flown=$(sed -n 's/^viewer: \([0-9]*\) frames\{0,1\}, .*/\1/p' "$work/out")
    if [ "$status" != 3 ]; then
      fail "the viewer answered $status"
    elif ! grep -q "^$message" "$work/err"; then
      fail "no message that the window was closed"
    elif grep -q "did not open" "$work/err"; then
      fail "said the window did not open"
    elif [ -z "$flown" ] || ! grep -q "^viewer: the overlay's last period: " "$work/out"; then
      fail "no figures of the frames flown"
    elif [ "$when" = flying ] && [ "$flown" -ge "$most" ]; then
      fail "flew all its frames"
    elif [ "$when" = held ] && [ "$flown" != 30 ]; then
      fail "flew $flown frames, not 30"
    else
      echo "window closed: $name: ended after $flown frames with status 3"
    fi
  done
done
exit "$failed"

#!/usr/bin/env bash
# The first application on a DXF drawing that ezdxf writes (a cube and a
# face): under the display it is given it draws the drawing and exits 0;
# with no X server reachable it says that its window did not open and
# exits 1, whether DISPLAY names a server that cannot be reached or is
# unset (the library then tries :0). No server is reachable in private
# network and mount namespaces: the network one hides the servers'
# abstract sockets and every TCP port, an empty file system over
# /tmp/.X11-unix their socket files. Where the machine allows no such
# namespaces the test is skipped (status 77), saying why. In them, with a
# server of its own on :0 and DISPLAY naming none, the window opens on
# :0, the library's fall-back.
#
#   first_app_display.sh FIRST_APP SOURCE WORK
set -u
app=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "first_app display: $*" >&2
  exit 1
}

/usr/bin/python3 "$source/tests/loaders/plugins/dxf_oracle.py" write "$work" draw ||
  fail "ezdxf did not write the drawing"
drawing=$work/draw.dxf

out=$("$app" "$drawing" 2>"$work/err")
status=$?
cat "$work/err" >&2
[ "$status" = 0 ] || fail "first_app answered $status under DISPLAY=${DISPLAY:-}: $out"
grep -q "^first_app: 120 frames of .*draw.dxf drawn; the last covers [1-9]" <<<"$out" ||
  fail "first_app: $out"
echo "$out"

# Runs its arguments where no X server is reachable.
hidden() {
  "${unshare[@]}" sh -c '[ ! -d /tmp/.X11-unix ] || mount -t tmpfs -o size=64k tmpfs /tmp/.X11-unix &&
                         exec "$@"' sh "$@"
}
# As root, or else as root of a user namespace of its own.
unshare=(unshare --net --mount)
if ! hidden true 2>/dev/null; then
  unshare=(unshare --user --map-root-user --net --mount)
  why=$(hidden true 2>&1) || {
    echo "first_app display: skipped: this machine allows no private network and mount" \
         "namespaces ($why)"
    exit 77
  }
fi
if hidden xdpyinfo -display "${DISPLAY:-:0}" >/dev/null 2>&1 ||
   hidden xdpyinfo -display :0 >/dev/null 2>&1; then
  echo "first_app display: skipped: an X server answers even in private namespaces"
  exit 77
fi

for display in "${DISPLAY:-:0}" unset; do
  if [ "$display" = unset ]; then
    out=$(hidden env -u DISPLAY "$app" "$drawing" 2>"$work/err")
  else
    out=$(hidden env DISPLAY="$display" "$app" "$drawing" 2>"$work/err")
  fi
  status=$?
  [ "$status" = 1 ] || fail "with DISPLAY $display and no server, first_app answered $status: $out"
  grep -qxF "first_app: the window did not open: no X server answers at DISPLAY, nor at :0" \
    "$work/err" || { cat "$work/err" >&2; fail "with DISPLAY $display: no message of its own"; }
  ! grep -q "frames of" <<<"$out" || fail "with DISPLAY $display it reported frames: $out"
done
echo "first_app display: with no server reachable (DISPLAY stale or unset) its own message and status 1"

# A DISPLAY that names no server, and a server on :0 in the namespaces:
# the window opens there. The server's socket file goes into the empty
# file system over /tmp/.X11-unix, seen by nothing outside (where no such
# folder is, the case is left out: the socket would be made outside).
if [ ! -d /tmp/.X11-unix ]; then
  echo "first_app display: no /tmp/.X11-unix to cover: the fall-back to :0 is not tried"
  exit 0
fi
out=$(hidden bash -c '
  Xvfb :0 -nolisten tcp -nolock -displayfd 3 3>"$1/number" >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 1 300); do
    [ -s "$1/number" ] && break
    sleep 0.1
  done
  DISPLAY=:57 "$2" "$3"
  status=$?
  kill $server
  wait $server
  exit $status' sh "$work" "$app" "$drawing" 2>"$work/err")
status=$?
[ "$status" = 0 ] || { cat "$work/err" >&2; fail "DISPLAY :57 and a server on :0: first_app answered $status: $out"; }
grep -q "^first_app: 120 frames of .*draw.dxf drawn; the last covers [1-9]" <<<"$out" ||
  fail "DISPLAY :57 and a server on :0: $out"
echo "first_app display: DISPLAY :57 names no server; the window opened on :0"

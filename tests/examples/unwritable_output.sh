#!/usr/bin/env bash
# The viewer given a picture it cannot write, a path below a regular file:
# it flies its frames, prints its figures, names the file in its own
# message with the image library's reason, and ends with status 1.
#
#   unwritable_output.sh VIEWER WORK
set -u
viewer=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
: >"$work/plain"
picture=$work/plain/shot.rgb
"$viewer" --frames 20 --output "$picture" >"$work/out" 2>"$work/err"
status=$?
fail() {
  echo "unwritable output: $*" >&2
  cat "$work/out" "$work/err" >&2
  exit 1
}
[ "$status" = 1 ] || fail "the viewer answered $status"
grep -q "^viewer: 20 frames, intervals " "$work/out" || fail "no frame figures"
grep -q "^viewer: the overlay's last period: " "$work/out" || fail "no overlay figures"
grep -qF "viewer: could not write $picture: iopen: can't open output file $picture" "$work/err" ||
  fail "no message naming $picture"
[ ! -e "$picture" ] || fail "$picture exists"
echo "unwritable output: reported, figures printed, status 1"

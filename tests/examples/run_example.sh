#!/usr/bin/env bash
# scripts/run-example.sh reads its arguments as the viewer does: run from
# a folder of its own, in a copy of the repository's scripts whose set-up
# and build do nothing (the viewer and the database writer already built
# stand in the build folder), it ends as the viewer given the same
# arguments does: refused command lines with the viewer's message and
# status 2, and a database and a picture named by relative paths with
# spaces drawn, saved and converted.
#
#   run_example.sh VIEWER MAKE_TOWN SOURCE WORK
set -u
viewer=$1 make_town=$2 source=$3 work=$4
rm -rf "$work"
mkdir -p "$work/repo/scripts" "$work/repo/build/release/examples" "$work/bin" "$work/start"
cp "$source/scripts/run-example.sh" "$source/scripts/xvfb.sh" "$work/repo/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/repo/scripts/setup.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
chmod +x "$work/bin/cmake"
for tool in "zentro-viewer:$viewer" "make_town:$make_town"; do
  printf '#!/bin/sh\nexec "%s" "$@"\n' "${tool#*:}" >"$work/repo/build/release/examples/${tool%%:*}"
  chmod +x "$work/repo/build/release/examples/${tool%%:*}"
done
export PATH="$work/bin:$PATH"
cd "$work/start"
mkdir -p "my town"
"$make_town" "my town" >/dev/null

failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# Command lines the viewer refuses: the script ends as it does.
cases=(
  $'a.flt\nb.flt'
  $'my town/town.flt\n--frames\n5\nmy town/town.flt'
  $'--frames'
  $'--output'
  $'--frames\n5\n--shot'
)
for c in "${cases[@]}"; do
  mapfile -t args <<<"$c"
  "$viewer" "${args[@]}" >/dev/null 2>"$work/viewer.err"
  want=$?
  bash "$work/repo/scripts/run-example.sh" "${args[@]}" >/dev/null 2>"$work/script.err"
  got=$?
  if [ "$got" != "$want" ] || [ "$want" != 2 ] || ! diff -q "$work/viewer.err" "$work/script.err" >/dev/null; then
    fail "run-example.sh $(printf '[%s] ' "${args[@]}")ended $got, the viewer $want:"
    diff "$work/viewer.err" "$work/script.err" >&2
  fi
done

# A database and a picture by relative paths with spaces.
bash "$work/repo/scripts/run-example.sh" --frames 10 --output "my shots/a shot.rgb" \
  "my town/town.flt" >"$work/script.out" 2>&1
status=$?
if [ "$status" != 0 ]; then
  fail "run-example.sh on my town/town.flt ended $status"
  cat "$work/script.out" >&2
elif ! grep -q "^viewer: frame 10 saved in my shots/a shot.rgb$" "$work/script.out"; then
  fail "the viewer did not save my shots/a shot.rgb"
  cat "$work/script.out" >&2
elif [ ! -s "my shots/a shot.png" ]; then
  fail "no my shots/a shot.png"
fi
[ "$failed" = 0 ] || exit 1
echo "run-example: ${#cases[@]} refused command lines end as the viewer's; relative paths with spaces drawn and saved"

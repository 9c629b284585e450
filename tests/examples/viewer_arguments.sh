#!/usr/bin/env bash
# The viewer's command line, wrong: numbers malformed or out of range,
# options it does not have, values missing, a second database. Each is
# named on stderr with what is wrong with it, followed by the usage line,
# and the viewer ends with status 2 before it opens a window.
#
#   viewer_arguments.sh VIEWER
set -u
viewer=$1
usage="usage: viewer [--frames N] [--shot N] [--output FILE] [--hold SECONDS] [DATABASE]"
frames="not a whole number from 2 to 2147483647"
shot="not a whole number from 1 to 2147483647"
hold="not a number of seconds from 0 to 86400"
other="not an option, or an option without its value"

# Each case: the arguments (one a line), then the message expected.
cases=(
  $'--frames\n10abc'                "--frames 10abc: $frames"
  $'--frames=10abc'                 "--frames=10abc: $frames"
  $'--frames\n99999999999999'       "--frames 99999999999999: $frames"
  $'--frames\n2147483648'           "--frames 2147483648: $frames"
  $'--frames\n1'                    "--frames 1: $frames"
  $'--frames\n-5'                   "--frames -5: $frames"
  $'--frames\n 12'                  "--frames  12: $frames"
  $'--frames\n0x10'                 "--frames 0x10: $frames"
  $'--frames\n12.0'                 "--frames 12.0: $frames"
  $'--frames='                      "--frames=: $frames"
  $'--frames\n'                     "--frames : $frames"
  $'--shot\n0'                      "--shot 0: $shot"
  $'--shot\n3x'                     "--shot 3x: $shot"
  $'--shot\n-99999999999999999999'  "--shot -99999999999999999999: $shot"
  $'--hold\nabc'                    "--hold abc: $hold"
  $'--hold\n-1'                     "--hold -1: $hold"
  $'--hold\n1s'                     "--hold 1s: $hold"
  $'--hold\nnan'                    "--hold nan: $hold"
  $'--hold\ninf'                    "--hold inf: $hold"
  $'--hold\n1e400'                  "--hold 1e400: $hold"
  $'--hold\n86401'                  "--hold 86401: $hold"
  $'--hold='                        "--hold=: $hold"
  $'--frames'                       "--frames: $other"
  $'--hold'                         "--hold: $other"
  $'--frame\n10'                    "--frame: $other"
  $'a.flt\nb.flt'                   "b.flt: a second database"
)
failed=0
for ((k = 0; k < ${#cases[@]}; k += 2)); do
  mapfile -t args <<<"${cases[k]}"
  expected="viewer: ${cases[k + 1]}"
  err=$("$viewer" "${args[@]}" 2>&1 >/dev/null)
  status=$?
  if [ "$status" != 2 ] || [ "$err" != "$expected"$'\n'"$usage" ]; then
    echo "FAIL: viewer $(printf '[%s] ' "${args[@]}")answered $status:" >&2
    printf '%s\n' "$err" >&2
    echo "  expected: $expected" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1
echo "viewer arguments: $((${#cases[@]} / 2)) command lines refused with their argument named, the usage line and status 2"

#!/usr/bin/env bash
# The options a fuzz run gives libFuzzer (scripts/fuzz.sh --options, which
# builds nothing): each input has 60 seconds unless the options given set
# a -timeout of their own, which then stands alone, and findings are named
# after the target in the fuzz folder (TARGET-timeout-* and the rest).
set -euo pipefail
fuzz=$(cd "$(dirname "$0")/../.." && pwd)/scripts/fuzz.sh
out=${ZT_FUZZ_DIR:?the fuzz folder}
status=0

# The options given after "--", then the one timeout, the run's length and
# the target whose findings the run names.
expect() {
  local args=() timeout seconds target got
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  shift
  timeout=$1 seconds=$2 target=$3
  got=$(bash "$fuzz" --options "${args[@]}")
  if [ "$(grep -c -- '^-timeout=' <<<"$got")" != 1 ] ||
     ! grep -qx -- "-timeout=$timeout" <<<"$got" ||
     ! grep -qx -- "-max_total_time=$seconds" <<<"$got" ||
     ! grep -qx -- "-artifact_prefix=$out/$target-" <<<"$got"; then
    echo "fuzz_options: ${args[*]:-(none)}: want -timeout=$timeout once," \
         "-max_total_time=$seconds and findings named $target-*; got:" $got >&2
    status=1
  fi
}

expect -- 60 120 rgbimage
expect dxf -- 60 120 dxf
expect evt 30 -runs=3 -- 60 30 evt
expect dxf 30 -timeout=5 -- 5 30 dxf
expect 10 -timeout=0 -runs=5 -- 0 10 rgbimage
expect asd 600 -max_len=100 -timeout=1200 -- 1200 600 asd
exit $status

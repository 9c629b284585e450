#!/usr/bin/env bash
# The soaks in an optimised build, 10^5 frames each (or the count given):
# the frame loop's, whose frames each make a geode and delete the one
# before, and a terrain node's, a channel flying over a paged terrain with
# damaged tiles; the heap must stay flat from frame 10^3 on. The test
# suite runs the same soaks for 10^4 frames under the sanitizers, and
# this script's filters in one process each (scripts/soak-frame and
# scripts/soak-asd, in the test.cmake of tests/zt/frame and tests/zt/asd).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
build=${ZT_SOAK_BUILD_DIR:-build/soak}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZT_BUILD_TESTS=ON -DZT_BUILD_BENCH=OFF -DZT_BUILD_EXAMPLES=OFF
cmake --build "$build" -j "${ZT_JOBS:-$(nproc)}" --target test_zt_frame test_zt_asd
ZT_SOAK_FRAMES=${1:-100000} bash scripts/xvfb.sh "$build/tests/test_zt_frame" \
  --gtest_filter='Soak.*'
ZT_SOAK_FRAMES=${1:-100000} bash scripts/xvfb.sh "$build/tests/test_zt_asd" \
  --gtest_filter='ASDSoak.*'

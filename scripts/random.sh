#!/usr/bin/env bash
# The randomised checks in an optimised build with the default allocator,
# run far longer than the suite's fixed samples: 10^5 steps (or the count
# given) of geometry sets and morphs taking and replacing plain arrays that
# lie right after small blocks, 10^5 segments from each distance through
# spheres, and one scene for every hundred steps of every kind of
# transform and billboard drawn with and without view culling. The suite
# runs this script's filters in one process each at small counts
# (scripts/random-*, in the test.cmake of the programs' folders).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
build=${ZT_RANDOM_BUILD_DIR:-build/soak}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZT_BUILD_TESTS=ON -DZT_BUILD_BENCH=OFF -DZT_BUILD_EXAMPLES=OFF
cmake --build "$build" -j "${ZT_JOBS:-$(nproc)}" --target test_zt_kinds test_zt_xform test_qv_math
steps=${1:-100000}
ZT_RANDOM_STEPS=$steps bash scripts/xvfb.sh "$build/tests/test_zt_kinds" \
  --gtest_filter='MorphRecords.PlainArraysAfterSmallBlocksAreNeverCounted'
ZT_RANDOM_STEPS=$steps "$build/tests/test_qv_math" \
  --gtest_filter='SegmentTest.AgainstTheSphereFromAfar'
ZT_RANDOM_STEPS=$((steps / 100)) bash scripts/xvfb.sh "$build/tests/test_zt_xform" \
  --gtest_filter='XformRandom.*'

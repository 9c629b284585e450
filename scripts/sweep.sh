#!/usr/bin/env bash
# The terrain's watertightness sweep in an optimised build: random height
# grids made by the terrain builder, queried along lines through 2000
# random points per grid (or the count given) besides every vertex and
# edge midpoint, against a brute force in double; prints the cases,
# grazing lines and faults per grid and query kind; then segments through
# the outer posts of as many random terrains, through the node and through
# the terrain itself. The test suite runs the same sweep with 64 random
# points per grid and 200 terrains under the sanitizers, and runs this
# script's filter in one process too (scripts/sweep in
# tests/zt/terrain/test.cmake).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
build=${ZT_SWEEP_BUILD_DIR:-build/sweep}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZT_BUILD_TESTS=ON -DZT_BUILD_BENCH=OFF -DZT_BUILD_EXAMPLES=OFF
cmake --build "$build" -j "${ZT_JOBS:-$(nproc)}" --target test_zt_terrain
ZT_TERRAIN_SWEEP=${1:-2000} bash scripts/xvfb.sh "$build/tests/test_zt_terrain" \
  --gtest_filter='TerrainWatertight.*'

#!/usr/bin/env bash
# Installs what is missing, builds the toolkit and runs its frame-loop
# example (under a private Xvfb display when no display is set). The
# example's last frame is written to $build/frameloop.rgb, and converted
# to $build/frameloop.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

build=${ZT_EXAMPLE_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZT_BUILD_TESTS=OFF -DZT_BUILD_BENCH=OFF -DZT_BUILD_EXAMPLES=ON
cmake --build "$build" -j "$(nproc)" --target frameloop

picture="$build/frameloop.rgb"
if [ -n "${DISPLAY:-}" ]; then
  ZT_USE_DISPLAY=1 bash scripts/xvfb.sh "$build/examples/frameloop" "$picture"
else
  bash scripts/xvfb.sh "$build/examples/frameloop" "$picture"
fi
convert "$picture" "$build/frameloop.png"
echo "run-example: the picture is $picture (and $build/frameloop.png)"

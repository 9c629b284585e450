#!/usr/bin/env bash
# Installs what is missing, builds the toolkit with the example viewer
# and every loader plug-in it may open, writes the example
# OpenFlight database and runs the example viewer on it (under a private
# Xvfb display when no display is set) for ten seconds. The viewer's last
# frame is written to $build/viewer.rgb, and converted to
# $build/viewer.png. Arguments are passed to the viewer;
# ZT_EXAMPLE_DATABASE names another database to show.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

build=${ZT_EXAMPLE_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZT_BUILD_TESTS=OFF -DZT_BUILD_BENCH=OFF -DZT_BUILD_EXAMPLES=ON
cmake --build "$build" -j "${ZT_JOBS:-$(nproc)}" --target viewer make_town
mkdir -p "$build/town"
"$build/examples/make_town" "$build/town"
database=${ZT_EXAMPLE_DATABASE:-$build/town/town.flt}

picture="$build/viewer.rgb"
if [ -n "${DISPLAY:-}" ]; then
  ZT_USE_DISPLAY=1 bash scripts/xvfb.sh "$build/examples/zentro-viewer" --output "$picture" "$@" "$database"
else
  bash scripts/xvfb.sh "$build/examples/zentro-viewer" --output "$picture" "$@" "$database"
fi
convert "$picture" "$build/viewer.png"
echo "run-example: the picture is $picture (and $build/viewer.png)"

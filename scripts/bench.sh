#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them (all, or those named).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
# The comparison with OpenSceneGraph needs its development package; without
# it that one program is left out.
bash scripts/setup.sh libopenscenegraph-dev ||
  echo "bench: OpenSceneGraph could not be installed; bench_osg is not built" >&2
build=${ZT_BENCH_BUILD_DIR:-build/bench}
jobs=${ZT_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZT_BUILD_TESTS=OFF -DZT_BUILD_BENCH=ON -DZT_BUILD_EXAMPLES=OFF
cmake --build "$build" -j "$jobs"
progs=("$@")
if [ ${#progs[@]} -eq 0 ]; then
  mapfile -t progs < <(find "$build/bench" -maxdepth 1 -type f -name 'bench_*' -perm -u+x | sort)
fi
for p in "${progs[@]}"; do
  [ -x "$p" ] || p="$build/bench/$p"
  echo "== $p"
  bash scripts/xvfb.sh "$p" --benchmark_counters_tabular=true
done

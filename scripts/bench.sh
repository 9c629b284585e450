#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them (all, or those named).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
build=${ZT_BENCH_BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZT_BUILD_TESTS=OFF -DZT_BUILD_BENCH=ON -DZT_BUILD_EXAMPLES=OFF
cmake --build "$build" -j "$(nproc)"
progs=("$@")
if [ ${#progs[@]} -eq 0 ]; then
  mapfile -t progs < <(find "$build/bench" -maxdepth 1 -type f -name 'bench_*' -perm -u+x | sort)
fi
for p in "${progs[@]}"; do
  [ -x "$p" ] || p="$build/bench/$p"
  echo "== $p"
  bash scripts/xvfb.sh "$p" --benchmark_counters_tabular=true
done

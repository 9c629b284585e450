#!/usr/bin/env bash
# Fuzzes the run-length RGB image reader with libFuzzer (clang, AddressSanitizer
# and UndefinedBehaviorSanitizer), starting from the seed files in
# tests/data/rgbimage-seeds. Findings land in build/fuzz/ as crash-* files.
#
#   bash scripts/fuzz.sh [seconds, default 120] [more libFuzzer options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${1:-120}
shift || true

bash scripts/setup.sh clang libclang-rt-dev

out=build/fuzz
mkdir -p "$out/corpus"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined \
        -fno-sanitize-recover=undefined -Iinclude \
        libqv/texture/rgbimage.cpp tests/qv/texture/rgbimage_fuzz.cpp \
        -o "$out/rgbimage_fuzz"

export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1"
# The first folder collects what the run finds; the seeds are read only.
"$out/rgbimage_fuzz" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 \
    -artifact_prefix="$out/" -print_final_stats=1 "$@" \
    "$out/corpus" tests/data/rgbimage-seeds

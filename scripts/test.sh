#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test under a private Xvfb
# display. Exits non-zero when any test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

build=${ZT_TEST_BUILD_DIR:-build/asan}
jobs=${ZT_JOBS:-$(nproc)}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZT_SANITIZE=ON \
      -DZT_BUILD_BENCH=OFF -DZT_BUILD_EXAMPLES=ON
cmake --build "$build" -j "$jobs"

# intercept_tls_get_addr=0: this compiler's leak checker misreads the
# dynamic thread-local storage of the OpenGL driver it loads and crashes
# at exit ("Tracer caught signal 11"), failing tests that passed.
export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Each test's time limit only ends a hung test: the slowest take a minute
# or two on a 2-core machine busy with other work, under the sanitizers.
bash scripts/xvfb.sh ctest --test-dir "$build" -j "$jobs" --output-on-failure \
     --timeout 1200 "$@"

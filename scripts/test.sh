#!/usr/bin/env bash
# Sets up everything and runs every test: the C++ core tests, the replay of
# the fuzz targets' seeds and regressions and the layering check (plain and
# under AddressSanitizer + UndefinedBehaviorSanitizer), the thread test under
# ThreadSanitizer, the Python tests, and a short fuzzing run.
#   ORLUNE_SKIP_SANITIZERS=1  skip the AddressSanitizer/UBSan build
#   ORLUNE_SKIP_TSAN=1        skip the ThreadSanitizer build
#   ORLUNE_SKIP_FUZZ=1        skip the fuzzing run (ORLUNE_FUZZ_SECONDS sets its length, default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

# Each part's run time, printed as it ends and again at the end.
timings=()
step_started=$SECONDS
step_done() {
  timings+=("$(printf '%-40s %5d s' "$1" $((SECONDS - step_started)))")
  echo "== $1: $((SECONDS - step_started)) s"
  step_started=$SECONDS
}
trap 'printf "%s\n" "== run times" "${timings[@]}"' EXIT

bash scripts/install.sh
step_done "setup (system packages, Python build)"

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/tests -G Ninja -DORLUNE_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/tests -j "$jobs"
ctest --test-dir build/tests --output-on-failure -j "$jobs"
step_done "C++ build and tests"

if [ "${ORLUNE_SKIP_SANITIZERS:-0}" != "1" ]; then
  cmake -S . -B build/sanitize -G Ninja -DORLUNE_BUILD_TESTS=ON -DORLUNE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build build/sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
  step_done "ASan+UBSan build and tests"
fi

if [ "${ORLUNE_SKIP_TSAN:-0}" != "1" ]; then
  # Only the core and the thread test are built here.
  cmake -S . -B build/tsan -G Ninja -DORLUNE_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/tsan -j "$jobs" --target orlune_thread_tests
  # Without address-space randomisation, so the sanitizer's fixed memory
  # layout fits on kernels with many random mmap bits; where that cannot be
  # switched off, the test runs as it is.
  norandom=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "${norandom[@]}" build/tsan/orlune_thread_tests
  step_done "TSan build and thread test"
fi

# Headless Chromium for the test of the HTML batch report in a browser (the
# test is skipped, saying why, where it cannot be installed).
if ! command -v chromium >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  { $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends chromium >/dev/null; } \
    || echo "== chromium could not be installed: the browser test of the HTML report is skipped"
fi
step_done "chromium for the browser test"

python3 -m pytest -q tests/python
step_done "Python tests"

if [ "${ORLUNE_SKIP_FUZZ:-0}" != "1" ]; then
  bash scripts/fuzz.sh
  step_done "fuzz build and run"
fi

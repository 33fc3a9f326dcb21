#!/usr/bin/env bash
# Sets up everything and runs every test: the C++ core tests (plain and under
# AddressSanitizer + UndefinedBehaviorSanitizer) and the Python tests.
#   ORLUNE_SKIP_SANITIZERS=1  skip the sanitizer build
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/tests -G Ninja -DORLUNE_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/tests -j "$jobs"
ctest --test-dir build/tests --output-on-failure -j "$jobs"

if [ "${ORLUNE_SKIP_SANITIZERS:-0}" != "1" ]; then
  cmake -S . -B build/sanitize -G Ninja -DORLUNE_BUILD_TESTS=ON -DORLUNE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build build/sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
fi

python3 -m pytest -q tests/python

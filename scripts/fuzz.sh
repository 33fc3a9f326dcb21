#!/usr/bin/env bash
# Builds fuzz_validate (clang, libFuzzer + AddressSanitizer + UBSan) in
# build/fuzz and runs it over a seed corpus generated from the test fixtures.
#   ORLUNE_FUZZ_SECONDS   length of the run (default 60)
#   ORLUNE_FUZZ_SEED      libFuzzer seed (default fixed, so CI runs are repeatable; 0 = random)
# Extra arguments go to libFuzzer. New inputs are kept in build/fuzz/corpus;
# crashes, timeouts and out-of-memory inputs are saved in build/fuzz/artifacts
# and end the run with a failure. Record each one as a regression fixture with
#   python3 fuzz/to_regression.py ARTIFACT SHORT-NAME
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-system-deps.sh --fuzz

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/fuzz -G Ninja -DORLUNE_BUILD_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzz_validate

seeds=build/fuzz/seeds
rm -rf "$seeds"
python3 fuzz/make_corpus.py "$seeds"
# The recorded regressions run first, under the sanitizers.
codes=(1b 1a 2b 2a 2u 3b 3a 3u ua1 auto)
for fixture in tests/python/fixtures/regressions/*.pdf; do
  [ -e "$fixture" ] || continue
  stem=$(basename "$fixture" .pdf)
  code=${stem##*__}
  selector=9
  for i in "${!codes[@]}"; do [ "${codes[$i]}" = "$code" ] && selector=$i; done
  { printf "\\x$(printf %02x "$selector")"; cat "$fixture"; } > "$seeds/regression-$stem"
done

mkdir -p build/fuzz/corpus build/fuzz/artifacts
status=0
symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
ASAN_SYMBOLIZER_PATH="$symbolizer" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build/fuzz/fuzz_validate -max_total_time="${ORLUNE_FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -seed="${ORLUNE_FUZZ_SEED:-20261213}" -dict=fuzz/pdf.dict -print_funcs=0 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/artifacts/ "$@" build/fuzz/corpus "$seeds" || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz_validate found a failing input (status $status):" >&2
  ls -1t build/fuzz/artifacts/ | head -5 | sed 's|^|  build/fuzz/artifacts/|' >&2
  echo "record it with: python3 fuzz/to_regression.py ARTIFACT SHORT-NAME" >&2
fi
exit "$status"

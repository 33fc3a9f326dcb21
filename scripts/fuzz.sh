#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer + AddressSanitizer + UBSan) in
# build/fuzz and runs each over its seed corpus:
#   fuzz_validate        the whole validator in both modes (seeds generated
#                        from the test fixtures, plus the committed ones)
#   fuzz_raw_parser      the raw value parser and the file-structure scan
#   fuzz_content_tokens  the content-stream tokenizer and its scans
#   fuzz_xmp             XMP packet parsing
#   fuzz_font_programs   the embedded font program readers (Type 1 as PFA
#                        and PFB, CFF, TrueType, cmap subtables)
#   fuzz_cmaps           embedded CMap parsing and decoding, ToUnicode CMaps
#   ORLUNE_FUZZ_SECONDS   length of the whole run (default 60): the small
#                         targets get a twelfth each (5 s of 60), fuzz_validate
#                         the rest
#   ORLUNE_FUZZ_SEED      libFuzzer seed (default fixed, so CI runs are repeatable; 0 = random)
#   ORLUNE_FUZZ_TARGETS   the targets to run (default all six, in the order above)
# Extra arguments go to libFuzzer (every target). New inputs are kept in
# build/fuzz/corpus/TARGET; crashes, timeouts and out-of-memory inputs are
# saved in build/fuzz/artifacts/TARGET and end the run with a failure.
# Record a fuzz_validate one as a regression fixture with
#   python3 fuzz/to_regression.py ARTIFACT SHORT-NAME
# and replay any artifact in an ordinary build with
#   build/dev/fuzz_TARGET_replay ARTIFACT
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-system-deps.sh --fuzz

targets=(${ORLUNE_FUZZ_TARGETS:-fuzz_validate fuzz_raw_parser fuzz_content_tokens fuzz_xmp fuzz_font_programs fuzz_cmaps})
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/fuzz -G Ninja -DORLUNE_BUILD_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j "$jobs" --target "${targets[@]}"

# Seeds: the committed ones for every target; fuzz_validate also gets the
# documents the tests build and the recorded regressions, which run first.
seeds=build/fuzz/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
for target in "${targets[@]}"; do
  short=${target#fuzz_}
  mkdir -p "$seeds/$short"
  cp fuzz/seeds/"$short"/* "$seeds/$short/"
done
if [[ " ${targets[*]} " == *" fuzz_validate "* ]]; then
  python3 fuzz/make_corpus.py "$seeds/validate"
  codes=(1b 1a 2b 2a 2u 3b 3a 3u ua1 auto)
  for fixture in tests/python/fixtures/regressions/*.pdf; do
    [ -e "$fixture" ] || continue
    stem=$(basename "$fixture" .pdf)
    code=${stem##*__}
    selector=9
    for i in "${!codes[@]}"; do [ "${codes[$i]}" = "$code" ] && selector=$i; done
    { printf "\\x$(printf %02x "$selector")"; cat "$fixture"; } > "$seeds/validate/regression-$stem"
  done
fi

# The time split: a twelfth of the total for each small target, the rest
# for the whole validator, which has by far the most to explore.
total=${ORLUNE_FUZZ_SECONDS:-60}
small=$(( total / 12 > 0 ? total / 12 : 1 ))
seconds_for() {
  if [ "$1" = fuzz_validate ]; then
    local rest=$total
    for other in "${targets[@]}"; do [ "$other" = fuzz_validate ] || rest=$(( rest - small )); done
    echo $(( rest > small ? rest : small ))
  else
    echo "$small"
  fi
}
options_for() {
  case "$1" in
    fuzz_validate) echo "-timeout=10 -max_len=65536 -dict=fuzz/pdf.dict" ;;
    fuzz_raw_parser) echo "-timeout=5 -max_len=65536 -dict=fuzz/pdf.dict" ;;
    fuzz_content_tokens) echo "-timeout=5 -max_len=65536 -dict=fuzz/content.dict" ;;
    fuzz_xmp) echo "-timeout=5 -max_len=32768 -dict=fuzz/xmp.dict" ;;
    fuzz_font_programs) echo "-timeout=5 -max_len=65536" ;;
    fuzz_cmaps) echo "-timeout=5 -max_len=32768" ;;
  esac
}

symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
status=0
for target in "${targets[@]}"; do
  short=${target#fuzz_}
  corpus=build/fuzz/corpus/$short
  artifacts=build/fuzz/artifacts/$short
  mkdir -p "$corpus" "$artifacts"
  seconds=$(seconds_for "$target")
  echo "== $target: $seconds s"
  # shellcheck disable=SC2046
  ASAN_SYMBOLIZER_PATH="$symbolizer" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    build/fuzz/"$target" -max_total_time="$seconds" -rss_limit_mb=2048 $(options_for "$target") \
      -seed="${ORLUNE_FUZZ_SEED:-20261213}" -print_funcs=0 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$@" "$corpus" "$seeds/$short" || {
    code=$?
    status=$code
    echo "$target found a failing input (status $code):" >&2
    ls -1t "$artifacts" | head -5 | sed "s|^|  $artifacts/|" >&2
  }
done
if [ "$status" -ne 0 ]; then
  echo "replay an artifact with build/dev/fuzz_TARGET_replay ARTIFACT (any build with ORLUNE_BUILD_TESTS=ON);" >&2
  echo "record a fuzz_validate one with: python3 fuzz/to_regression.py ARTIFACT SHORT-NAME" >&2
fi
exit "$status"

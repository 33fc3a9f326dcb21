#!/usr/bin/env bash
# Raw scan and value walk against the reader's own structural check on the
# same generated file. Needs the qpdf command (Debian package qpdf).
set -euo pipefail
cd "$(dirname "$0")/.."
objects=${1:-200000}
cmake -S . -B build/bench -G Ninja -DORLUNE_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench >/dev/null
file=$(mktemp --suffix=.pdf)
trap 'rm -f "$file"' EXIT
./build/bench/bench_syntax "$objects" "$file"
start=$(date +%s.%N)
qpdf --check "$file" >/dev/null 2>&1 || true
end=$(date +%s.%N)
echo "qpdf --check: $(echo "$end - $start" | bc) s"

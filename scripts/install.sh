#!/usr/bin/env bash
# Sets up everything: system packages, Python build tools, and the orlune
# package itself (built from this checkout). Safe to re-run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-system-deps.sh
python3 -m pip install -q --disable-pip-version-check "scikit-build-core>=0.8" ninja "cmake>=3.20" "pytest>=7"
python3 -m pip install -q --disable-pip-version-check --no-build-isolation .

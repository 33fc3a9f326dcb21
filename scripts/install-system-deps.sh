#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to re-run.
#   --fuzz  also the clang toolchain the fuzz target is built with
set -euo pipefail
packages=(build-essential pkg-config libqpdf-dev libutf8proc-dev libxml2-dev libgtest-dev libhowardhinnant-date-dev tzdata
          libfreetype-dev poppler-data fonts-dejavu-core fonts-liberation2 fonts-urw-base35)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev llvm-14)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

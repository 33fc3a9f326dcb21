#!/usr/bin/env bash
# Writes PDF/A and PDF/UA documents made by real producers (WeasyPrint,
# Typst, LibreOffice, Ghostscript) into a folder outside the sources, by
# default build/real-files, for bench/compare_reports.py:
#
#   bash bench/real_files.sh [OUTPUT_DIR]
#   python3 bench/compare_reports.py --before /tmp/orlune_before --after build/pypkg build/real-files
#
# Installs what it needs: Debian's ghostscript, LibreOffice Writer (without
# its GUI; ORLUNE_REAL_NO_LIBREOFFICE=1 skips it, a few hundred MB), fonts
# and Pango; WeasyPrint and Typst from PyPI into a virtual environment of
# its own (build/real-files-venv), never into the system's Python.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/real-files}
venv=build/real-files-venv

packages=(ghostscript fonts-dejavu-core fonts-liberation2 libpango-1.0-0 libpangoft2-1.0-0)
[ "${ORLUNE_REAL_NO_LIBREOFFICE:-0}" = "1" ] || packages+=(libreoffice-writer-nogui)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ ! -x "$venv/bin/python" ]; then
  python3 -m venv "$venv"
fi
"$venv/bin/python" -m pip install -q "weasyprint==70.0" "typst==0.15.2"
"$venv/bin/python" bench/real_files.py "$out"

#!/usr/bin/env bash
# Writes PDF/A and PDF/UA documents made by real producers (WeasyPrint,
# Typst, LibreOffice Writer and Draw, Ghostscript, pdflatex with pdfx,
# img2pdf, OCRmyPDF) into a folder outside the sources, by default
# build/real-files, for bench/compare_reports.py:
#
#   bash bench/real_files.sh [OUTPUT_DIR]
#   python3 bench/compare_reports.py --before /tmp/orlune_before --after build/pypkg build/real-files
#
# Installs what it needs: Debian's ghostscript, fonts (DejaVu, Liberation,
# URW's OpenType CFF fonts) and Pango; WeasyPrint, Typst and img2pdf from PyPI
# into a virtual environment of its own (build/real-files-venv), never into
# the system's Python. Each of these producers can be left out with its
# variable set to 1, and one that cannot be installed is skipped:
#   ORLUNE_REAL_NO_LIBREOFFICE  LibreOffice Writer and Draw without their GUI
#                               (a few hundred MB)
#   ORLUNE_REAL_NO_TEX          TeX Live's pdflatex, Latin Modern, and the pdfx
#                               package and its xmpincl taken from Debian's
#                               texlive-latex-extra (unpacked into
#                               build/real-files-texmf: installing the package
#                               would pull in Java libraries)
#   ORLUNE_REAL_NO_CJK          Noto CJK (OpenType CFF) and the CJK LaTeX
#                               package with a Chinese Type 1 font
#   ORLUNE_REAL_NO_OCR          tesseract (English) and OCRmyPDF from PyPI
#   ORLUNE_REAL_NO_IMG2PDF      img2pdf from PyPI
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/real-files}
venv=build/real-files-venv
texmf=build/real-files-texmf
want() { [ "${!1:-0}" != "1" ]; }

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
updated=0
# apt_install GROUP PACKAGE...: installs the missing ones; a group that cannot
# be installed is reported and its producer skipped.
apt_install() {
  local group=$1 missing=() p
  shift
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ $updated -eq 0 ]; then
    $SUDO apt-get update -qq
    updated=1
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
    { echo "real_files: could not install ${missing[*]}; $group is skipped" >&2; return 1; }
}

apt_install base ghostscript fonts-dejavu-core fonts-liberation2 fonts-urw-base35 libpango-1.0-0 libpangoft2-1.0-0
if want ORLUNE_REAL_NO_LIBREOFFICE; then
  apt_install LibreOffice libreoffice-writer-nogui libreoffice-draw-nogui || true
fi
if want ORLUNE_REAL_NO_CJK; then
  apt_install "the CJK fonts" fonts-noto-cjk || true
fi
if want ORLUNE_REAL_NO_TEX; then
  tex=(texlive-latex-base texlive-latex-recommended lmodern)
  want ORLUNE_REAL_NO_CJK && tex+=(latex-cjk-chinese-arphic-gbsn00lp)
  if apt_install TeX "${tex[@]}" && ! kpsewhich pdfx.sty >/dev/null; then
    if [ ! -f "$texmf/pdfx.sty.found" ]; then
      rm -rf "$texmf" && mkdir -p "$texmf"
      ( cd "$texmf" && apt-get download -qq texlive-latex-extra 2>/dev/null && dpkg-deb -x texlive-latex-extra_*.deb deb &&
        mv deb/usr/share/texlive/texmf-dist/tex/latex/pdfx deb/usr/share/texlive/texmf-dist/tex/latex/xmpincl . &&
        rm -rf deb texlive-latex-extra_*.deb && touch pdfx.sty.found ) ||
        echo "real_files: could not fetch pdfx from texlive-latex-extra; TeX is skipped" >&2
    fi
    TEXINPUTS=".:$PWD/$texmf//:${TEXINPUTS:-}"
    export TEXINPUTS
  fi
fi
if want ORLUNE_REAL_NO_OCR; then
  apt_install OCR tesseract-ocr tesseract-ocr-eng || true
fi

if [ ! -x "$venv/bin/python" ]; then
  python3 -m venv "$venv"
fi
"$venv/bin/python" -m pip install -q "weasyprint==70.0" "typst==0.15.2"
if want ORLUNE_REAL_NO_IMG2PDF; then
  "$venv/bin/python" -m pip install -q "img2pdf==0.6.3" || echo "real_files: could not install img2pdf; skipped" >&2
fi
if want ORLUNE_REAL_NO_OCR; then
  "$venv/bin/python" -m pip install -q "ocrmypdf==17.13.0" || echo "real_files: could not install OCRmyPDF; skipped" >&2
fi
"$venv/bin/python" bench/real_files.py "$out"

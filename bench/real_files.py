#!/usr/bin/env python3
"""Writes PDF/A and PDF/UA documents with real producers into a folder, for
bench/compare_reports.py. Run by bench/real_files.sh, which installs the
producers; this script only needs them present:

* WeasyPrint (HTML to PDF, every PDF/A and PDF/UA variant it offers) and
  Typst (a typesetting system, its PDF/A and PDF/UA standards), both Python
  packages, with Pillow for the images;
* Ghostscript (gs): PostScript programs and the other producers' plain PDFs
  to PDF/A-1b, 2b and 3b;
* LibreOffice (soffice), when installed: HTML through Writer to PDF/A-1b,
  2b, 3b and PDF/UA; a form through Writer with its fields exported; an SVG
  drawing through Draw;
* pdflatex with the pdfx package, when installed: LaTeX documents in Computer
  Modern, Latin Modern and (with the CJK package) Chinese Type 1 fonts as
  PDF/A-1b, 2b, 3b, 2u, 3u and 2a;
* img2pdf (a Python package) when installed: images as PDF/A-1b;
* OCRmyPDF (a Python package, with tesseract) when installed: a scanned page
  with a text layer as PDF/A-1, 2 and 3.

A producer is skipped when it is missing or when its variable is set to 1:
ORLUNE_REAL_NO_LIBREOFFICE, ORLUNE_REAL_NO_TEX, ORLUNE_REAL_NO_CJK (the CJK
documents), ORLUNE_REAL_NO_IMG2PDF, ORLUNE_REAL_NO_OCR.

    python3 bench/real_files.py OUTPUT_DIR

The documents: an article (headings, links, a PNG with transparency and a
JPEG, a list, a table, a formula), a long report (dozens of pages of tables,
an outline), text in several scripts and fonts with vector graphics, a form,
Chinese, Japanese and Korean text in OpenType CFF fonts, a drawing, scanned
pages. A producer that refuses a document under some standard (Typst does,
for transparency under PDF/A-1) is reported and skipped. The folder is
written beside OUTPUT_DIR and then put in its place. Prints one line per
file: producer, file, pages.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import Callable, Dict, List, Tuple

# ---------------------------------------------------------------------------
# Sources


def enabled(producer: str) -> bool:
    """False when ORLUNE_REAL_NO_<PRODUCER> is set to 1."""
    return os.environ.get("ORLUNE_REAL_NO_" + producer, "0") != "1"


def images(folder: Path) -> Dict[str, Path]:
    """A JPEG photo-like gradient, an RGBA PNG with a soft edge, a grey PNG."""
    from PIL import Image, ImageDraw

    out = {}
    photo = Image.new("RGB", (320, 200))
    for y in range(200):
        for x in range(0, 320, 4):
            photo.paste((x * 255 // 320, y * 255 // 200, (x + y) % 256), (x, y, x + 4, y + 1))
    ImageDraw.Draw(photo).ellipse((100, 40, 220, 160), fill=(240, 200, 40))
    out["photo"] = folder / "photo.jpg"
    photo.save(out["photo"], quality=85)
    badge = Image.new("RGBA", (160, 160), (0, 0, 0, 0))
    draw = ImageDraw.Draw(badge)
    for r in range(80, 0, -4):
        draw.ellipse((80 - r, 80 - r, 80 + r, 80 + r), fill=(20, 90, 200, 255 - r * 3))
    out["badge"] = folder / "badge.png"
    badge.save(out["badge"])
    grey = Image.linear_gradient("L").resize((64, 64))
    out["grey"] = folder / "grey.png"
    grey.save(out["grey"])
    return out


LOREM = (
    "Validation of archival documents checks the file structure, the fonts, the colour, the metadata and the "
    "logical structure. Each finding names the object it concerns, so that a producer can be fixed. "
)


def html_documents(img: Dict[str, Path]) -> Dict[str, str]:
    style = """
      @page { size: A4; margin: 2cm; @bottom-center { content: "Page " counter(page) " of " counter(pages); } }
      body { font-family: "DejaVu Serif", serif; font-size: 11pt; line-height: 1.4; }
      h1, h2, h3 { font-family: "DejaVu Sans", sans-serif; color: #123c69; }
      table { border-collapse: collapse; width: 100%; margin: 1em 0; }
      th, td { border: 0.5pt solid #777; padding: 3pt 5pt; }
      th { background: #dde6f0; }
      code { font-family: "DejaVu Sans Mono", monospace; }
      .note { background: rgba(255, 220, 0, 0.35); padding: 6pt; }
    """

    def page(title: str, body: str, lang: str = "en") -> str:
        return ('<!DOCTYPE html><html lang="%s"><head><meta charset="utf-8"><title>%s</title>'
                '<meta name="author" content="orlune bench"><meta name="description" content="%s">'
                "<style>%s</style></head><body>%s</body></html>" % (lang, title, title, style, body))

    rows = "".join("<tr><td>%d</td><td>Item %d</td><td>%.2f</td><td>%s</td></tr>"
                   % (i, i, i * 3.14159, "yes" if i % 3 else "no") for i in range(1, 9))
    article = page("An article", f"""
      <h1 id="top">An article on archival PDF</h1>
      <p>{LOREM * 3}</p>
      <p>See the <a href="https://www.example.org/archive">archive</a> and the
         <a href="#results">results section</a>.</p>
      <figure><img src="{img['photo'].as_uri()}" alt="A gradient with a yellow disc" width="320">
        <figcaption>A photograph-like gradient.</figcaption></figure>
      <h2>Steps</h2>
      <ol><li>Read the file.</li><li>Inspect the objects.<ul><li>Fonts</li><li>Colour</li></ul></li>
          <li>Report.</li></ol>
      <p class="note">A translucent note. <img src="{img['badge'].as_uri()}" alt="A blue badge" width="48"></p>
      <h2 id="results">Results</h2>
      <table><thead><tr><th>No.</th><th>Name</th><th>Value</th><th>Passed</th></tr></thead>
        <tbody>{rows}</tbody></table>
      <h3>Notes</h3><p>{LOREM * 4}</p>
      <p><a href="#top">Back to the top</a></p>
    """)

    sections = []
    for s in range(1, 31):
        table_rows = "".join("<tr><td>%d.%d</td><td>%s</td><td>%d</td><td>%.3f</td><td>%s</td></tr>"
                             % (s, r, "Row label number %d" % r, r * s, r / (s + 1), "&#x2713;" if r % 2 else "–")
                             for r in range(1, 21))
        sections.append(f"""<h2>Section {s}</h2><p>{LOREM * 2}</p>
          <table><thead><tr><th>Id</th><th>Label</th><th>Count</th><th>Ratio</th><th>Mark</th></tr></thead>
          <tbody>{table_rows}</tbody></table>""")
    report = page("A long report", '<h1>A long report</h1><img src="%s" alt="Grey gradient" width="64">%s'
                  % (img["grey"].as_uri(), "".join(sections)))

    scripts = page("Scripts and fonts", f"""
      <h1>Scripts and fonts</h1>
      <p lang="fr">Le cœur déçu mais l’âme plutôt naïve, Louÿs rêva de crapaüter en canoë.</p>
      <p lang="de" style="font-family: 'Liberation Sans'">Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich.</p>
      <p lang="el">Ξεσκεπάζω την ψυχοφθόρα βδελυγμία.</p>
      <p lang="ru" style="font-family: 'DejaVu Sans Mono'">Съешь же ещё этих мягких французских булок.</p>
      <p><b>Bold</b>, <i>italic</i>, <b><i>both</i></b>, <code>monospace</code>, x<sup>2</sup>, H<sub>2</sub>O.</p>
      <svg width="300" height="120" role="img" aria-label="Shapes">
        <defs><linearGradient id="g"><stop offset="0" stop-color="#c00"/><stop offset="1" stop-color="#00c"/>
        </linearGradient></defs>
        <rect x="5" y="5" width="140" height="100" fill="url(#g)"/>
        <circle cx="220" cy="55" r="45" fill="none" stroke="#080" stroke-width="6" stroke-dasharray="8 4"/>
      </svg>
      <p>{LOREM * 6}</p>
    """)

    form = page("A form", """
      <h1>A form</h1>
      <form><p><label for="name">Name</label> <input id="name" name="name" title="Your name" value="Ada"></p>
      <p><label for="mail">E-mail</label> <input id="mail" name="mail" type="email" title="Your e-mail"></p>
      <p><input id="ok" name="ok" type="checkbox" checked title="Agree"> <label for="ok">I agree</label></p>
      <p><label for="size">Size</label> <select id="size" name="size" title="Size">
        <option>Small</option><option selected>Large</option></select></p>
      <p><label for="text">Comments</label><br><textarea id="text" name="text" title="Comments">None</textarea></p>
      </form>
    """)
    documents = {"article": article, "report": report, "scripts": scripts, "form": form}
    if enabled("CJK"):
        documents["cjk"] = page("Chinese, Japanese and Korean", f"""
      <h1 style="font-family: 'Noto Sans CJK SC', sans-serif; font-weight: normal">中文、日本語、한국어</h1>
      <p lang="zh-Hans" style="font-family: 'Noto Sans CJK SC'">档案文件的验证检查文件结构、字体、颜色、元数据和逻辑结构。
         每个发现都指明它所涉及的对象，以便修正生成器。</p>
      <p lang="ko" style="font-family: 'Noto Sans CJK SC'">보관 문서의 검증은 파일 구조, 글꼴, 색상, 메타데이터 및 논리 구조를
         확인합니다.</p>
      <p lang="ja" style="font-family: 'Noto Serif CJK JP'">アーカイブ文書の検証では、ファイル構造、フォント、色、メタデータ、
         論理構造を確認します。ひらがなとカタカナ。</p>
      <h2 style="font-family: 'Nimbus Sans'">OpenType CFF fonts</h2>
      <p style="font-family: 'Nimbus Roman'">{LOREM} <i>Italic</i> and <b>bold</b> in Nimbus Roman.</p>
      <p style="font-family: 'C059'">{LOREM}</p>
      <p style="font-family: 'URW Bookman'">Fine ﬁligree, 1–2 “quotes” €5.</p>
      <p style="font-family: 'Nimbus Mono PS'">for (int i = 0; i &lt; n; ++i) sum += i;</p>
      <table style="font-family: 'Noto Sans CJK SC'"><thead><tr><td>語</td><td>読み</td><td>Meaning</td></tr></thead>
        <tbody><tr><td>文書</td><td>ぶんしょ</td><td>document</td></tr><tr><td>検証</td><td>けんしょう</td>
        <td>validation</td></tr><tr><td>書体</td><td>しょたい</td><td>typeface</td></tr></tbody></table>
    """, lang="zh-Hans")
    return documents


def typst_documents(img: Dict[str, Path]) -> Dict[str, str]:
    head = ('#set document(title: "%s", author: "orlune bench")\n#set text(lang: "en", font: "DejaVu Serif")\n'
            '#set page(paper: "a4", numbering: "1")\n#set heading(numbering: "1.1")\n')
    article = head % "A typeset article" + f"""
= A typeset article
{LOREM * 3}
See the #link("https://www.example.org/archive")[archive] and @results.

#figure(image("{img['photo'].name}", width: 60%, alt: "A gradient with a yellow disc"), caption: [A gradient.])

== Results <results>
#table(columns: 4, table.header([*No.*], [*Name*], [*Value*], [*Passed*]),
  ..range(1, 9).map(i => (str(i), [Item #i], str(i * 3), if calc.rem(i, 3) == 0 [no] else [yes])).flatten())

The area of a circle is #math.equation(alt: "A equals pi r squared", $A = pi r^2$), and
#math.equation(block: true, alt: "the sum of k from 1 to n is n times n plus 1 over 2", $ sum_(k=1)^n k = (n(n+1)) / 2 $)

- one
- two
  + nested
"""
    long = head % "A typeset book" + "#outline()\n#pagebreak()\n" + "".join(
        f"= Chapter {c}\n#lorem(700)\n#footnote[A note to chapter {c}.]\n"
        f"#table(columns: 3, [*a*], [*b*], [*c*], ..range(1, 31).map(i => str(i * {c})))\n"
        for c in range(1, 21))
    tables = head % "Typeset tables" + "= Tables\n" + "".join(
        f"== Table {t}\n#table(columns: (auto, 1fr, auto), align: (left, left, right),"
        f" table.header([*Key*], [*Text*], [*Amount*]),"
        f" ..range(1, 25).map(i => ([K#i], [#lorem(8)], [#(i * {t}).00])).flatten())\n"
        for t in range(1, 9))
    return {"article": article, "book": long, "tables": tables}


def postscript_documents() -> Dict[str, str]:
    """PostScript programs: text pages with the standard fonts, paths, a
    shading and a sampled image."""
    pages = []
    for n in range(1, 26):
        lines = "".join("72 %d moveto (%s) show\n" % (720 - 14 * i, ("Line %d of page %d: " % (i, n)) + LOREM[:60])
                        for i in range(1, 40))
        pages.append(f"""%%Page: {n} {n}
/Times-Roman findfont 11 scalefont setfont
{lines}
/Helvetica-Bold findfont 16 scalefont setfont 72 750 moveto (Page {n}) show
0.2 0.4 0.8 setrgbcolor 400 740 100 30 rectfill
0 setgray 2 setlinewidth newpath 420 100 40 0 360 arc stroke
showpage
""")
    text = "%!PS-Adobe-3.0\n%%Pages: 25\n%%EndComments\n" + "".join(pages) + "%%EOF\n"
    art = """%!PS-Adobe-3.0
%%Pages: 2
%%Page: 1 1
<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [72 300 540 300]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >>
gsave newpath 72 200 moveto 540 200 lineto 540 400 lineto 72 400 lineto closepath clip shfill grestore
/Courier findfont 14 scalefont setfont 72 450 moveto (A shading, a clip and an image) show
gsave 200 500 translate 200 200 scale
16 16 8 [16 0 0 -16 0 16] { <""" + "".join("%02x%02x%02x" % (x * 16, y * 16, 128) for y in range(16) for x in range(16)) \
        + """> } false 3 colorimage grestore
showpage
%%Page: 2 2
/Symbol findfont 24 scalefont setfont 72 700 moveto (abgdpq) show
1 0 0 0 setcmykcolor 72 500 200 100 rectfill
showpage
%%EOF
"""
    return {"text": text, "art": art}


# ---------------------------------------------------------------------------
# Producers


def page_count(pdf: Path) -> int:
    data = pdf.read_bytes()
    counts = [int(m) for m in re.findall(rb"/Type\s*/Pages\b[^>]*?/Count\s+(\d+)", data)]
    counts += [int(m) for m in re.findall(rb"/Count\s+(\d+)[^>]*?/Type\s*/Pages\b", data)]
    if counts:
        return max(counts)
    try:  # compressed object streams: ask Ghostscript
        out = subprocess.run(["gs", "-q", "-dNODISPLAY", "-dNOSAFER", "-c",
                              "(%s) (r) file runpdfbegin pdfpagecount = quit" % pdf],
                             capture_output=True, text=True, timeout=60)
        return int(out.stdout.strip().splitlines()[-1])
    except Exception:
        return 0


def weasyprint_files(out: Path, html: Dict[str, str]) -> List[Path]:
    import weasyprint
    from weasyprint.pdf import VARIANTS

    written = []
    variants = ["pdf/a-1b", "pdf/a-1a", "pdf/a-2b", "pdf/a-2a", "pdf/a-2u", "pdf/a-3b", "pdf/a-3a", "pdf/a-3u",
                "pdf/ua-1"]
    for name, source in html.items():
        for variant in variants:
            if variant not in VARIANTS:
                continue
            target = out / ("weasyprint-%s-%s.pdf" % (name, variant.replace("pdf/", "")))
            try:
                weasyprint.HTML(string=source, base_url=str(out)).write_pdf(
                    target, pdf_variant=variant, pdf_forms=(name == "form"), uncompressed_pdf=False,
                    custom_metadata=True)
                written.append(target)
            except Exception as exc:
                print("weasyprint: %s as %s refused: %s" % (name, variant, exc), file=sys.stderr)
        plain = out / "sources" / ("weasyprint-%s-plain.pdf" % name)
        weasyprint.HTML(string=source, base_url=str(out)).write_pdf(plain, pdf_forms=(name == "form"))
        written.append(plain)
    return written


def typst_files(out: Path, sources: Dict[str, str], folder: Path) -> List[Path]:
    import typst

    written = []
    standards = ["a-1b", "a-1a", "a-2b", "a-2a", "a-2u", "a-3b", "a-3a", "a-3u", "ua-1"]
    for name, source in sources.items():
        path = folder / ("%s.typ" % name)
        path.write_text(source, encoding="utf-8")
        for standard in standards + [None]:
            target = (out / ("typst-%s-%s.pdf" % (name, standard)) if standard
                      else out / "sources" / ("typst-%s-plain.pdf" % name))
            try:
                typst.compile(str(path), output=str(target), root=str(folder),
                              pdf_standards=[standard] if standard else [], timestamp=1767225600)
                written.append(target)
            except Exception as exc:
                print("typst: %s as %s refused: %s" % (name, standard, str(exc).splitlines()[0][:200]),
                      file=sys.stderr)
    return written


def pdfa_definition(folder: Path) -> Path:
    """Ghostscript's PDFA_def.ps with the full path of its sRGB profile."""
    lib = sorted(Path("/usr/share/ghostscript").glob("*/lib/PDFA_def.ps"))[-1]
    icc = sorted(Path("/usr/share/ghostscript").glob("*/iccprofiles/srgb.icc"))[-1]
    text = lib.read_text(encoding="latin-1").replace("(srgb.icc)", "(%s)" % icc)
    target = folder / "PDFA_def.ps"
    target.write_text(text, encoding="latin-1")
    return target


def ghostscript_files(out: Path, inputs: List[Tuple[str, Path]], folder: Path) -> List[Path]:
    definition = pdfa_definition(folder)
    written = []
    for name, source in inputs:
        for part in (1, 2, 3):
            target = out / ("ghostscript-%s-a%db.pdf" % (name, part))
            command = ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dNOSAFER", "-dPDFA=%d" % part,
                       "-dPDFACompatibilityPolicy=1", "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite",
                       "-sOutputFile=%s" % target, str(definition), str(source)]
            result = subprocess.run(command, capture_output=True, text=True, timeout=600)
            if result.returncode == 0 and target.exists():
                written.append(target)
            else:
                print("ghostscript: %s as PDF/A-%d failed: %s" % (name, part, result.stderr[-300:]), file=sys.stderr)
    return written


LIBREOFFICE_SETTINGS = {
    "a1b": '{"SelectPdfVersion":{"type":"long","value":"1"}}',
    "a2b": '{"SelectPdfVersion":{"type":"long","value":"2"}}',
    "a3b": '{"SelectPdfVersion":{"type":"long","value":"3"}}',
    "ua1": '{"PDFUACompliance":{"type":"boolean","value":"true"},"UseTaggedPDF":{"type":"boolean","value":"true"}}',
    "a2b-ua1": '{"SelectPdfVersion":{"type":"long","value":"2"},'
               '"PDFUACompliance":{"type":"boolean","value":"true"}}',
}


def soffice_convert(soffice: str, source: Path, export: str, options: str, folder: Path,
                    infilter: str = "") -> Tuple[Path, str]:
    """Converts one file with one export filter; returns the PDF (it may be
    missing) and LibreOffice's messages."""
    result_dir = folder / ("lo-out-%d" % len(list(folder.glob("lo-out-*"))))
    result_dir.mkdir()
    command = [soffice, "-env:UserInstallation=%s" % (folder / "lo-profile").as_uri(), "--headless", "--norestore"]
    if infilter:
        command.append("--infilter=" + infilter)
    command += ["--convert-to", "pdf:%s:%s" % (export, options), "--outdir", str(result_dir), str(source)]
    result = subprocess.run(command, capture_output=True, text=True, timeout=600)
    produced = result_dir / (source.stem + ".pdf")
    return produced, "" if result.returncode == 0 and produced.exists() else (result.stderr or result.stdout)[-300:]


def libreoffice_files(out: Path, html: Dict[str, str], folder: Path) -> List[Path]:
    soffice = shutil.which("soffice")
    if not soffice or not enabled("LIBREOFFICE"):
        print("libreoffice: not installed or left out, skipped", file=sys.stderr)
        return []
    written = []
    for name, source in html.items():
        if name == "form":
            continue
        path = folder / ("lo-%s.html" % name)
        path.write_text(source, encoding="utf-8")
        for label, options in LIBREOFFICE_SETTINGS.items():
            produced, error = soffice_convert(soffice, path, "writer_pdf_Export", options, folder,
                                              "HTML (StarWriter)")
            if error:
                print("libreoffice: %s as %s failed: %s" % (name, label, error), file=sys.stderr)
                continue
            target = out / ("libreoffice-%s-%s.pdf" % (name, label))
            produced.replace(target)
            written.append(target)
    return written


def libreoffice_form_files(out: Path, html: Dict[str, str], folder: Path) -> List[Path]:
    """The HTML form through Writer (its inputs become form controls), exported
    with ExportFormFields on: widgets with appearance streams."""
    soffice = shutil.which("soffice")
    if not soffice or not enabled("LIBREOFFICE"):
        print("libreoffice forms: not installed or left out, skipped", file=sys.stderr)
        return []
    path = folder / "lo-form.html"
    path.write_text(html["form"].replace(
        "</form>", '<p><input type="radio" name="plan" value="a" checked title="Plan A"> A '
                   '<input type="radio" name="plan" value="b" title="Plan B"> B</p></form>'), encoding="utf-8")
    written = []
    for label, options in LIBREOFFICE_SETTINGS.items():
        options = options[:-1] + ',"ExportFormFields":{"type":"boolean","value":"true"}}'
        produced, error = soffice_convert(soffice, path, "writer_pdf_Export", options, folder, "HTML (StarWriter)")
        if error:
            print("libreoffice: form as %s failed: %s" % (label, error), file=sys.stderr)
            continue
        target = out / ("libreoffice-form-%s.pdf" % label)
        produced.replace(target)
        written.append(target)
    return written


def drawing(img: Dict[str, Path]) -> str:
    """An SVG drawing: shapes, a gradient, a translucent ellipse, an image and
    text in OpenType CFF fonts (URW's and, with the CJK fonts, Noto CJK)."""
    import base64

    badge = base64.b64encode(img["badge"].read_bytes()).decode("ascii")
    cjk = ('<text x="40" y="470" font-family="Noto Sans CJK SC" font-size="30">流程图：读取、检查、报告</text>'
           '<text x="40" y="520" font-family="Noto Serif CJK JP" font-size="26">図面の日本語テキスト</text>'
           if enabled("CJK") else "")
    return f"""<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
     width="800" height="600" viewBox="0 0 800 600">
  <title>A drawing</title>
  <defs><linearGradient id="g" x1="0" x2="1"><stop offset="0" stop-color="#2a6"/>
    <stop offset="1" stop-color="#26a"/></linearGradient></defs>
  <rect x="20" y="20" width="300" height="180" rx="16" fill="url(#g)" stroke="#000" stroke-width="3"/>
  <ellipse cx="540" cy="130" rx="170" ry="95" fill="#e94" opacity="0.6"/>
  <path d="M 60 260 L 300 260 L 180 380 Z" fill="none" stroke="#c00" stroke-width="5" stroke-dasharray="12 6"/>
  <line x1="330" y1="110" x2="370" y2="110" stroke="#000" stroke-width="2"/>
  <image x="600" y="300" width="120" height="120" xlink:href="data:image/png;base64,{badge}"/>
  <text x="40" y="230" font-family="Nimbus Sans" font-size="28" font-weight="bold">Read the file</text>
  <text x="420" y="140" font-family="C059" font-size="26" font-style="italic">Inspect the objects</text>
  <text x="340" y="300" font-family="Nimbus Roman" font-size="24">Report each finding</text>
  <text x="340" y="340" font-family="URW Gothic" font-size="20">with the object it concerns</text>
  {cjk}
</svg>
"""


def libreoffice_draw_files(out: Path, img: Dict[str, Path], folder: Path) -> List[Path]:
    """An SVG drawing opened in Draw and exported as PDF/A and PDF/UA."""
    soffice = shutil.which("soffice")
    draw = any(Path(p).exists() for p in ("/usr/lib/libreoffice/share/registry/draw.xcd",
                                          "/usr/lib/libreoffice/program/libsdlo.so"))
    if not soffice or not draw or not enabled("LIBREOFFICE"):
        print("libreoffice draw: not installed or left out, skipped", file=sys.stderr)
        return []
    path = folder / "drawing.svg"
    path.write_text(drawing(img), encoding="utf-8")
    written = []
    for label, options in LIBREOFFICE_SETTINGS.items():
        produced, error = soffice_convert(soffice, path, "draw_pdf_Export", options, folder)
        if error:
            print("libreoffice: drawing as %s failed: %s" % (label, error), file=sys.stderr)
            continue
        target = out / ("libreoffice-draw-%s.pdf" % label)
        produced.replace(target)
        written.append(target)
    return written


def tex_documents(img: Dict[str, Path]) -> Dict[str, Tuple[str, str]]:
    """LaTeX sources with pdfx (its option left as @PDFX@) and their .xmpdata:
    Computer Modern (the default fonts, with mathematics), Latin Modern in T1
    encoding (a longer report with an outline), and Chinese with the CJK
    package's Type 1 font."""
    def xmpdata(title: str, language: str) -> str:
        return ("\\Title{%s}\n\\Author{orlune bench}\n\\Language{%s}\n\\Keywords{archive\\sep validation}\n"
                "\\Subject{A document typeset by pdflatex}\n\\Publisher{orlune}\n" % (title, language))

    text = LOREM.replace("  ", " ")
    article = r"""\documentclass[11pt,a4paper]{article}
\usepackage[@PDFX@]{pdfx}
\usepackage{amsmath,amssymb}
\usepackage{graphicx}
\hypersetup{colorlinks=true}
\begin{document}
\title{An article on archival PDF}\author{orlune bench}\date{1 January 2026}\maketitle
\section{Introduction}\label{intro}
%(text)s%(text)s See the \href{https://www.example.org/archive}{archive} and Section~\ref{results}.\footnote{A
footnote with \emph{emphasis}, \textbf{bold}, \textsc{Small Caps} and \texttt{typewriter} text.}
\begin{figure}[h]\centering\includegraphics[width=6cm]{%(photo)s}\quad\includegraphics[width=2cm]{%(grey)s}
\caption{A photograph-like gradient and a grey ramp.}\end{figure}
\section{Formulas}
The integral $\int_0^1 x^2\,dx = \frac{1}{3}$, the sum
\begin{equation} \sum_{k=1}^{n} k = \frac{n(n+1)}{2}, \qquad
  \alpha + \beta \le \sqrt{\gamma^2 + \delta^2}, \quad \mathbb{R} \ni x \mapsto \mathcal{O}(x^{-1}) \end{equation}
and a matrix $\begin{pmatrix} a & b \\ c & d \end{pmatrix}$ with $\det = ad - bc \neq 0$.
\begin{itemize}\item Read the file. \item Inspect the objects: fonts, colour, metadata.
\item Report\ldots\ ``quoted'' --- and -- dashes, fi ff ffl ligatures. \end{itemize}
\section{Results}\label{results}
\begin{tabular}{|r|l|r|}\hline No. & Name & Value \\ \hline
1 & Item one & 3.14 \\ 2 & Item two & 6.28 \\ 3 & Item three & 9.42 \\ \hline\end{tabular}

%(text)s
\end{document}
""" % {"text": text, "photo": img["photo"].name, "grey": img["grey"].name}
    sections = "".join(
        "\\section{Section %d}\n%s\n\\begin{center}\\begin{tabular}{lrr}\\hline Label & Count & Ratio \\\\ \\hline\n%s"
        "\\hline\\end{tabular}\\end{center}\n%s\n" % (
            n, text * 3, "".join("Row %d & %d & %.3f \\\\\n" % (r, r * n, r / (n + 1)) for r in range(1, 13)),
            text * 2)
        for n in range(1, 13))
    report = r"""\documentclass[11pt,a4paper]{report}
\usepackage[@PDFX@]{pdfx}
\usepackage[T1]{fontenc}
\usepackage{lmodern}
\begin{document}
\tableofcontents
\chapter{A long report}
Latin Modern in T1 encoding: \emph{Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich},
\textbf{le cœur déçu}, \textsf{sans serif}, \texttt{typewriter}, \textit{italic}, \textsl{slanted}.
""" + sections + "\\end{document}\n"
    documents = {"article": (article, xmpdata("An article on archival PDF", "en-GB")),
                 "report": (report, xmpdata("A long report", "en-GB"))}
    if enabled("CJK"):
        documents["cjk"] = (r"""\documentclass[12pt,a4paper]{article}
\usepackage[@PDFX@]{pdfx}
\usepackage{CJKutf8}
\begin{document}
\begin{CJK}{UTF8}{gbsn}
\section*{中文文档}
档案文件的验证检查文件结构、字体、颜色、元数据和逻辑结构。每个发现都指明它所涉及的对象，以便修正生成器。
这是用“文鼎”宋体（一种 Type~1 字体）排版的，与 Computer Modern 的英文 text 混排。

\begin{tabular}{ll} 文件 & document \\ 验证 & validation \\ 字体 & typeface \\ \end{tabular}
\end{CJK}
\end{document}
""", xmpdata("A Chinese document", "zh-CN"))
    return documents


def tex_files(out: Path, img: Dict[str, Path], folder: Path) -> List[Path]:
    """Each LaTeX document with each PDF/A option of pdfx, pdflatex run twice."""
    pdflatex = shutil.which("pdflatex")
    found = pdflatex and subprocess.run(["kpsewhich", "pdfx.sty"], capture_output=True, text=True).stdout.strip()
    if not found or not enabled("TEX"):
        print("tex: pdflatex or pdfx not installed or left out, skipped", file=sys.stderr)
        return []
    work = folder / "tex"
    work.mkdir()
    for path in img.values():
        shutil.copy(path, work / path.name)
    written = []
    for name, (source, xmpdata) in tex_documents(img).items():
        for option in ("a-1b", "a-2b", "a-3b", "a-2u", "a-3u", "a-2a"):
            job = "tex-%s-%s" % (name, option)
            (work / (job + ".tex")).write_text(source.replace("@PDFX@", option), encoding="utf-8")
            (work / (job + ".xmpdata")).write_text(xmpdata, encoding="utf-8")
            for _ in range(2):
                result = subprocess.run([pdflatex, "-interaction=nonstopmode", "-halt-on-error", job + ".tex"],
                                        cwd=work, capture_output=True, text=True, timeout=600)
            produced = work / (job + ".pdf")
            if result.returncode == 0 and produced.exists():
                target = out / produced.name
                shutil.copy(produced, target)
                written.append(target)
            else:
                errors = [line for line in result.stdout.splitlines() if line.startswith("!")]
                print("tex: %s as %s failed: %s" % (name, option, "; ".join(errors)[:300]), file=sys.stderr)
    return written


def scan_pages(folder: Path) -> List[Path]:
    """Two pages of a typed letter rendered at 300 dpi in grey, as a scanner
    would deliver them."""
    lines = LOREM.split(". ")
    body = []
    for n in (1, 2):
        text = "".join("72 %d moveto (%s) show\n" % (640 - 18 * i, (lines[i % 2] + ".")[:80]) for i in range(0, 24))
        body.append(f"""%%Page: {n} {n}
/Times-Bold findfont 18 scalefont setfont 72 720 moveto (Archive report, page {n}) show
/Times-Roman findfont 12 scalefont setfont 72 690 moveto (Dear reader, the findings of the audit follow.) show
{text}
/Helvetica findfont 11 scalefont setfont 72 180 moveto (Signed: The archivist) show
0.5 setgray 72 160 moveto 540 160 lineto stroke
showpage
""")
    program = folder / "letter.ps"
    program.write_text("%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n" + "".join(body) + "%%EOF\n",
                       encoding="latin-1")
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pnggray", "-r300",
                    "-sOutputFile=%s" % (folder / "scan-%d.png"), str(program)], check=True, timeout=300)
    from PIL import Image

    pages = []
    for n in (1, 2):
        page = Image.open(folder / ("scan-%d.png" % n)).rotate(0.4, fillcolor=255)
        pages.append(folder / ("scan-%d.png" % n))
        page.save(pages[-1], dpi=(300, 300))
    page.convert("1").save(folder / "scan-bilevel.tif", compression="group4", dpi=(300, 300))
    return pages


def srgb_profile() -> Path:
    return sorted(Path("/usr/share/ghostscript").glob("*/iccprofiles/srgb.icc"))[-1]


def img2pdf_files(out: Path, img: Dict[str, Path], scans: List[Path], folder: Path) -> List[Path]:
    """Images as PDF/A-1b with img2pdf: a JPEG, a grey and a palette PNG, a
    CCITT group 4 TIFF, and the scanned pages with a title and an author (also
    written as a plain PDF, the OCR input)."""
    tool = Path(sys.executable).with_name("img2pdf")
    if not tool.exists() or not enabled("IMG2PDF"):
        print("img2pdf: not installed or left out, skipped", file=sys.stderr)
        return []
    from PIL import Image

    palette = folder / "palette.png"
    Image.open(img["badge"]).convert("RGB").quantize(16).save(palette)
    inputs = {"photo": [img["photo"]], "grey": [img["grey"]], "palette": [palette],
              "bilevel": [folder / "scan-bilevel.tif"], "scan": scans}
    written = []
    for name, images_in in inputs.items():
        for pdfa, target in ((True, out / ("img2pdf-%s-a1b.pdf" % name)),
                             (False, out / "sources" / ("img2pdf-%s-plain.pdf" % name))):
            if not pdfa and name != "scan":
                continue
            command = [str(tool), "-o", str(target)]
            if name == "scan":  # img2pdf writes these to the Info dictionary only
                command += ["--title", "A scanned letter", "--author", "orlune bench"]
            if pdfa:
                command.append("--pdfa=%s" % srgb_profile())
            result = subprocess.run(command + [str(p) for p in images_in], capture_output=True, text=True,
                                    timeout=300)
            if result.returncode == 0 and target.exists():
                written.append(target)
            else:
                print("img2pdf: %s failed: %s" % (name, result.stderr[-300:]), file=sys.stderr)
    return written


def ocrmypdf_files(out: Path, scans: List[Path], folder: Path) -> List[Path]:
    """The scanned pages with a text layer from tesseract, under each PDF/A
    output type: OCRmyPDF's default renderer (its own font) and PDF/A writer,
    tesseract's renderer (its GlyphLessFont), and Ghostscript as the PDF/A
    writer."""
    tool = Path(sys.executable).with_name("ocrmypdf")
    if not tool.exists() or not shutil.which("tesseract") or not enabled("OCR"):
        print("ocrmypdf: not installed or left out, skipped", file=sys.stderr)
        return []
    source = out / "sources" / "img2pdf-scan-plain.pdf"
    if not source.exists():  # without img2pdf, OCRmyPDF reads the image itself
        source = scans[0]
    runs = {}
    for part in (1, 2, 3):
        runs["pdfa-%d" % part] = ["--output-type", "pdfa-%d" % part]
        runs["sandwich-pdfa-%d" % part] = ["--output-type", "pdfa-%d" % part, "--pdf-renderer", "sandwich"]
        runs["gs-pdfa-%d" % part] = ["--output-type", "pdfa-%d" % part, "--pdfa-backend", "ghostscript"]
    written = []
    for label, options in runs.items():
        target = out / ("ocrmypdf-scan-%s.pdf" % label)
        command = [str(tool), "-q", "-l", "eng", "--title", "A scanned letter", "--author", "orlune bench",
                   "--image-dpi", "300"] + options + [str(source), str(target)]
        result = subprocess.run(command, capture_output=True, text=True, timeout=600)
        if result.returncode == 0 and target.exists():
            written.append(target)
        else:
            print("ocrmypdf: %s failed: %s" % (label, result.stderr[-300:]), file=sys.stderr)
    return written


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    final = Path(sys.argv[1]).resolve()
    out = final.with_name(final.name + ".new")  # others may be reading the folder: replace it at the end
    if out.exists():
        shutil.rmtree(out)
    (out / "sources").mkdir(parents=True)
    with tempfile.TemporaryDirectory() as tmp:
        folder = Path(tmp)
        img = images(folder)
        for path in img.values():
            shutil.copy(path, out / "sources" / path.name)
        html = html_documents(img)
        produced: List[Tuple[str, Path]] = []
        steps: List[Tuple[str, Callable[[], List[Path]]]] = [
            ("weasyprint", lambda: weasyprint_files(out, html)),
            ("typst", lambda: typst_files(out, typst_documents(img), folder)),
            ("libreoffice", lambda: libreoffice_files(out, html, folder)),
        ]
        for producer, step in steps:
            produced += [(producer, p) for p in step()]
        ps_inputs = []
        for name, program in postscript_documents().items():
            path = out / "sources" / ("%s.ps" % name)
            path.write_text(program, encoding="latin-1")
            ps_inputs.append((name, path))
        # Ghostscript also re-writes the other producers' plain output.
        ps_inputs += [(p.stem.replace("-plain", ""), p) for _, p in produced if p.parent.name == "sources"]
        produced += [("ghostscript", p) for p in ghostscript_files(out, ps_inputs, folder)]
        scans = scan_pages(folder)
        steps = [
            ("libreoffice", lambda: libreoffice_form_files(out, html, folder)),
            ("libreoffice", lambda: libreoffice_draw_files(out, img, folder)),
            ("tex", lambda: tex_files(out, img, folder)),
            ("img2pdf", lambda: img2pdf_files(out, img, scans, folder)),
            ("ocrmypdf", lambda: ocrmypdf_files(out, scans, folder)),
        ]
        for producer, step in steps:
            produced += [(producer, p) for p in step()]
    for producer, path in produced:
        print("%-12s %-48s %4d pages" % (producer, path.relative_to(out), page_count(path)))
    old = final.with_name(final.name + ".old")
    if old.exists():
        shutil.rmtree(old)
    if final.exists():
        final.rename(old)
    out.rename(final)
    if old.exists():
        shutil.rmtree(old)
    print("real_files: %d PDF files in %s" % (len(produced), final))
    return 0

if __name__ == "__main__":
    sys.exit(main())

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
  2b, 3b and PDF/UA.

    python3 bench/real_files.py OUTPUT_DIR

The documents: an article (headings, links, a PNG with transparency and a
JPEG, a list, a table, a formula), a long report (dozens of pages of tables,
an outline), text in several scripts and fonts with vector graphics, and a
form. A producer that refuses a document under some standard (Typst does,
for transparency under PDF/A-1) is reported and skipped. Prints one line per
file: producer, file, pages.
"""

from __future__ import annotations

import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import Callable, Dict, List, Tuple

# ---------------------------------------------------------------------------
# Sources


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
    return {"article": article, "report": report, "scripts": scripts, "form": form}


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


def libreoffice_files(out: Path, html: Dict[str, str], folder: Path) -> List[Path]:
    soffice = shutil.which("soffice")
    if not soffice:
        print("libreoffice: not installed, skipped", file=sys.stderr)
        return []
    written = []
    settings = {
        "a1b": '{"SelectPdfVersion":{"type":"long","value":"1"}}',
        "a2b": '{"SelectPdfVersion":{"type":"long","value":"2"}}',
        "a3b": '{"SelectPdfVersion":{"type":"long","value":"3"}}',
        "ua1": '{"PDFUACompliance":{"type":"boolean","value":"true"},"UseTaggedPDF":{"type":"boolean","value":"true"}}',
        "a2b-ua1": '{"SelectPdfVersion":{"type":"long","value":"2"},'
                   '"PDFUACompliance":{"type":"boolean","value":"true"}}',
    }
    profile = folder / "lo-profile"
    for name, source in html.items():
        if name == "form":
            continue
        path = folder / ("lo-%s.html" % name)
        path.write_text(source, encoding="utf-8")
        for label, options in settings.items():
            result_dir = folder / ("lo-" + label)
            result_dir.mkdir(exist_ok=True)
            command = [soffice, "-env:UserInstallation=%s" % profile.as_uri(), "--headless", "--norestore",
                       "--infilter=HTML (StarWriter)", "--convert-to", "pdf:writer_pdf_Export:" + options,
                       "--outdir", str(result_dir), str(path)]
            result = subprocess.run(command, capture_output=True, text=True, timeout=600)
            produced = result_dir / ("lo-%s.pdf" % name)
            if result.returncode == 0 and produced.exists():
                target = out / ("libreoffice-%s-%s.pdf" % (name, label))
                produced.replace(target)
                written.append(target)
            else:
                print("libreoffice: %s as %s failed: %s" % (name, label, (result.stderr or result.stdout)[-300:]),
                      file=sys.stderr)
    return written


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = Path(sys.argv[1]).resolve()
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
    for producer, path in produced:
        print("%-12s %-48s %4d pages" % (producer, path.relative_to(out), page_count(path)))
    print("real_files: %d PDF files in %s" % (len(produced), out))
    return 0


if __name__ == "__main__":
    sys.exit(main())

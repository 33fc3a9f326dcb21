#!/usr/bin/env python3
"""Writes the C++ source that embeds the predefined CMap resources.

Usage: embed_cmaps.py OUTPUT.cpp RESOURCE_DIR [RESOURCE_DIR ...]

Each CMap named below is looked up by file name in the resource directories,
in the order given (a directory and its subdirectories, as poppler-data lays
them out: one folder per character collection, Identity-H and Identity-V at
the top). The file's /CMapName must be its file name. The text is stored
unchanged as string literals split into chunks, which compilers handle far
faster than a byte-array initialiser of the same size.

An Identity CMap of a supplement the resources lack (Adobe-GB1-6 in Debian's
poppler-data, which stops at supplement 5) is written in the identity form
every Adobe-<collection>-<supplement> CMap shares: two-byte codes mapped to
the equal CID, for the supplement's CID count. Any other missing name is an
error.
"""
import os
import re
import sys

NAMES = """
83pv-RKSJ-H 90ms-RKSJ-H 90ms-RKSJ-V 90msp-RKSJ-H 90msp-RKSJ-V 90pv-RKSJ-H 90pv-RKSJ-V Add-RKSJ-H Add-RKSJ-V
Adobe-CNS1-0 Adobe-CNS1-1 Adobe-CNS1-2 Adobe-CNS1-3 Adobe-CNS1-4 Adobe-CNS1-5 Adobe-CNS1-6 Adobe-CNS1-7
Adobe-CNS1-UCS2
Adobe-GB1-0 Adobe-GB1-1 Adobe-GB1-2 Adobe-GB1-3 Adobe-GB1-4 Adobe-GB1-5 Adobe-GB1-6 Adobe-GB1-UCS2
Adobe-Japan1-0 Adobe-Japan1-1 Adobe-Japan1-2 Adobe-Japan1-3 Adobe-Japan1-4 Adobe-Japan1-5 Adobe-Japan1-6
Adobe-Japan1-7 Adobe-Japan1-UCS2 Adobe-Japan2-0
Adobe-KR-0 Adobe-KR-1 Adobe-KR-2 Adobe-KR-3 Adobe-KR-4 Adobe-KR-5 Adobe-KR-6 Adobe-KR-7 Adobe-KR-8 Adobe-KR-9
Adobe-KR-UCS2
Adobe-Korea1-0 Adobe-Korea1-1 Adobe-Korea1-2 Adobe-Korea1-UCS2
B5pc-H B5pc-V CNS-EUC-H CNS-EUC-V ETen-B5-H ETen-B5-V ETenms-B5-H ETenms-B5-V EUC-H EUC-V Ext-RKSJ-H Ext-RKSJ-V
GB-EUC-H GB-EUC-V GB-H GB-V GBK-EUC-H GBK-EUC-V GBK2K-H GBK2K-V GBKp-EUC-H GBKp-EUC-V GBT-EUC-H GBT-EUC-V
GBT-H GBT-V GBTpc-EUC-H GBTpc-EUC-V GBpc-EUC-H GBpc-EUC-V H HKscs-B5-H HKscs-B5-V Identity-H Identity-V
KSC-EUC-H KSC-EUC-V KSCms-UHC-H KSCms-UHC-HW-H KSCms-UHC-HW-V KSCms-UHC-V KSCpc-EUC-H KSCpc-EUC-V
UniAKR-UTF16-H UniCNS-UCS2-H UniCNS-UCS2-V UniCNS-UTF16-H UniCNS-UTF16-V UniGB-UCS2-H UniGB-UCS2-V
UniGB-UTF16-H UniGB-UTF16-V UniGB-UTF32-H UniGB-UTF32-V UniGB-UTF8-H UniGB-UTF8-V UniJIS-UCS2-H
UniJIS-UCS2-HW-H UniJIS-UCS2-HW-V UniJIS-UCS2-V UniJIS-UTF16-H UniJIS-UTF16-V UniKS-UCS2-H UniKS-UCS2-V
UniKS-UTF16-H UniKS-UTF16-V V
""".split()

# Identity CMaps written here when the resources lack them: name ->
# (registry, ordering, supplement, CID count). Adobe-GB1 supplement 6 holds
# CIDs 0 to 30570.
WRITTEN_IF_ABSENT = {"Adobe-GB1-6": ("Adobe", "GB1", 6, 30571)}

CHUNK = 4000  # bytes of CMap text per string literal


def fail(message):
    sys.stderr.write("embed_cmaps: " + message + "\n")
    sys.exit(1)


def index_resources(directories):
    found = {}
    for directory in directories:
        if not os.path.isdir(directory):
            fail("CMap resource directory %s does not exist (install poppler-data)" % directory)
        for root, dirs, files in os.walk(directory):
            dirs.sort()
            for name in sorted(files):
                found.setdefault(name, os.path.join(root, name))
    return found


def escape(data):
    out = []
    for b in data:
        if b == 0x5C:
            out.append("\\\\")
        elif b == 0x22:
            out.append('\\"')
        elif b == 0x0A:
            out.append("\\n")
        elif b == 0x09:
            out.append("\\t")
        elif 0x20 <= b < 0x7F and b != 0x3F:  # '?' escaped: no trigraphs
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return "".join(out)


def identity_cmap(name, registry, ordering, supplement, cid_count):
    """The text of an Identity CMap: codes 0 to cid_count - 1 mapped to the
    same CID, in ranges of 256 codes (at most 100 ranges per block)."""
    last = cid_count - 1
    ranges = []
    for start in range(0, cid_count, 256):
        end = min(start + 255, last)
        ranges.append("<%04x> <%04x> %d" % (start, end, start))
    blocks = []
    for i in range(0, len(ranges), 100):
        block = ranges[i:i + 100]
        blocks.append("%d begincidrange\n%s\nendcidrange\n" % (len(block), "\n".join(block)))
    text = (
        "%%!PS-Adobe-3.0 Resource-CMap\n"
        "/CIDInit /ProcSet findresource begin\n\n12 dict begin\n\nbegincmap\n\n"
        "/CIDSystemInfo 3 dict dup begin\n"
        "  /Registry (%s) def\n  /Ordering (%s) def\n  /Supplement %d def\nend def\n\n"
        "/CMapName /%s def\n/CMapVersion 1.00%d def\n/CMapType 1 def\n\n/WMode 0 def\n\n"
        "/CIDCount %d def\n\n"
        "1 begincodespacerange\n  <0000> <%04X>\nendcodespacerange\n\n"
        "%s"
        "endcmap\n\nCMapName currentdict /CMap defineresource pop\nend\nend\n\n%%%%EndResource\n%%%%EOF\n"
        % (registry, ordering, supplement, name, supplement, cid_count, last | 0xFF, "\n".join(blocks))
    )
    return text.encode("ascii")


def chunks(data):
    pos = 0
    while pos < len(data):
        end = min(len(data), pos + CHUNK)
        if end < len(data):
            newline = data.rfind(b"\n", pos, end)
            if newline > pos:
                end = newline + 1
        yield data[pos:end]
        pos = end


def main():
    if len(sys.argv) < 3:
        fail("usage: embed_cmaps.py OUTPUT.cpp RESOURCE_DIR [RESOURCE_DIR ...]")
    output, directories = sys.argv[1], sys.argv[2:]
    resources = index_resources(directories)
    if len(set(NAMES)) != 118:
        fail("the name list must hold 118 distinct names")

    entries = []
    for name in NAMES:
        path = resources.get(name)
        if path is None and name in WRITTEN_IF_ABSENT:
            entries.append((name.encode("ascii"), identity_cmap(name, *WRITTEN_IF_ABSENT[name])))
            continue
        if path is None:
            fail("CMap resource %s not found under %s (install poppler-data)" % (name, ", ".join(directories)))
        with open(path, "rb") as f:
            data = f.read()
        declared = re.search(rb"/CMapName\s*/([^\s/\[\]()<>{}%]+)", data)
        if declared is None or declared.group(1).decode("latin-1") != name:
            fail("%s does not declare /CMapName /%s" % (path, name))
        entries.append((name.encode("ascii"), data))
    entries.sort(key=lambda e: e[0])

    lines = [
        "// Generated by cmake/embed_cmaps.py from the CMap resources; do not edit.",
        '#include "orlune/fonts/predefined_cmaps.h"',
        "",
        "namespace orlune::predefined_cmaps::detail {",
        "namespace {",
        "",
    ]
    for i, (name, data) in enumerate(entries):
        lines.append("// %s, %d bytes" % (name.decode(), len(data)))
        lines.append("constexpr char kText%d[] =" % i)
        for piece in chunks(data):
            lines.append('    "%s"' % escape(piece))
        lines.append("    ;")
        lines.append("")
    lines.append("}  // namespace")
    lines.append("")
    lines.append("extern constinit const Entry kEntries[] = {")
    for i, (name, data) in enumerate(entries):
        lines.append('    {"%s", {kText%d, %d}},' % (name.decode(), i, len(data)))
    lines.append("};")
    lines.append("extern constinit const std::size_t kEntryCount = %d;" % len(entries))
    lines.append("")
    lines.append("}  // namespace orlune::predefined_cmaps::detail")
    text = "\n".join(lines) + "\n"

    # Rewrite only when the content changes, so a re-run does not rebuild.
    try:
        with open(output, "r", encoding="ascii") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output + ".tmp", "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main()

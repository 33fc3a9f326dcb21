"""Documents with interactive features, written the way producers of
accessible PDF/A forms write them: a tagged page with a link annotation
nested in a /Link structure element, a printable text-field widget with an
appearance stream nested in a /Form element, an outline with a GoTo item and
a named NextPage item, and an AcroForm.

``interactive_document(...)`` returns a :class:`pdfgen.Document`; its
keyword arguments change one thing at a time. ``many_annotations_document``
and ``outline_document`` make the large and deep documents of the bounds
and cost tests and the benchmark.
"""

from __future__ import annotations

from typing import Any, Dict, List, Optional

from pdfgen import Document, Name, Ref, Stream, String, metadata_stream
from producer_pdf import icc_profile

XMP = (
    b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>'
    b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
    b'<rdf:Description rdf:about="" xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/" '
    b'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" xmlns:dc="http://purl.org/dc/elements/1.1/">'
    b"<pdfuaid:part>1</pdfuaid:part><pdfaid:part>2</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>"
    b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Application form</rdf:li></rdf:Alt></dc:title>'
    b"</rdf:Description>"
    # PDF/A-2 knows pdfuaid only through an extension schema.
    b'<rdf:Description rdf:about="" xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/" '
    b'xmlns:pdfaSchema="http://www.aiim.org/pdfa/ns/schema#" xmlns:pdfaProperty="http://www.aiim.org/pdfa/ns/property#">'
    b'<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType="Resource">'
    b"<pdfaSchema:schema>PDF/UA Universal Accessibility Schema</pdfaSchema:schema>"
    b"<pdfaSchema:namespaceURI>http://www.aiim.org/pdfua/ns/id/</pdfaSchema:namespaceURI>"
    b"<pdfaSchema:prefix>pdfuaid</pdfaSchema:prefix>"
    b'<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType="Resource">'
    b"<pdfaProperty:name>part</pdfaProperty:name><pdfaProperty:valueType>Integer</pdfaProperty:valueType>"
    b"<pdfaProperty:category>internal</pdfaProperty:category>"
    b"<pdfaProperty:description>Part of ISO 14289 followed</pdfaProperty:description>"
    b"</rdf:li></rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas>"
    b"</rdf:Description></rdf:RDF></x:xmpmeta>"
    b'<?xpacket end="w"?>'
)


def interactive_document(
    *,
    link: Optional[Dict[str, Any]] = None,
    widget: Optional[Dict[str, Any]] = None,
    extra_annotations: Optional[List[Dict[str, Any]]] = None,
    page_extra: Optional[Dict[str, Any]] = None,
    catalog_extra: Optional[Dict[str, Any]] = None,
    acro_form_extra: Optional[Dict[str, Any]] = None,
    link_action: Optional[Dict[str, Any]] = None,
) -> Document:
    """The clean document; the dictionaries given are merged into the link
    annotation, the widget, the page, the catalog and the AcroForm (a value
    of None removes the entry; streams in the AcroForm's become objects). ``link_action`` replaces the link's GoTo
    action; ``extra_annotations`` are added to the page, untagged."""
    doc = Document("1.7")
    catalog = doc.reserve()
    pages = doc.reserve()
    page = doc.reserve()
    struct_root = doc.reserve()
    document_element = doc.reserve()
    link_element = doc.reserve()
    form_element = doc.reserve()
    p_element = doc.reserve()

    profile = doc.add(Stream({"N": 3}, icc_profile(), compress=True))
    appearance = doc.add(Stream({"Type": Name("XObject"), "Subtype": Name("Form"), "BBox": [0, 0, 200, 20],
                                 "Resources": {}}, b"/Tx BMC EMC\n"))
    content = doc.add(Stream({}, b"/P <</MCID 0>> BDC 0 0 1 RG 72 700 m 300 700 l S EMC\n"))

    link_dict: Dict[str, Any] = {
        "Type": Name("Annot"), "Subtype": Name("Link"), "Rect": [72, 600, 200, 612], "F": 4,
        "Border": [0, 0, 0], "Contents": String(b"Go to the form"), "StructParent": 1,
        "A": link_action or {"S": Name("GoTo"), "D": [page, Name("Fit")]},
    }
    widget_dict: Dict[str, Any] = {
        "Type": Name("Annot"), "Subtype": Name("Widget"), "FT": Name("Tx"), "T": String(b"name"),
        "TU": String(b"Full name"), "Rect": [72, 500, 272, 520], "F": 4, "P": page,
        "AP": {"N": appearance}, "StructParent": 2, "DA": String(b"/Helv 0 Tf 0 g"),
    }
    for target, changes in ((link_dict, link), (widget_dict, widget)):
        for key, value in (changes or {}).items():
            if value is None:
                target.pop(key, None)
            else:
                target[key] = value
    link_ref = doc.add(link_dict)
    widget_ref = doc.add(widget_dict)
    annotations = [link_ref, widget_ref] + [doc.add(a) for a in (extra_annotations or [])]

    doc.set(p_element, {"Type": Name("StructElem"), "S": Name("P"), "P": document_element, "Pg": page, "K": 0})
    doc.set(link_element, {"Type": Name("StructElem"), "S": Name("Link"), "P": document_element, "Pg": page,
                           "K": {"Type": Name("OBJR"), "Obj": link_ref, "Pg": page}})
    doc.set(form_element, {"Type": Name("StructElem"), "S": Name("Form"), "P": document_element, "Pg": page,
                           "K": {"Type": Name("OBJR"), "Obj": widget_ref, "Pg": page}})
    doc.set(document_element, {"Type": Name("StructElem"), "S": Name("Document"), "P": struct_root,
                               "K": [p_element, link_element, form_element]})
    doc.set(struct_root, {"Type": Name("StructTreeRoot"), "K": [document_element],
                          "ParentTree": {"Nums": [0, [p_element], 1, link_element, 2, form_element]},
                          "ParentTreeNextKey": 3})

    next_item = doc.reserve()
    outlines = doc.reserve()
    first_item = doc.add({"Title": String(b"Form"), "Parent": outlines, "Next": next_item,
                          "A": {"S": Name("GoTo"), "D": [page, Name("Fit")]}})
    doc.set(next_item, {"Title": String(b"Next page"), "Parent": outlines, "Prev": first_item,
                        "A": {"S": Name("Named"), "N": Name("NextPage")}})
    doc.set(outlines, {"Type": Name("Outlines"), "First": first_item, "Last": next_item, "Count": 2})

    acro_form: Dict[str, Any] = {"Fields": [widget_ref], "DA": String(b"/Helv 0 Tf 0 g")}
    for key, value in (acro_form_extra or {}).items():
        # Streams (XFA packets) are written as objects of their own.
        if isinstance(value, Stream):
            value = doc.add(value)
        elif isinstance(value, list):
            value = [doc.add(v) if isinstance(v, Stream) else v for v in value]
        acro_form[key] = value
    page_dict: Dict[str, Any] = {
        "Type": Name("Page"), "Parent": pages, "MediaBox": [0, 0, 612, 792], "Resources": {},
        "Contents": content, "Annots": annotations, "Tabs": Name("S"), "StructParents": 0,
    }
    cat: Dict[str, Any] = {
        "Type": Name("Catalog"), "Pages": pages, "Lang": String(b"en-US"),
        "Metadata": doc.add(metadata_stream(XMP)),
        "MarkInfo": {"Marked": True}, "ViewerPreferences": {"DisplayDocTitle": True},
        "StructTreeRoot": struct_root, "Outlines": outlines, "AcroForm": doc.add(acro_form),
        "OutputIntents": [{"Type": Name("OutputIntent"), "S": Name("GTS_PDFA1"),
                           "OutputConditionIdentifier": String(b"sRGB"), "DestOutputProfile": profile}],
    }
    for target, changes in ((page_dict, page_extra), (cat, catalog_extra)):
        for key, value in (changes or {}).items():
            if value is None:
                target.pop(key, None)
            else:
                target[key] = value
    doc.set(page, page_dict)
    doc.set(pages, {"Type": Name("Pages"), "Kids": [page], "Count": 1})
    doc.set(catalog, cat)
    doc.root = catalog
    return doc


def outline_document(siblings: int, depth: int, catalog_extra: Optional[Dict[str, Any]] = None) -> Document:
    """The clean document with an outline of ``siblings`` top-level items,
    the first of which has a chain of ``depth`` nested items."""
    doc = interactive_document(catalog_extra=catalog_extra)
    catalog = doc.get(doc.root)
    page = doc.get(catalog["Pages"])["Kids"][0]
    outlines = doc.reserve()
    refs = [doc.reserve() for _ in range(siblings)]
    nested = [doc.reserve() for _ in range(depth)]
    for i, ref in enumerate(refs):
        item: Dict[str, Any] = {"Title": String(b"Chapter %d" % i), "Parent": outlines,
                                "A": {"S": Name("GoTo"), "D": [page, Name("Fit")]}}
        if i + 1 < siblings:
            item["Next"] = refs[i + 1]
        if i > 0:
            item["Prev"] = refs[i - 1]
        if i == 0 and nested:
            item["First"] = item["Last"] = nested[0]
            item["Count"] = depth
        doc.set(ref, item)
    for d, ref in enumerate(nested):
        item = {"Title": String(b"Section"), "Parent": refs[0] if d == 0 else nested[d - 1],
                "A": {"S": Name("Named"), "N": Name("NextPage")}}
        if d + 1 < depth:
            item["First"] = item["Last"] = nested[d + 1]
            item["Count"] = depth - d - 1
        doc.set(ref, item)
    doc.set(outlines, {"Type": Name("Outlines"), "First": refs[0], "Last": refs[-1], "Count": siblings + depth})
    catalog["Outlines"] = outlines
    return doc


def many_annotations_document(annotations: int = 10000, fields: int = 5000) -> Document:
    """The clean document whose page also holds ``annotations`` link
    annotations and ``fields`` text fields with widgets sharing one
    appearance stream, all untagged."""
    doc = interactive_document()
    catalog = doc.get(doc.root)
    page_ref = doc.get(catalog["Pages"])["Kids"][0]
    page = doc.get(page_ref)
    appearance = doc.add(Stream({"Type": Name("XObject"), "Subtype": Name("Form"), "BBox": [0, 0, 20, 10],
                                 "Resources": {}}, b"/Tx BMC EMC\n"))
    annots: List[Ref] = list(page["Annots"])
    for i in range(annotations):
        x, y = 20 + (i % 50) * 11, 20 + (i // 50) % 70 * 11
        annots.append(doc.add({"Type": Name("Annot"), "Subtype": Name("Link"), "Rect": [x, y, x + 10, y + 10],
                               "F": 4, "Border": [0, 0, 0], "Contents": String(b"Link %d" % i),
                               "A": {"S": Name("URI"), "URI": String(b"https://example.org/%d" % i)}}))
    form = doc.get(catalog["AcroForm"])
    for i in range(fields):
        x, y = 20 + (i % 50) * 11, 20 + (i // 50) % 70 * 11
        widget = doc.add({"Type": Name("Annot"), "Subtype": Name("Widget"), "FT": Name("Tx"),
                          "T": String(b"field%d" % i), "TU": String(b"Field %d" % i), "F": 4,
                          "Rect": [x, y, x + 10, y + 10], "AP": {"N": appearance}})
        annots.append(widget)
        form["Fields"].append(widget)
    page["Annots"] = annots
    return doc

#!/usr/bin/env python3
"""qlrun with the PDF package: merge, insert text, RTF to PDF and PDF to other formats, checked
with the poppler and qpdf tools."""
import os
import re
import subprocess

import e2e


def pdf_bytes(pages, outlines=(), field=None, count=None):
    """A small PDF: one page per text (Helvetica, 24 points, at 72, 700) or per list of (x, y, text),
    top-level outline items (title, page index) and, when given, one text field of that name on the
    first page; count overrides the page tree's claim."""
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    tree = add(None)
    font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    page_ids = []
    for text in pages:
        runs = [(72, 700, text)] if isinstance(text, str) else text
        content = " ".join("BT /F1 24 Tf %d %d Td (%s) Tj ET" % run for run in runs)
        stream = add("<< /Length %d >>\nstream\n%s\nendstream" % (len(content.encode("latin-1")), content))
        page_ids.append(add(None))
        annots = ""
        if field and len(page_ids) == 1:
            widget = add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (%s) /V (v) /Rect [72 600 272 630] /P %d 0 R >>"
                         % (field, page_ids[0]))
            annots = " /Annots [%d 0 R]" % widget
        objects[page_ids[-1] - 1] = ("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                                     "/Resources << /Font << /F1 %d 0 R >> >>%s >>" % (tree, stream, font, annots))
    objects[tree - 1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (
        " ".join("%d 0 R" % p for p in page_ids), len(page_ids) if count is None else count)
    extra = ""
    if outlines:
        root = add(None)
        items = [add(None) for _ in outlines]
        for i, (title, page) in enumerate(outlines):
            links = "".join([" /Prev %d 0 R" % items[i - 1] if i else "",
                             " /Next %d 0 R" % items[i + 1] if i + 1 < len(items) else ""])
            objects[items[i] - 1] = "<< /Title (%s) /Parent %d 0 R /Dest [%d 0 R /Fit]%s >>" % (
                title, root, page_ids[page], links)
        objects[root - 1] = "<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>" % (
            items[0], items[-1], len(items))
        extra += " /Outlines %d 0 R" % root
    if field:
        extra += " /AcroForm << /Fields [%d 0 R] >>" % (page_ids[0] + 1)
    objects[catalog - 1] = "<< /Type /Catalog /Pages %d 0 R%s >>" % (tree, extra)
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (number, body)).encode("latin-1")
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)).encode()
    out += "".join("%010d 00000 n \n" % o for o in offsets).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)).encode()
    return out


def tiff_compressions(data):
    """The compression of each directory (page) of a little-endian TIFF."""
    assert data[:4] == b"II*\x00"
    number = lambda at, size: int.from_bytes(data[at:at + size], "little")
    found, offset = [], number(4, 4)
    while offset:
        count = number(offset, 2)
        tags = {number(offset + 2 + 12 * i, 2): number(offset + 2 + 12 * i + 8, 2) for i in range(count)}
        found.append(tags.get(259))
        offset = number(offset + 2 + 12 * count, 4)
    return found


def tool(*args):
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


class PdfTest(e2e.PackageTest):
    PACKAGES_USED = ("pdfpack",)

    def pdf(self, name, pages, **kwargs):
        return self.write(name, pdf_bytes(pages, **kwargs))

    def pages(self, path):
        return int(tool("qpdf", "--show-npages", path))

    def page_text(self, path, page):
        return tool("pdftotext", "-f", str(page), "-l", str(page), path, "-")

    def ok(self, *actions):
        code, out, err = self.run_project(list(actions))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assert_all_lines_formatted(out)
        return out

    def fails(self, *actions):
        code, out, err = self.run_project(list(actions))
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        return out


class Merge(PdfTest):
    def merge(self, **props):
        return e2e.action("action.pdf.merge", pdffile1=self.path("one.pdf"), pdffile2=self.path("two.pdf"),
                          outputpdffile=self.path("out.pdf"), **props)

    def test_a_one_and_a_two_page_file_make_three_pages_with_their_outlines_when_asked(self):
        self.pdf("one.pdf", ["Alpha"], outlines=[("Start", 0)])
        self.pdf("two.pdf", ["Beta", "Gamma"], outlines=[("Second", 0), ("Third", 1)])
        out = self.ok(self.merge(includeoutlines=True))
        self.assertIn("Merged documents", out)
        merged = self.path("out.pdf")
        self.assertEqual(self.pages(merged), 3)
        self.assertIn("Gamma", self.page_text(merged, 3))
        outline = tool("qpdf", "--json", "--json-key=outlines", merged)
        for title in ("Start", "Second", "Third"):
            self.assertIn('"title": "%s"' % title, outline)
        self.assertIn('"destpageposfrom1": 3', outline)
        self.ok(self.merge())
        self.assertNotIn('"title"', tool("qpdf", "--json", "--json-key=outlines", merged))

    def test_form_fields_are_kept_and_like_names_renamed_when_asked(self):
        self.pdf("one.pdf", ["Alpha"], field="name")
        self.pdf("two.pdf", ["Beta"], field="name")
        merged = self.path("out.pdf")
        for props, names in (({}, []), ({"includeformfields": True}, ["name", "name"]),
                             ({"includeformfields": True, "renamelikenamefields": True}, ["name", "name+1"])):
            self.ok(self.merge(**props))
            fields = tool("qpdf", "--json", "--json-key=acroform", merged)
            self.assertEqual(sorted(n for n in names), sorted(
                line.split('"')[3] for line in fields.splitlines() if '"fullname":' in line), props)

    def test_missing_bad_and_encrypted_inputs_fail_and_write_nothing(self):
        self.pdf("one.pdf", ["Alpha"])
        out = self.fails(self.merge())
        self.assertIn("PDF File not found: " + self.path("two.pdf"), out)
        for content, reason in ((b"", "The file is empty, not a PDF file"), (b"hello, not a pdf\n", "Not a PDF file")):
            self.write("two.pdf", content)
            out = self.fails(self.merge())
            self.assertIn("Error merging PDF files: %s: %s" % (reason, self.path("two.pdf")), out)
        self.pdf("plain.pdf", ["Beta"])
        subprocess.run(["qpdf", "--encrypt", "u", "o", "256", "--", self.path("plain.pdf"), self.path("two.pdf")],
                       check=True)
        out = self.fails(self.merge())
        self.assertIn("Error merging PDF files: The PDF file is encrypted: " + self.path("two.pdf"), out)
        self.assertFalse(os.path.exists(self.path("out.pdf")))
        self.assertEqual([n for n in os.listdir(self.tmp) if n.startswith(".")], [])


class BrokenPageTree(PdfTest):
    def test_a_page_count_the_file_cannot_hold_fails_every_action_naming_the_file(self):
        bad = self.pdf("bad.pdf", ["Only"], count=2000000000)
        self.pdf("one.pdf", ["Alpha"])
        claim = "The PDF file %s claims 2000000000 pages, a page count it cannot hold" % bad
        cases = [
            (e2e.action("action.pdf.convert.from", sourcepdffile=bad, outputfile=self.path("out.txt"),
                        outputtype="@otText"), "Error converting: " + claim),
            (e2e.action("action.pdf.merge", pdffile1=self.path("one.pdf"), pdffile2=bad,
                        outputpdffile=self.path("out.pdf")), "Error merging PDF files: " + claim),
            (e2e.action("action.pdf.edit", inputpdffile=bad, outputpdffile=self.path("out.pdf"),
                        htmltextout="x", textoutx="1", textouty="1"), "Error inserting text: " + claim),
        ]
        for block, message in cases:
            with self.subTest(message.split(":")[0]):
                out = self.fails(block)
                self.assertIn(message, out)
                self.assertNotIn("Processed 0 pages", out)
        self.assertFalse(os.path.exists(self.path("out.txt")))
        self.assertFalse(os.path.exists(self.path("out.pdf")))


class InsertText(PdfTest):
    def insert(self, **props):
        values = dict(inputpdffile=self.path("in.pdf"), outputpdffile=self.path("out.pdf"),
                      htmltextout="<b>Draft</b> 1", textoutx="100", textouty="100")
        values.update(props)
        return e2e.action("action.pdf.edit", **values)

    def test_text_goes_on_the_pages_of_the_range_only(self):
        self.pdf("in.pdf", ["One", "Two", "Three"])
        out = self.ok(self.insert(pagerange="2-3"))
        self.assertIn("Added text to " + self.path("out.pdf"), out)
        self.assertNotIn("Draft", self.page_text(self.path("out.pdf"), 1))
        for page in (2, 3):
            self.assertIn("Draft 1", self.page_text(self.path("out.pdf"), page))
        self.assertNotIn("Draft", tool("pdftotext", self.path("in.pdf"), "-"))
        # No range means page 1; a comma is a decimal separator too.
        self.ok(self.insert(textoutx="12,5"))
        self.assertIn("Draft 1", self.page_text(self.path("out.pdf"), 1))
        self.assertNotIn("Draft", self.page_text(self.path("out.pdf"), 2))

    def test_the_input_itself_is_rewritten_in_place(self):
        self.pdf("in.pdf", ["One"])
        self.ok(self.insert(editinputfile=True, outputpdffile=""))
        self.assertIn("Draft 1", self.page_text(self.path("in.pdf"), 1))
        self.assertFalse(os.path.exists(self.path("out.pdf")))

    def test_bad_positions_ranges_and_inputs_write_nothing(self):
        self.pdf("in.pdf", ["One", "Two", "Three"])
        before = self.read("in.pdf")
        cases = [
            (dict(textoutx="abc"), "X location is not a valid integer: abc"),
            (dict(textouty="1.2.3"), "Y location is not a valid integer: 1.2.3"),
            (dict(pagerange="2-5"), "Error inserting text: Page 5 is beyond the last page of the document (3)"),
            (dict(pagerange="x"), "Error inserting text: Invalid page range: x"),
            (dict(outputpdffile=self.path("no", "out.pdf")), "Error creating output file: " + self.path("no", "out.pdf")),
            (dict(inputpdffile=self.path("none.pdf")), "Input File not found: " + self.path("none.pdf")),
            (dict(editinputfile=True, pagerange="9"), "Error inserting text: Page 9 is beyond"),
        ]
        for props, message in cases:
            self.assertIn(message, self.fails(self.insert(**props)), props)
            self.assertFalse(os.path.exists(self.path("out.pdf")))
            self.assertEqual(self.read("in.pdf"), before)
        self.write("in.pdf", b"")
        self.assertIn("Error inserting text: The file is empty, not a PDF file", self.fails(self.insert()))


class Convert(PdfTest):
    def convert(self, output, output_type):
        return e2e.action("action.pdf.convert.from", sourcepdffile=self.path("in.pdf"), outputfile=self.path(output),
                          outputtype="@" + output_type)

    def test_tiff_jpeg_bmp_text_and_html(self):
        self.pdf("in.pdf", ["One", "Two", "Three"])
        out = self.ok(self.convert("out.tiff", "otTIFF"))
        self.assertIn("Converting to TIFF", out)
        self.assertIn("Output to " + self.path("out.tiff"), out)
        self.assertIn("Processed 3 pages", out)
        self.assertEqual(tiff_compressions(self.read("out.tiff")), [5, 5, 5])  # three LZW pages
        self.ok(self.convert("page.jpg", "otJPEG"))
        self.assertEqual(sorted(n for n in os.listdir(self.tmp) if n.startswith("page")),
                         ["page_1.jpg", "page_2.jpg", "page_3.jpg"])
        with open(self.path("page_2.jpg"), "rb") as f:
            self.assertEqual(f.read(2), b"\xff\xd8")
        self.ok(self.convert("shot.bmp", "otBMP"))
        with open(self.path("shot_1.bmp"), "rb") as f:
            header = f.read(30)
        self.assertEqual(header[:2], b"BM")
        self.assertEqual(header[28], 32)
        self.ok(self.convert("out.txt", "otText"))
        text = self.read("out.txt").decode()
        self.assertEqual([t.strip() for t in text.split("\f")[:3]], ["One", "Two", "Three"])
        for output_type, head in (("otHTML", "<!DOCTYPE html>"), ("otXHTML", "<?xml")):
            self.ok(self.convert("out.html", output_type))
            html = self.read("out.html").decode()
            self.assertTrue(html.startswith(head))
            self.assertIn("Three", html)

    def test_bad_types_sources_and_outputs(self):
        self.pdf("in.pdf", ["One"])
        for output_type, output in (("otEMF", "out.emf"), ("otExcel", "out.xls"), ("otRTF", "out.rtf")):
            out = self.fails(self.convert(os.path.join("no", output), output_type))
            self.assertIn("Error converting: Cannot create file \"" + self.path("no", output) + "\"", out)
        self.assertIn("Unknown output type", self.fails(self.convert("out.x", "otUnknown")))
        self.assertFalse(os.path.exists(self.path("out.x")))
        self.write("in.pdf", b"plain text")
        self.assertIn("Error converting: Not a PDF file: " + self.path("in.pdf"),
                      self.fails(self.convert("out.txt", "otText")))
        os.remove(self.path("in.pdf"))
        self.assertIn("Source File not found: " + self.path("in.pdf"), self.fails(self.convert("out.txt", "otText")))


def emf_records(data):
    """The records of an Enhanced Metafile as (type, offset, size), after checking that the header
    counts the file's bytes and records and that the last record ends it."""
    number = lambda at: int.from_bytes(data[at:at + 4], "little", signed=True)
    assert number(0) == 1 and data[40:44] == b" EMF", data[:44]
    records, at = [], 0
    while at < len(data):
        size = number(at + 4)
        assert size >= 8 and size % 4 == 0 and at + size <= len(data), (at, size)
        records.append((number(at), at, size))
        at += size
    assert number(48) == len(data) and number(52) == len(records)
    assert records[-1][0] == 14  # the end record
    return records


def emf_texts(data):
    """The texts of the metafile's wide-character text records, in order."""
    texts = []
    for kind, at, _ in emf_records(data):
        if kind == 84:
            count, offset = (int.from_bytes(data[at + n:at + n + 4], "little") for n in (44, 48))
            texts.append(data[at + offset:at + offset + 2 * count].decode("utf-16-le"))
    return texts


def sheet_cells(workbook, sheet):
    """A workbook's sheet as {reference: value}, read from its XML through unzip: shared strings and
    inline strings as text, numbers as floats."""
    import xml.etree.ElementTree as ET
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    unzip = lambda member: subprocess.run(["unzip", "-p", workbook, member], capture_output=True, check=True).stdout
    strings = [("".join(t.text or "" for t in si.iter("{%s}t" % ns["m"])))
               for si in ET.fromstring(unzip("xl/sharedStrings.xml")).findall("m:si", ns)]
    cells = {}
    for c in ET.fromstring(unzip("xl/worksheets/sheet%d.xml" % sheet)).iter("{%s}c" % ns["m"]):
        v = c.find("m:v", ns)
        if c.get("t") == "s":
            cells[c.get("r")] = strings[int(v.text)]
        elif c.get("t") == "inlineStr":
            cells[c.get("r")] = "".join(t.text or "" for t in c.iter("{%s}t" % ns["m"]))
        else:
            cells[c.get("r")] = float(v.text)
    return cells


class OfficeFormats(PdfTest):
    """EMF, the workbook and RTF, each read back: the metafile by a walk of its records, the
    workbook through unzip and its sheets' XML, the RTF through unrtf."""
    TABLE = [[(72, 700, "Name"), (300, 700, "Price"), (72, 660, "Caf\u00e9 cr\u00e8me"), (300, 660, "2.5"),
              (72, 620, "007")], "Second page"]

    def convert(self, output, output_type):
        return e2e.action("action.pdf.convert.from", sourcepdffile=self.path("in.pdf"), outputfile=self.path(output),
                          outputtype="@" + output_type)

    def test_emf_a_metafile_per_page_with_the_picture_over_the_text(self):
        self.pdf("in.pdf", self.TABLE)
        out = self.ok(self.convert("page.emf", "otEMF"))
        self.assertIn("Processed 2 pages", out)
        self.assertEqual(sorted(n for n in os.listdir(self.tmp) if n.startswith("page")), ["page_1.emf", "page_2.emf"])
        first = self.read("page_1.emf")
        self.assertEqual(emf_texts(first), ["Name", "Price", "Caf\u00e9 cr\u00e8me", "2.5", "007"])
        self.assertEqual(emf_texts(self.read("page_2.emf")), ["Second page"])
        kinds = [kind for kind, _, _ in emf_records(first)]
        self.assertEqual(kinds.count(81), 1)
        self.assertGreater(kinds.index(81), max(i for i, kind in enumerate(kinds) if kind == 84))
        _, at, size = next(r for r in emf_records(first) if r[0] == 81)
        field = lambda n: int.from_bytes(first[at + n:at + n + 4], "little", signed=True)
        self.assertEqual((field(40), field(44), field(72), field(76)), (816, 1056, 816, 1056))  # Letter at 96 dpi
        info, bits = at + field(48), at + field(56)
        self.assertEqual(int.from_bytes(first[info + 14:info + 16], "little"), 24)
        self.assertEqual(field(60), 1056 * 816 * 3)
        pixels = first[bits:bits + field(60)]
        self.assertTrue(any(b < 128 for b in pixels), "the text is drawn")
        self.assertGreater(pixels.count(255), len(pixels) // 2, "on white")

    def test_excel_a_sheet_per_page_a_cell_per_column(self):
        self.pdf("in.pdf", self.TABLE)
        self.ok(self.convert("out.xls", "otExcel"))
        workbook = subprocess.run(["unzip", "-p", self.path("out.xls"), "xl/workbook.xml"], capture_output=True,
                                  check=True, text=True).stdout
        self.assertEqual(re.findall(r'<sheet name="([^"]*)"', workbook), ["Page 1", "Page 2"])
        self.assertEqual(sheet_cells(self.path("out.xls"), 1),
                         {"A1": "Name", "B1": "Price", "A2": "Caf\u00e9 cr\u00e8me", "B2": 2.5, "A3": "007"})
        self.assertEqual(sheet_cells(self.path("out.xls"), 2), {"A1": "Second page"})

    def test_rtf_read_back_by_unrtf(self):
        self.pdf("in.pdf", self.TABLE)
        self.ok(self.convert("out.rtf", "otRTF"))
        rtf = self.read("out.rtf")
        self.assertTrue(all(b < 128 for b in rtf), "plain ASCII")
        self.assertIn(b"\\u233\\'3f", rtf)
        # unrtf's HTML output knows the Unicode escapes (its text output shows them as "?"): a page
        # break is a rule, a paragraph's end a line break.
        import html
        body = subprocess.run(["unrtf", "--html", self.path("out.rtf")], capture_output=True, check=True,
                              text=True).stdout.split("<body>")[1]
        pages = []
        for page in re.split(r"<hr>", body):
            text = re.sub(r"<br>", "\n", page.replace("\n", " "))
            text = html.unescape(re.sub(r"<[^>]*>", "", text)).replace("\xa0", " ")
            pages.append([re.sub(r"\s+", " ", line).strip() for line in text.splitlines() if line.strip()])
        self.assertEqual(pages, [["Name Price", "Caf\u00e9 cr\u00e8me 2.5", "007"], ["Second page"]])


class RtfToPdf(PdfTest):
    def to_pdf(self, source):
        return e2e.action("action.pdf.convert.to", sourcefile=self.path(source), outputpdffile=self.path("out.pdf"))

    def test_an_rtf_file_becomes_a_pdf_with_its_text(self):
        self.write("doc.RTF", "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\pard Hello {\\b bold} "
                              "caf\\'e9.\\par Second line.\\par}")
        out = self.ok(self.to_pdf("doc.RTF"))
        self.assertIn("Converted RTF file to PDF", out)
        text = tool("pdftotext", self.path("out.pdf"), "-")
        self.assertIn("Hello bold café.", text)
        self.assertIn("Second line.", text)

    def test_the_conversion_sleeps_for_nothing(self):
        # What each thread asks to sleep, traced: a fixed pause after the file is in place would show
        # as a sleep of a whole second.
        self.write("doc.rtf", "{\\rtf1\\ansi Hello.\\par}")
        trace = self.path("sleeps.txt")
        wrapper = self.path("traced-qlrun")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nexec strace -f -qq -e trace=nanosleep,clock_nanosleep -o "%s" "%s" "$@"\n'
                    % (trace, e2e.QLRUN))
        os.chmod(wrapper, 0o755)
        code, out, err = self.run_qlrun(self.write_project([self.to_pdf("doc.rtf")]), program=wrapper)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Converted RTF file to PDF", out)
        with open(trace) as f:
            seconds = [int(s) for s in re.findall(r"tv_sec=(\d+)", f.read())]
        self.assertEqual([s for s in seconds if s >= 1], [])

    def test_other_sources_fail(self):
        self.write("doc.doc", "x")
        self.assertIn("Source type unknown: doc.doc", self.fails(self.to_pdf("doc.doc")))
        self.assertIn("Source File not found: " + self.path("none.rtf"), self.fails(self.to_pdf("none.rtf")))
        os.mkfifo(self.path("pipe.rtf"))  # a read of it would wait for a writer that never comes
        self.assertIn("It is not a regular file", self.fails(self.to_pdf("pipe.rtf")))
        self.assertFalse(os.path.exists(self.path("out.pdf")))


class MappedLibraries(PdfTest):
    """What each PDF action maps, read from the run's /proc/self/maps as qlrun exits (a preloaded
    test library copies it): a merge needs qpdf alone, the rendering stack comes with the first
    conversion or insertion of text."""
    RENDERING = re.compile(r"/lib(poppler|cairo|pango|tiff|nss3|fontconfig|freetype|harfbuzz|glib|xlsxwriter|EMF)"
                           r"[^/]*\.so")

    def setUp(self):
        super().setUp()
        self.maps = self.path("maps")
        self.env["QL_MAPS_AT_EXIT"] = self.maps
        self.env["LD_PRELOAD"] = os.path.join(e2e.BUILD, "testpackages", "qlmapsatexit.so")
        self.env["ASAN_OPTIONS"] = "verify_asan_link_order=0:" + self.env.get("ASAN_OPTIONS", "")

    def mapped(self, block):
        if os.path.exists(self.maps):
            os.remove(self.maps)
        self.ok(block)
        with open(self.maps) as f:
            libraries = {os.path.basename(line.split()[-1]) for line in f if ".so" in line}
        return sorted(libraries), sorted(n for n in libraries if self.RENDERING.search("/" + n))

    def test_a_merge_maps_qpdf_only_and_the_rendering_stack_comes_with_its_first_use(self):
        self.pdf("one.pdf", ["Alpha"])
        self.pdf("two.pdf", ["Beta"])
        libraries, rendering = self.mapped(e2e.action("action.pdf.merge", pdffile1=self.path("one.pdf"),
                                                      pdffile2=self.path("two.pdf"), outputpdffile=self.path("out.pdf"),
                                                      includeoutlines=True, includeformfields=True))
        self.assertEqual(rendering, [], libraries)
        self.assertIn("pdfpack-kit.so", libraries)
        self.assertNotIn("pdfpack-render.so", libraries)
        self.assertTrue(any(n.startswith("libqpdf") for n in libraries), libraries)
        for name, block, wanted in (
                ("insert text", e2e.action("action.pdf.edit", inputpdffile=self.path("out.pdf"),
                                           outputpdffile=self.path("text.pdf"), htmltextout="x", textoutx="1",
                                           textouty="1"), ("libpango", "libcairo")),
                ("convert", e2e.action("action.pdf.convert.from", sourcepdffile=self.path("out.pdf"),
                                       outputfile=self.path("out.txt"), outputtype="@otText"), ("libpoppler",))):
            with self.subTest(name):
                libraries, rendering = self.mapped(block)
                self.assertIn("pdfpack-render.so", libraries)
                for prefix in wanted:
                    self.assertTrue(any(n.startswith(prefix) for n in rendering), rendering)


if __name__ == "__main__":
    e2e.main()

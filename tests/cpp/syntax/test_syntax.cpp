// The raw file-structure scan, the header facts and the header and trailer
// rules, on byte strings built in the tests.
#include <gtest/gtest.h>

#include "support/time_bounds.h"

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/document/document.h"
#include "orlune/rules/failures.h"
#include "orlune/rules/syntax_rules.h"
#include "orlune/syntax/syntax.h"
#include "support/pdf_builders.h"

namespace orlune {
namespace {

using namespace std::string_literals;
using P = ValidationProfile;

// Views the string's bytes as unsigned bytes without copying, so the view is only usable while the
// string lives. The length comes from size() and not from a terminator, so a string built with the
// s suffix keeps any embedded NUL byte.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Writes the value as at least ten decimal digits, zero-padded. The fixed width lets a test
// compute an offset before the text at that offset exists, as the Prev and linearization tests do.
// A value with more digits is printed in full, and the 32-byte buffer holds any 64-bit value.
std::string pad10(std::uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%010llu", static_cast<unsigned long long>(v));
    return buf;
}

// A version line followed by a comment of four bytes above 127. HeaderFlags shows that this pair
// passes both the header check and the binary-comment check, and its length is the offset at which
// every test's first object starts.
const std::string kHeader = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";

// Appends "startxref", the offset and "%%EOF".
void finish(std::string& file, std::uint64_t xref_offset) {
    // The offset is written in decimal without padding. The newline after %%EOF is a single EOL
    // marker, which PostEofData shows does not count as data after the end.
    file += "startxref\n" + std::to_string(xref_offset) + "\n%%EOF\n";
}

// Appends an empty classic cross-reference section and returns its offset.
std::uint64_t append_section(std::string& file, const std::string& trailer_entries) {
    // The offset is taken before appending, so it points at the "xref" keyword that a startxref or
    // Prev must name. The table has one free entry for object 0, and trailer_entries goes into the
    // trailer dictionary verbatim after /Size 1; an empty string leaves Size alone.
    std::uint64_t offset = file.size();
    file += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 " + trailer_entries + " >>\n";
    return offset;
}

// ---------------------------------------------------------------------------
// Cross-reference revisions

TEST(SyntaxScan, IncrementalUpdateGivesRevisionsNewestFirst) {
    // The table entry 0000000015 equals kHeader's length, so it points at "1 0 obj".
    std::string file = kHeader + "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    const std::uint64_t first = file.size();
    file += "xref\n0 2\n0000000000 65535 f \n0000000015 00000 n \ntrailer\n<< /Size 2 /Root 1 0 R /ID [<AA>] >>\n";
    finish(file, first);
    // The update is appended after the first %%EOF, the way an incremental update extends a file.
    file += "2 0 obj\n<< >>\nendobj\n";
    const std::uint64_t second = file.size();
    // Two subsections: object 0 alone and object 2 alone. Its Prev names the first section.
    file += "xref\n0 1\n0000000000 65535 f \n2 1\n0000000123 00000 n \ntrailer\n<< /Size 3 /Root 1 0 R /Prev " +
            std::to_string(first) + " /ID [<BB>] >>\n";
    finish(file, second);

    // The scan starts at the final startxref and follows Prev, so revisions come newest first.
    RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
    ASSERT_EQ(index.revisions.size(), 2u);
    EXPECT_EQ(index.revisions[0].offset, second);
    EXPECT_EQ(index.revisions[0].previous, first);
    // The newer revision counts entries across both of its one-entry subsections (1 + 1); the
    // older one has a single two-entry subsection.
    EXPECT_EQ(index.revisions[0].object_count, 2u);
    EXPECT_EQ(index.revisions[1].offset, first);
    EXPECT_EQ(index.revisions[1].previous, std::nullopt);
    EXPECT_EQ(index.revisions[1].object_count, 2u);
    ASSERT_TRUE(index.revisions[0].trailer.has_value());
    EXPECT_EQ(index.revisions[0].trailer->get("Size")->integer, 3);
    EXPECT_TRUE(index.revisions[0].spacing_compliant);
    EXPECT_TRUE(index.revisions[0].eol_compliant);
    EXPECT_EQ(index.revisions[0].xref_stream, std::nullopt);

    // The pair holds the position of the last "startxref" keyword and the offset it names.
    auto parts = final_startxref_parts(bytes_of(file));
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->first, file.rfind("startxref"));
    EXPECT_EQ(parts->second, second);

    // The newest trailer gives the last trailer ID.
    HeaderSummary h = inspect_header(bytes_of(file), index, SafetyLimits{});
    // The hex string <BB> yields the single raw byte, not its hex text.
    EXPECT_EQ(h.last_trailer_id, std::optional<std::string>("\xBB"));
}

TEST(SyntaxScan, FinalStartxrefParts) {
    // Each case lacks a usable final pair: there is no %%EOF, no startxref before the %%EOF, or
    // the offset is not a number.
    EXPECT_EQ(final_startxref_parts(bytes_of("startxref\n12\n")), std::nullopt);          // no %%EOF
    EXPECT_EQ(final_startxref_parts(bytes_of("%%EOF\nstartxref\n12\n")), std::nullopt);  // none before it
    EXPECT_EQ(final_startxref_parts(bytes_of("startxref\nabc\n%%EOF")), std::nullopt);
    // Spaces and a CRLF around the second offset are tolerated, and the last pair wins over the
    // first.
    const std::string two = "startxref\n5\n%%EOF\nstartxref \r\n 77 \n%%EOF\n";
    auto parts = final_startxref_parts(bytes_of(two));
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->first, two.rfind("startxref"));
    EXPECT_EQ(parts->second, 77u);
    // A startxref after the last %%EOF is not the final one.
    const std::string trailing = "startxref\n5\n%%EOF\nstartxref\n9\n";
    parts = final_startxref_parts(bytes_of(trailing));
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->second, 5u);
}

TEST(SyntaxScan, PrevLoopsAndLimits) {
    // Two sections pointing at each other.
    std::string file = kHeader;
    const std::uint64_t a = file.size();
    const std::string a_text = "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 /Prev ";
    // a's Prev must name b before b is written: b = a + the fixed text + ten padded digits + the
    // four characters of " >>\n". The ASSERT checks that arithmetic.
    const std::uint64_t b = a + a_text.size() + 10 + 4;  // ten digits and " >>\n"
    file += a_text + pad10(b) + " >>\n";
    ASSERT_EQ(file.size(), b);
    append_section(file, "/Prev " + pad10(a));
    // startxref names a, so a is newest and b comes second. b's Prev back to a is not followed
    // again, which leaves two revisions rather than an endless loop.
    finish(file, a);

    RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
    ASSERT_EQ(index.revisions.size(), 2u);
    EXPECT_EQ(index.revisions[0].offset, a);
    EXPECT_EQ(index.revisions[1].offset, b);

    SafetyLimits one;
    // The limit caps the number of revisions and keeps the newest.
    one.max_xref_revisions = 1;
    index = scan_raw_index(bytes_of(file), one);
    ASSERT_EQ(index.revisions.size(), 1u);
    EXPECT_EQ(index.revisions[0].offset, a);

    SafetyLimits none;
    none.max_xref_revisions = 0;
    EXPECT_TRUE(scan_raw_index(bytes_of(file), none).revisions.empty());

    // A section that names itself, and one whose Prev points past the end.
    std::string self = kHeader;
    // The section's offset equals kHeader's length, so its Prev names the section itself. It is
    // read once.
    const std::uint64_t s = append_section(self, "/Prev " + std::to_string(kHeader.size()));
    finish(self, s);
    EXPECT_EQ(scan_raw_index(bytes_of(self), SafetyLimits{}).revisions.size(), 1u);
    std::string outside = kHeader;
    // The offset 999999 lies past the end of this short file; the section itself is still read.
    const std::uint64_t o = append_section(outside, "/Prev 999999");
    finish(outside, o);
    EXPECT_EQ(scan_raw_index(bytes_of(outside), SafetyLimits{}).revisions.size(), 1u);
    // A startxref that points at nothing.
    std::string nothing = kHeader;
    append_section(nothing, "");
    // Offset 3 falls inside the header line, where no section begins, so nothing is read.
    finish(nothing, 3);
    EXPECT_TRUE(scan_raw_index(bytes_of(nothing), SafetyLimits{}).revisions.empty());
}

TEST(SyntaxScan, LongPrevChainStopsAtTheRevisionLimit) {
    std::string file = kHeader;
    std::optional<std::uint64_t> previous;
    // 10000 sections, each with a Prev to the one written before it; startxref names the last one
    // written.
    for (int i = 0; i < 10000; ++i) {
        std::uint64_t offset = file.size();
        file += "xref\n0 0\ntrailer\n<< /Size 1";
        if (previous) file += " /Prev " + std::to_string(*previous);
        file += " >>\n";
        previous = offset;
    }
    finish(file, *previous);

    const ThreadCpuTimer timer;
    RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
    // The default limits stop the chain at 1024 revisions, starting from the newest.
    ASSERT_EQ(index.revisions.size(), 1024u);
    EXPECT_EQ(index.revisions.front().offset, *previous);
    // Each kept revision's previous names the next kept one, so the chain stays in order up to the
    // cut.
    for (std::size_t i = 0; i + 1 < index.revisions.size(); ++i) {
        ASSERT_EQ(index.revisions[i].previous, index.revisions[i + 1].offset);
    }
    // Unlimited limits follow the whole chain.
    EXPECT_EQ(scan_raw_index(bytes_of(file), SafetyLimits::unlimited()).revisions.size(), 10000u);
    SafetyLimits five;
    five.max_xref_revisions = 5;
    EXPECT_EQ(scan_raw_index(bytes_of(file), five).revisions.size(), 5u);
    // The CPU time this thread spent on the three scans must stay under the bound.
    EXPECT_LT(timer.elapsed(), time_bound(5));
}

TEST(SyntaxScan, SubsectionSpacingAndXrefEol) {
    // spacing is whether each subsection header has exactly one space between its two numbers. eol
    // is whether the xref keyword is followed by exactly one EOL marker (LF, CR or CRLF).
    struct Case {
        std::string section;  // from the xref keyword to the trailer keyword
        bool spacing;
        bool eol;
    };
    const std::string entry = "0000000000 65535 f \n";
    // The cases show which bytes each flag reacts to. A bare CR after "xref" counts as one marker,
    // while a blank line, LF then CR, a space before the EOL, or no EOL at all fails eol. Double
    // spaces or a tab between the numbers fail spacing, even in a later subsection, but a space
    // after the second number does not.
    const std::vector<Case> cases = {
        {"xref\n0 1\n" + entry, true, true},
        {"xref\r\n0 1\r\n" + entry, true, true},
        {"xref\r0 1\n" + entry, true, true},
        {"xref\n0  1\n" + entry, false, true},
        {"xref\n0\t1\n" + entry, false, true},
        {"xref\n0 1\n" + entry + "5  0\n", false, true},  // a later subsection
        {"xref\n0 1\n" + entry + "5 0\n", true, true},
        {"xref\n0 1 \n" + entry, true, true},  // only the gap between the numbers counts
        {"xref\n\n0 1\n" + entry, true, false},
        {"xref\r\n\r\n0 1\n" + entry, true, false},
        {"xref\n\r0 1\n" + entry, true, false},
        {"xref \n0 1\n" + entry, true, false},
        {"xref 0 1\n" + entry, true, false},
        {"xref\n\n0  1\n" + entry, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        std::string file = kHeader;
        const std::uint64_t offset = file.size();
        // The trailer keyword follows the section directly, so each case varies only the text
        // between "xref" and "trailer".
        file += c.section + "trailer\n<< /Size 1 >>\n";
        finish(file, offset);
        RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
        ASSERT_EQ(index.revisions.size(), 1u);
        EXPECT_EQ(index.revisions[0].spacing_compliant, c.spacing);
        EXPECT_EQ(index.revisions[0].eol_compliant, c.eol);
        EXPECT_TRUE(index.revisions[0].trailer.has_value());

        // An empty ObjectStore is enough here, since the flags come from the raw index.
        SyntaxSummary s = inspect(bytes_of(file), index, ObjectStore{}, SafetyLimits{});
        // inspect reports the inverse of each revision flag.
        EXPECT_EQ(s.has_invalid_xref_subsection_spacing, !c.spacing);
        EXPECT_EQ(s.has_invalid_xref_eol, !c.eol);
    }
}

TEST(SyntaxScan, CrossReferenceStreams) {
    std::string file = kHeader;
    const std::uint64_t offset = file.size();
    // startxref names the object header of a stream whose dictionary has Type XRef. Index [0 3 5
    // 2] gives 3 + 2 = 5 entries, and Length 0 makes the data empty.
    file += "7 0 obj\n<< /Type /XRef /Size 9 /Index [0 3 5 2] /W [1 2 1] /Length 0 >>\nstream\n\nendstream\nendobj\n";
    finish(file, offset);
    RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
    ASSERT_EQ(index.revisions.size(), 1u);
    EXPECT_EQ(index.revisions[0].xref_stream, offset);
    // For a stream section the count is the sum of the counts in Index.
    EXPECT_EQ(index.revisions[0].object_count, 5u);  // from Index
    ASSERT_TRUE(index.revisions[0].trailer.has_value());
    SyntaxSummary s = inspect(bytes_of(file), index, ObjectStore{}, SafetyLimits{});
    EXPECT_TRUE(s.has_xref_stream);

    // Without Index the count is Size; a dictionary of another type is no section.
    std::string sized = kHeader;
    const std::uint64_t o2 = sized.size();
    // Without Index the count falls back to Size, which is 9 here.
    sized += "7 0 obj\n<< /Type /XRef /Size 9 /W [1 2 1] /Length 0 >>\nstream\n\nendstream\nendobj\n";
    finish(sized, o2);
    index = scan_raw_index(bytes_of(sized), SafetyLimits{});
    ASSERT_EQ(index.revisions.size(), 1u);
    EXPECT_EQ(index.revisions[0].object_count, 9u);

    std::string other = kHeader;
    const std::uint64_t o3 = other.size();
    // The dictionary's Type is ObjStm, so startxref reaches no section and no revision is
    // recorded.
    other += "7 0 obj\n<< /Type /ObjStm /Size 9 >>\nendobj\n";
    finish(other, o3);
    EXPECT_TRUE(scan_raw_index(bytes_of(other), SafetyLimits{}).revisions.empty());

    // A classic table naming a cross-reference stream through XRefStm: both are read.
    std::string hybrid = kHeader;
    const std::uint64_t stream_offset = hybrid.size();
    hybrid += "7 0 obj\n<< /Type /XRef /Size 8 /W [1 2 1] /Length 0 >>\nstream\n\nendstream\nendobj\n";
    // The classic table has no Prev, yet its XRefStm offset is followed.
    const std::uint64_t table = append_section(hybrid, "/XRefStm " + std::to_string(stream_offset));
    finish(hybrid, table);
    index = scan_raw_index(bytes_of(hybrid), SafetyLimits{});
    // The table comes first, with xref_stream set to the stream's offset, and the stream follows
    // as a revision of its own.
    ASSERT_EQ(index.revisions.size(), 2u);
    EXPECT_EQ(index.revisions[0].offset, table);
    EXPECT_EQ(index.revisions[0].xref_stream, stream_offset);
    EXPECT_EQ(index.revisions[1].offset, stream_offset);
    EXPECT_TRUE(inspect(bytes_of(hybrid), index, ObjectStore{}, SafetyLimits{}).has_xref_stream);

    // A plain table file has none.
    std::string plain = kHeader;
    // A file with only a classic table reports no cross-reference stream.
    finish(plain, append_section(plain, ""));
    index = scan_raw_index(bytes_of(plain), SafetyLimits{});
    EXPECT_FALSE(inspect(bytes_of(plain), index, ObjectStore{}, SafetyLimits{}).has_xref_stream);
}

TEST(SyntaxScan, FreeEntriesOfCrossReferenceStreams) {
    // Objects 1 and 2 in a classic table; an update written with a
    // cross-reference stream frees object 2 (type 0) and keeps object 3 in
    // an object stream (type 2).
    std::string file = kHeader;
    const std::uint64_t o1 = file.size();
    file += "1 0 obj\n<< /A 1 >>\nendobj\n";
    const std::uint64_t o2 = file.size();
    // Object 2 holds 2147483648, which the summary reports as an out-of-range integer while object
    // 2 is in use.
    file += "2 0 obj\n[2147483648]\nendobj\n";
    const std::uint64_t table = file.size();
    file += "xref\n0 3\n0000000000 65535 f \n" + pad10(o1) + " 00000 n \n" + pad10(o2) + " 00000 n \n" +
            "trailer\n<< /Size 3 >>\n";
    // With W [1 2 1] each row takes 1 + 2 + 1 = 4 bytes. Index [2 2 4 1] has 2 + 1 = 3 entries, so
    // there are 12 bytes, matching Length 12.
    const std::string rows("\x00\x00\x00\x01\x02\x00\x09\x00\x01\x00\x00\x00", 12);
    const std::uint64_t stream = file.size();
    file += "4 0 obj\n<< /Type /XRef /Size 5 /Index [2 2 4 1] /W [1 2 1] /Prev " + std::to_string(table) +
            " /Length 12 >>\nstream\n" + rows + "\nendstream\nendobj\n";
    finish(file, stream);

    RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
    ASSERT_EQ(index.revisions.size(), 2u);
    // The scan records the stream section but leaves its data undecoded; only
    // read_xref_stream_entries fills the entries.
    EXPECT_TRUE(index.freed_objects.empty());  // the scan itself decodes no stream
    auto limits_of = [&] { return inspect(bytes_of(file), index, ObjectStore{}, SafetyLimits{}).object_limits; };
    // Before decoding, object 2 still counts as in use, so its integer is reported.
    EXPECT_EQ(limits_of().out_of_range_integers, (std::vector<PdfObjectId>{PdfObjectId{2, 0}}));

    // A decoder that cannot decode leaves everything as it was.
    read_xref_stream_entries(bytes_of(file), index, [](std::string_view, const RawValue&) {
        return std::optional<std::string>();
    });
    EXPECT_TRUE(index.freed_objects.empty());

    std::string seen;
    // The decoder receives the raw data and the stream dictionary and returns the decoded bytes.
    // An identity decoder suits this unfiltered stream.
    read_xref_stream_entries(bytes_of(file), index, [&seen](std::string_view data, const RawValue& dictionary) {
        EXPECT_NE(dictionary.get("W"), nullptr);
        seen = data;
        return std::optional<std::string>(data);
    });
    // The data handed over is exactly Length bytes, starting after the EOL that follows the stream
    // keyword.
    EXPECT_EQ(seen, rows);  // the data by its Length
    // Entries are (object number, freed) pairs in Index order: 2 and 3 from the first range, 4
    // from the second.
    EXPECT_EQ(index.revisions[0].entries,
              (std::vector<std::pair<std::uint32_t, bool>>{{2, true}, {3, false}, {4, false}}));
    // With object 2 freed, inspect no longer reports its integer.
    EXPECT_EQ(index.freed_objects, (std::vector<std::uint32_t>{2}));
    EXPECT_TRUE(limits_of().out_of_range_integers.empty());

    // A newer classic table that uses number 2 again: the newest entry decides.
    std::string reused = file;
    const std::uint64_t newer = reused.size();
    // The newer table marks object 2 in use again, with generation 1, and its Prev names the
    // stream section.
    reused += "xref\n2 1\n" + pad10(o2) + " 00001 n \ntrailer\n<< /Size 5 /Prev " + std::to_string(stream) + " >>\n";
    finish(reused, newer);
    index = scan_raw_index(bytes_of(reused), SafetyLimits{});
    read_xref_stream_entries(bytes_of(reused), index,
                             [](std::string_view data, const RawValue&) { return std::optional<std::string>(data); });
    ASSERT_EQ(index.revisions.size(), 3u);
    // The stream revision keeps its three entries, yet object 2 is not listed as freed, because
    // the newest entry for it is in use.
    EXPECT_EQ(index.revisions[1].entries.size(), 3u);
    EXPECT_TRUE(index.freed_objects.empty());

    // Without a type field (W [0 ...]) every entry is in use.
    std::string untyped = kHeader;
    const std::uint64_t at = untyped.size();
    // W [0 2 1] has no type column, so each row is 0 + 2 + 1 = 3 bytes. Size 2 without Index gives
    // objects 0 and 1, and Length 6 covers those two rows.
    untyped += "1 0 obj\n<< /Type /XRef /Size 2 /W [0 2 1] /Length 6 >>\nstream\n" + std::string(6, '\0') +
               "\nendstream\nendobj\n";
    finish(untyped, at);
    index = scan_raw_index(bytes_of(untyped), SafetyLimits{});
    read_xref_stream_entries(bytes_of(untyped), index,
                             [](std::string_view data, const RawValue&) { return std::optional<std::string>(data); });
    // With no type column, neither entry is marked freed.
    EXPECT_EQ(index.revisions[0].entries, (std::vector<std::pair<std::uint32_t, bool>>{{0, false}, {1, false}}));
    EXPECT_TRUE(index.freed_objects.empty());
}

// ---------------------------------------------------------------------------
// Object headers and streams

TEST(SyntaxScan, ObjectHeaderSpacing) {
    // A header is valid only as number, one space, generation, one space, obj, then an EOL marker.
    struct Case {
        std::string header;
        bool valid;
    };
    // Unlike a subsection header, a space after obj fails, as do a comment after obj, no EOL
    // before the value ("obj<<"), doubled spaces, tabs, and line breaks inside the header. Every
    // case is still recorded and its value parsed.
    const std::vector<Case> cases = {
        {"1 0 obj\n", true},   {"1 0 obj\r\n", true},  {"1 0 obj\r", true},    {"12 3 obj\n", true},
        {"1  0 obj\n", false}, {"1 0  obj\n", false},  {"1\t\t0 obj\n", false}, {"1 0 obj", false},
        {"1 0 obj \n", false}, {"1 0 obj%c\n", false}, {"1 0\n\nobj\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const std::string file = kHeader + c.header + "<< /A 1 >>\nendobj\n";
        RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
        ASSERT_EQ(index.object_header_count, 1u);
        ASSERT_EQ(index.objects.size(), 1u);
        // objects is keyed by the offset of the header.
        const auto& [offset, location] = *index.objects.begin();
        EXPECT_EQ(offset, kHeader.size());
        EXPECT_EQ(location.header_valid, c.valid);
        EXPECT_TRUE(location.value_parsed);
        // endobj records the position of the keyword itself.
        EXPECT_EQ(location.endobj, file.rfind("endobj"));
        SyntaxSummary s = inspect(bytes_of(file), index, ObjectStore{}, SafetyLimits{});
        // An invalid header shows up in the summary as invalid indirect object syntax.
        EXPECT_EQ(s.has_invalid_indirect_object_syntax, !c.valid);
    }
}

TEST(SyntaxScan, EndobjNeedsEolOnBothSides) {
    struct Case {
        std::string tail;  // after the object's value
        bool valid;
    };
    // endobj needs an EOL marker both before and after it. A space before it, text after it on the
    // same line, the end of the file, or a trailing space each fail.
    const std::vector<Case> cases = {
        {"\nendobj\n", true},   {"\r\nendobj\r\n", true}, {"\rendobj\r", true},
        {" endobj\n", false},   {"\nendobj 2 0 obj\n", false},
        {"\nendobj", false},  // ends the file
        {"\nendobj \n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        const std::string file = kHeader + "1 0 obj\n<< >>" + c.tail;
        RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
        ASSERT_EQ(index.objects.size(), 1u);
        SyntaxSummary s = inspect(bytes_of(file), index, ObjectStore{}, SafetyLimits{});
        EXPECT_EQ(s.has_invalid_indirect_object_syntax, !c.valid);
    }
}

TEST(SyntaxScan, ObjectsAreFoundAtLineStartsAndAfterIndentation) {
    // Headers are only looked for at a line start, optionally after white space. Object 3 follows
    // "endobj " on the same line and is never recorded, and the final line has no obj keyword.
    const std::string file = kHeader +
                             "1 0 obj\n<< /A 1 >>\nendobj\n"
                             "2 0 obj\n(text) endobj 3 0 obj\n(x)\nendobj\n"  // 3 0 obj is not at a line start
                             "  4 0 obj\n5\nendobj\n"                          // 4 0 obj follows white space
                             "5 0 obj % comment\n6\nendobj\n"
                             "6 %c\n0 obj\n7\nendobj\n"  // comments inside a header are allowed
                             "\t\f 7 0 obj\n8\nendobj\n"
                             "xref 7 0 R\n";
    RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
    std::vector<std::uint32_t> numbers;
    std::vector<std::uint32_t> valid;
    for (const auto& [offset, location] : index.objects) {
        numbers.push_back(location.id.object_number);
        if (location.header_valid) valid.push_back(location.id.object_number);
        // Each header is recorded where its object number starts.
        EXPECT_EQ(file.compare(offset, std::to_string(location.id.object_number).size(),
                               std::to_string(location.id.object_number)),
                  0);
    }
    // Object 2 is recorded and keeps a valid header even though its endobj shares a line with
    // other text; header_valid covers the header alone.
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 2, 4, 5, 6, 7}));
    // An indented object number does not follow an end-of-line marker.
    EXPECT_EQ(valid, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(index.object_header_count, 6u);
    // Seven endobj keywords are recorded, including object 3's, although object 3 itself is not.
    EXPECT_EQ(index.keyword_positions.endobj.size(), 7u);
}

TEST(SyntaxScan, IndentedHeadersFailTheObjectSyntaxOutsideObjectsOnly) {
    // Returns the recorded object numbers in offset order.
    auto headers = [](const std::string& file) {
        RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
        std::vector<std::uint32_t> numbers;
        for (const auto& [offset, location] : index.objects) numbers.push_back(location.id.object_number);
        return numbers;
    };
    const std::string good = kHeader + "1 0 obj\n<< /A 1 >>\nendobj\n";
    // One indented header after a good object is enough to set the summary flag.
    const std::string indented = good + " 2 0 obj\n<< >>\nendobj\n";
    RawScanIndex index = scan_raw_index(bytes_of(indented), SafetyLimits{});
    EXPECT_TRUE(inspect(bytes_of(indented), index, ObjectStore{}, SafetyLimits{}).has_invalid_indirect_object_syntax);
    index = scan_raw_index(bytes_of(good), SafetyLimits{});
    EXPECT_FALSE(inspect(bytes_of(good), index, ObjectStore{}, SafetyLimits{}).has_invalid_indirect_object_syntax);

    // Indented text inside an object is not a header: in a string, in stream
    // data, or anywhere before the endobj of a value that does not parse.
    EXPECT_EQ(headers(kHeader + "1 0 obj\n<< /A (x\n  7 0 obj\n) >>\nendobj\n"), (std::vector<std::uint32_t>{1}));
    // Length 16 covers "  7 0 obj\n<< >>\n" exactly (9 + 1 + 5 + 1), so the indented text lies
    // inside the stream data.
    EXPECT_EQ(headers(kHeader + "1 0 obj\n<< /Length 16 >>\nstream\n  7 0 obj\n<< >>\n\nendstream\nendobj\n"),
              (std::vector<std::uint32_t>{1}));
    // The dictionary "<< 5 /A ..." fails to parse because its first key is not a name. Indented
    // text up to its endobj is skipped, while the indented object 8 after that endobj is recorded.
    EXPECT_EQ(headers(kHeader + "1 0 obj\n<< 5 /A (x\n  7 0 obj\n) >>\nendobj\n  8 0 obj\n9\nendobj\n"),
              (std::vector<std::uint32_t>{1, 8}));
    // A header at a line start is found there as before.
    EXPECT_EQ(headers(kHeader + "1 0 obj\n<< 5 /A (x\n7 0 obj\n) >>\nendobj\n"), (std::vector<std::uint32_t>{1, 7}));
}

TEST(SyntaxScan, StreamLocations) {
    // The objects cover a CRLF after stream, a Length given by reference, a bare CR, data that
    // looks like an object, a negative Length, and a stream after an array.
    const std::string file = kHeader +
                             "1 0 obj\n<< /Length 10 >>\nstream\r\n0123456789\nendstream\nendobj\n"
                             "2 0 obj\n<< /Length 3 0 R >>\nstream\nabc\nendstream\nendobj\n"
                             "3 0 obj\n<< /Length 4 >>\nstream\rab\ncd\nendstream\nendobj\n"
                             // Stream data is not scanned for object headers.
                             "4 0 obj\n<< /Length 22 >>\nstream\n9 0 obj\n<< >>\nendobj\n\nendstream\nendobj\n"
                             "5 0 obj\n<< /Length -3 >>\nstream\nx\nendstream\nendobj\n"
                             "6 0 obj\n[1] stream\nendobj\n";
    RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
    std::map<std::uint32_t, RawObjectLocation> by_number;
    for (const auto& [offset, location] : index.objects) by_number[location.id.object_number] = location;
    EXPECT_EQ(index.object_header_count, 6u);
    ASSERT_EQ(by_number.size(), 6u);
    EXPECT_EQ(by_number.count(9), 0u);

    // data_start lies just past the stream keyword and its EOL. endstream is the first one after
    // the keyword, and endobj is searched past the nine characters of "endstream", which skips an
    // "endobj" inside the data.
    auto expect_stream = [&](std::uint32_t number, std::string_view after, std::optional<std::int64_t> length) {
        SCOPED_TRACE(number);
        const auto& location = by_number.at(number);
        ASSERT_TRUE(location.stream.has_value());
        const std::size_t header = file.find(std::to_string(number) + " 0 obj");
        const std::size_t keyword = file.find(after, header);
        EXPECT_EQ(location.stream->data_start, keyword + after.size());
        EXPECT_EQ(location.stream->declared_length, length);
        EXPECT_EQ(location.stream->endstream, file.find("endstream", keyword));
        EXPECT_EQ(location.endobj, file.find("endobj", *location.stream->endstream + 9));
    };
    expect_stream(1, "stream\r\n", 10);
    expect_stream(2, "stream\n", std::nullopt);  // Length by reference is not a declared length
    expect_stream(3, "stream\r", 4);
    expect_stream(4, "stream\n", 22);
    // A negative Length is kept as declared, and the endstream is still located.
    expect_stream(5, "stream\n", -3);
    // A value that is not a dictionary still has its stream located, without Length.
    ASSERT_TRUE(by_number.at(6).stream.has_value());
    EXPECT_EQ(by_number.at(6).stream->declared_length, std::nullopt);
    // Object 6 has no endstream before its endobj, so none is recorded.
    EXPECT_EQ(by_number.at(6).stream->endstream, std::nullopt);

    SyntaxSummary s = inspect(bytes_of(file), index, ObjectStore{}, SafetyLimits{});
    // inspect reports every located stream, keyed by object id.
    EXPECT_EQ(s.raw_stream_locations.size(), 6u);
    EXPECT_EQ(s.raw_stream_locations.at(PdfObjectId{1, 0}).data_start, by_number.at(1).stream->data_start);
}

TEST(SyntaxScan, UnreadableValuesAreSkippedNotFatal) {
    // Values beyond the limits, or malformed, leave the header recorded
    // without a value; later objects are still found.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    // Object 1 is too deep, object 2's dictionary is malformed, and object 3 is ordinary.
    const std::string file = kHeader + "1 0 obj\n" + deep + "\nendobj\n" + "2 0 obj\n<< /A >\nendobj\n" +
                             "3 0 obj\n<< /B 1 >>\nendobj\n";
    RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
    std::map<std::uint32_t, bool> parsed;
    for (const auto& [offset, location] : index.objects) parsed[location.id.object_number] = location.value_parsed;
    EXPECT_EQ(parsed, (std::map<std::uint32_t, bool>{{1, false}, {2, false}, {3, true}}));
    // raw_object_value parses a recorded object on demand. The last entry by offset is object 3,
    // which parses; the first is object 1, which does not.
    EXPECT_TRUE(raw_object_value(bytes_of(file), index.objects.rbegin()->second, SafetyLimits{}).has_value());
    EXPECT_FALSE(raw_object_value(bytes_of(file), index.objects.begin()->second, SafetyLimits{}).has_value());
    // With unlimited limits the deep array parses.
    index = scan_raw_index(bytes_of(file), SafetyLimits::unlimited());
    EXPECT_TRUE(index.objects.begin()->second.value_parsed);
}

TEST(SyntaxScan, HostileInputsEndQuickly) {
    const ThreadCpuTimer timer;
    std::vector<std::string> inputs;
    // Each input stresses a different part: 100000 open brackets, 100000 angle brackets, 50000
    // headers with unterminated strings, a 200000-element array, only newlines, a single digit,
    // and an empty file.
    inputs.push_back(kHeader + "1 0 obj\n" + std::string(100000, '[') + "\nendobj\n");
    inputs.push_back(kHeader + "1 0 obj\n" + std::string(100000, '<') + "\nendobj\n");
    {
        std::string lines = kHeader;
        for (int i = 0; i < 50000; ++i) lines += "1 0 obj\n(\n";  // every value unterminated
        inputs.push_back(lines);
    }
    {
        std::string numbers = kHeader + "1 0 obj\n[";
        for (int i = 0; i < 200000; ++i) numbers += "1\n";
        numbers += "]\nendobj\n";
        inputs.push_back(numbers);
    }
    inputs.push_back(std::string(200000, '\n'));
    inputs.push_back(std::string(1, '1'));
    inputs.push_back("");
    for (const auto& input : inputs) {
        // Every input runs under both default and unlimited limits. The test only requires that
        // both steps finish, within the CPU time bound below.
        for (const SafetyLimits& limits : {SafetyLimits{}, SafetyLimits::unlimited()}) {
            RawScanIndex index = scan_raw_index(bytes_of(input), limits);
            SyntaxSummary s = inspect(bytes_of(input), index, ObjectStore{}, limits);
            (void)s;
        }
    }
    EXPECT_LT(timer.elapsed(), time_bound(10));
}

// ---------------------------------------------------------------------------
// Header facts

TEST(SyntaxHeader, HeaderFlags) {
    struct Case {
        // valid is a %PDF-n.m line with single-digit n and m followed directly by an EOL. valid23
        // is whether the version is 1.0 to 1.7. binary is whether a comment of four bytes above
        // 127 follows on the next line. offset is the position of the first "%PDF-".
        std::string start;
        bool valid;
        bool valid23;
        bool binary;
        std::uint64_t offset;
    };
    const std::string hi = "%\xE2\xE3\xCF\xD3\n";
    // A leading space moves the offset to 1 and fails both the header and the binary comment. 0x80
    // bytes count as above 127, while 0x7F or 0x41 do not. A blank line, a space instead of "%",
    // or only two bytes all fail the binary comment.
    const std::vector<Case> cases = {
        {"%PDF-1.7\n" + hi, true, true, true, 0},
        {"%PDF-1.0\r\n" + hi, true, true, true, 0},
        {"%PDF-1.4\r" + hi, true, true, true, 0},
        {"%PDF-1.8\n" + hi, true, false, true, 0},
        {"%PDF-1.10\n" + hi, false, false, true, 0},
        {"%PDF-2.0\n" + hi, true, false, true, 0},
        {"%PDF-1.4 \n" + hi, false, false, true, 0},
        {"%PDF-a.4\n" + hi, false, false, true, 0},
        {"%PDF-14\n" + hi, false, false, true, 0},
        {"%PDF-1.\n" + hi, false, false, true, 0},
        {" %PDF-1.7\n" + hi, false, false, false, 1},
        {"%PDF-1.7\n%\xE2\xE3\xCF\x41\n", true, true, false, 0},
        {"%PDF-1.7\n%\x80\x80\x80\x80\n", true, true, true, 0},
        {"%PDF-1.7\n%\x7F\xE3\xCF\xD3\n", true, true, false, 0},
        {"%PDF-1.7\n\n" + hi, true, true, false, 0},
        {"%PDF-1.7\n \xE2\xE3\xCF\xD3\xD3\n", true, true, false, 0},
        {"%PDF-1.7\n%\xE2\xE3\n", true, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // The body ends in "%%EOF\n", so no case reports data after the end.
        const std::string file = c.start + "1 0 obj\n<< >>\nendobj\n%%EOF\n";
        RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
        HeaderSummary h = inspect_header(bytes_of(file), index, SafetyLimits{});
        EXPECT_EQ(h.has_valid_header, c.valid);
        EXPECT_EQ(h.has_pdf_1_0_to_1_7_header, c.valid23);
        EXPECT_EQ(h.has_binary_comment, c.binary);
        EXPECT_EQ(h.offset, c.offset);
        EXPECT_FALSE(h.has_post_eof_data);
    }
    // A header line without an EOL anywhere: nothing holds.
    HeaderSummary h = inspect_header(bytes_of("%PDF-1.7"), RawScanIndex{}, SafetyLimits{});
    EXPECT_FALSE(h.has_valid_header);
    EXPECT_FALSE(h.has_pdf_1_0_to_1_7_header);
    EXPECT_FALSE(h.has_binary_comment);
    EXPECT_FALSE(h.is_linearized);
    // The first "%PDF-" gives the offset.
    h = inspect_header(bytes_of("junk\n%PDF-1.7\n%PDF-1.4\n"), RawScanIndex{}, SafetyLimits{});
    EXPECT_EQ(h.offset, 5u);
    EXPECT_FALSE(h.has_valid_header);
}

TEST(SyntaxHeader, PostEofData) {
    struct Case {
        std::string tail;
        bool post_eof;
    };
    // Only one EOL marker (LF, CR or CRLF) may follow the last %%EOF. A second marker, a space,
    // other bytes or a NUL count as data after the end. A file with no complete %%EOF counts as
    // well, and with two %%EOF markers only what follows the second one matters.
    const std::vector<Case> cases = {
        {"%%EOF", false},        {"%%EOF\n", false},       {"%%EOF\r", false},      {"%%EOF\r\n", false},
        {"%%EOF\n\n", true},     {"%%EOF\r\n\r\n", true},  {"%%EOF\n\r", true},     {"%%EOF \n", true},
        {"%%EOF\nx", true},      {"%%EOF\x00"s, true},     {"%%EOF\n%%EOF\n", false},
        {"%%EOF\n%%EOF\n\n", true}, {"", true},          {"%%EO", true},
    };
    // What follows the last %%EOF does not depend on the header: the same
    // with a header line that is not a PDF header at all.
    for (const std::string start : {"%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", " %PDF-1.7\n", "GARBAGE!\n%\xE2\xE3\xCF\xD3\n"}) {
        // The outer loop puts each case after three different header lines.
        for (const auto& c : cases) {
            SCOPED_TRACE(start + c.tail);
            const std::string file = start + c.tail;
            HeaderSummary h = inspect_header(bytes_of(file), RawScanIndex{}, SafetyLimits{});
            EXPECT_EQ(h.has_post_eof_data, c.post_eof);
        }
    }
}

std::string linearized_file(const std::string& dictionary_extra, std::int64_t length_delta,
                            const std::string& before_object = "") {
    // The ten-zero placeholder for L is overwritten once the final length is known. before_object
    // goes between the header and the linearization dictionary.
    std::string file = kHeader + before_object + "1 0 obj\n<< /Linearized 1 /L 0000000000" + dictionary_extra +
                       " >>\nendobj\n";
    const std::size_t length_at = file.find("/L 0000000000") + 3;
    // First-page section (small offset), main section (larger offset).
    const std::uint64_t first_page = file.size();
    const std::string first_text = "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 2 /ID [<AA> <01>] /Prev ";
    // Same offset arithmetic as in PrevLoopsAndLimits: the first-page section's Prev names the
    // main section written after it.
    const std::uint64_t main = first_page + first_text.size() + 10 + 4;
    file += first_text + pad10(main) + " >>\n";
    append_section(file, "/ID [<BB> <02>]");
    // startxref names the first-page section, which sits at the smaller offset.
    finish(file, first_page);
    // L becomes the file length plus length_delta. Replacing exactly ten characters with ten
    // digits keeps the length unchanged, so the value stays correct.
    file.replace(length_at, 10, pad10(static_cast<std::uint64_t>(static_cast<std::int64_t>(file.size()) + length_delta)));
    return file;
}

TEST(SyntaxHeader, LinearizationAndTrailerIds) {
    std::string file = linearized_file("", 0);
    RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
    // The two revisions are the first-page section (named by startxref) and the main section.
    ASSERT_EQ(index.revisions.size(), 2u);
    HeaderSummary h = inspect_header(bytes_of(file), index, SafetyLimits{});
    EXPECT_TRUE(h.is_linearized);
    EXPECT_TRUE(h.has_first_linearized_trailer_id);
    // The first-page ID joins its two strings.
    EXPECT_EQ(h.first_linearized_trailer_id, std::optional<std::string>("\xAA\x01"));
    // last_trailer_id comes from the main section, not from the section startxref names.
    EXPECT_EQ(h.last_trailer_id, std::optional<std::string>("\xBB\x02"));

    // L must be the file length.
    for (std::int64_t delta : {-1, 1}) {
        file = linearized_file("", delta);
        index = scan_raw_index(bytes_of(file), SafetyLimits{});
        h = inspect_header(bytes_of(file), index, SafetyLimits{});
        EXPECT_FALSE(h.is_linearized);
        EXPECT_FALSE(h.has_first_linearized_trailer_id);
        EXPECT_EQ(h.first_linearized_trailer_id, std::nullopt);
        EXPECT_EQ(h.last_trailer_id, std::optional<std::string>("\xBB\x02"));
    }
    // Comments and white space may come first, within the first 1,024 bytes.
    file = linearized_file("", 0, "% a comment\n\n");
    EXPECT_TRUE(inspect_header(bytes_of(file), scan_raw_index(bytes_of(file), SafetyLimits{}), SafetyLimits{})
                    .is_linearized);
    // An 1100-character comment pushes the dictionary past the first 1,024 bytes.
    file = linearized_file("", 0, "%" + std::string(1100, 'x') + "\n");
    EXPECT_FALSE(inspect_header(bytes_of(file), scan_raw_index(bytes_of(file), SafetyLimits{}), SafetyLimits{})
                     .is_linearized);
    // Without a Linearized entry the dictionary is an ordinary one.
    file = linearized_file("", 0);
    // "/Unrelated 1 " has the same 13 characters as "/Linearized 1", so L stays the true length
    // and only the missing key differs.
    file.replace(file.find("/Linearized 1"), 13, "/Unrelated 1 ");
    EXPECT_FALSE(inspect_header(bytes_of(file), scan_raw_index(bytes_of(file), SafetyLimits{}), SafetyLimits{})
                     .is_linearized);
}

TEST(SyntaxHeader, TrailerIdJoinsStringElements) {
    struct Case {
        std::string entries;
        std::optional<std::string> id;
    };
    // The string elements of the ID array are joined in order and other elements are skipped. An
    // array with no strings gives an empty, present ID, while an ID that is not an array, or no ID
    // at all, gives none. The literal is split so that "ab" is not read as part of the \x02
    // escape.
    const std::vector<Case> cases = {
        {"/ID [<0102> 5 (ab) /N]", std::string("\x01\x02" "ab")},
        {"/ID []", std::string()},
        {"/ID [5]", std::string()},
        {"/ID (ab)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        std::string file = kHeader;
        finish(file, append_section(file, c.entries));
        RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
        HeaderSummary h = inspect_header(bytes_of(file), index, SafetyLimits{});
        EXPECT_EQ(h.last_trailer_id, c.id);
        EXPECT_FALSE(h.is_linearized);
        EXPECT_EQ(h.first_linearized_trailer_id, std::nullopt);
    }
}

// ---------------------------------------------------------------------------
// Value walks inside the syntax inspection

TEST(SyntaxInspect, RawWalkReaderWalkAndTrailers) {
    // Object 1's array holds an out-of-range integer and an odd-length hex string, and the trailer
    // holds an out-of-range negative integer.
    std::string file = kHeader + "1 0 obj\n[2147483648 <ABC>]\nendobj\n" + "2 0 obj\n<< /K 5 >>\nendobj\n";
    finish(file, append_section(file, "/Big -2147483649"));
    RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
    // Object 1 is also in the reader's table (with a different value): the raw
    // walk covers it. Object 8 is only in the reader's table.
    ObjectStore store = testing::StoreBuilder()
                            .add(1, testing::integer(4294967296))
                            .add(8, testing::array({testing::integer(3000000000)}))
                            .build();
    // The object-count check passes at this count and fails at one more, as the lines below show.
    store.in_use_xref_entries = 8388607;
    SyntaxSummary s = inspect(bytes_of(file), index, store, SafetyLimits{});
    // The order is the raw objects, then objects found only in the store, then the trailer
    // reported as id 0 0. Object 1 appears once although both sources flag it.
    EXPECT_EQ(s.object_limits.out_of_range_integers,
              (std::vector<PdfObjectId>{PdfObjectId{1, 0}, PdfObjectId{8, 0}, PdfObjectId{0, 0}}));
    EXPECT_TRUE(s.has_odd_hex_string);
    EXPECT_FALSE(s.has_non_hex_character);
    EXPECT_FALSE(s.object_limits.too_many_indirect_objects);
    store.in_use_xref_entries = 8388608;
    EXPECT_TRUE(inspect(bytes_of(file), index, store, SafetyLimits{}).object_limits.too_many_indirect_objects);
}

TEST(SyntaxInspect, ObjectTooDeepForTheRawParserIsWalkedFromTheReader) {
    // The raw parser gives up on 300 levels under the default limits, so the out-of-range integer
    // is found only through the store's value for object 3.
    const std::string file = kHeader + "3 0 obj\n" + std::string(300, '[') + "2147483648" + std::string(300, ']') +
                             "\nendobj\n";
    RawScanIndex index = scan_raw_index(bytes_of(file), SafetyLimits{});
    ObjectStore store = testing::StoreBuilder().add(3, testing::array({testing::integer(2147483648)})).build();
    SyntaxSummary s = inspect(bytes_of(file), index, store, SafetyLimits{});
    EXPECT_EQ(s.object_limits.out_of_range_integers, (std::vector<PdfObjectId>{PdfObjectId{3, 0}}));
}

// ---------------------------------------------------------------------------
// Header and trailer rules

std::vector<std::string> ids(const ValidationFailures& f) {
    // Collects the rule ids in the order they were added.
    std::vector<std::string> out;
    for (const auto& e : f.entries) out.push_back(e.rule_id);
    return out;
}

HeaderSummary good_header() {
    // A summary that passes every header rule and has a non-empty trailer ID; the other fields
    // keep their defaults.
    HeaderSummary h;
    h.has_valid_header = true;
    h.has_pdf_1_0_to_1_7_header = true;
    h.has_binary_comment = true;
    h.last_trailer_id = "\x01";
    return h;
}

TEST(SyntaxRules, HeaderRulesInOrderWithTheirMessages) {
    // The default summary has every flag false, so both the header and the binary-comment rules
    // fail, and the post-EOF flag is set by hand.
    HeaderSummary h;  // everything false
    h.has_post_eof_data = true;
    ValidationFailures out;
    validate_header(P::PdfA1b, h, out);
    // Although both version flags are false, PDF/A-1b reports one header failure, then the binary
    // comment, then post-EOF data, in that order. Each failure adds one to failed_checks.
    ASSERT_EQ(out.entries.size(), 3u);
    EXPECT_EQ(out.failed_checks, 3u);
    EXPECT_EQ(out.entries[0].rule_id, "PDFA1B-HEADER-001");
    EXPECT_EQ(out.entries[0].message, "the file must start with a PDF header in the form %PDF-n.m");
    EXPECT_EQ(out.entries[1].rule_id, "PDFA1B-HEADER-BINARY-COMMENT-001");
    EXPECT_EQ(out.entries[1].message,
              "the PDF header must be immediately followed by a comment with four bytes above 127");
    EXPECT_EQ(out.entries[2].rule_id, "PDFA1B-POST-EOF-DATA-001");
    EXPECT_EQ(out.entries[2].message, "data follows the last %%EOF marker");
    for (const auto& e : out.entries) {
        EXPECT_EQ(e.category, FailureCategory::Conformance);
        EXPECT_EQ(e.object_id, std::nullopt);
    }

    ValidationFailures none;
    validate_header(P::PdfA3u, good_header(), none);
    EXPECT_TRUE(none.empty());
}

TEST(SyntaxRules, HeaderVersionPerProfile) {
    // %PDF-2.0: an n.m header, but not 1.0 to 1.7.
    HeaderSummary h = good_header();
    h.has_pdf_1_0_to_1_7_header = false;
    // PDF/A-1 profiles accept any n.m version.
    for (P p : {P::PdfA1b, P::PdfA1a}) {
        ValidationFailures out;
        validate_header(p, h, out);
        EXPECT_TRUE(out.empty());
    }
    // PDF/A-2 and PDF/A-3 profiles require 1.0 to 1.7, and report it under the same rule id used
    // for the missing header.
    for (P p : {P::PdfA2b, P::PdfA2a, P::PdfA2u, P::PdfA3b, P::PdfA3a, P::PdfA3u}) {
        ValidationFailures out;
        validate_header(p, h, out);
        EXPECT_EQ(ids(out), (std::vector<std::string>{"PDFA1B-HEADER-001"}));
    }
    ValidationFailures ua;
    // PDF/UA has its own header check with its own rule id and message.
    validate_pdfua_header(h, ua);
    ASSERT_EQ(ua.entries.size(), 1u);
    EXPECT_EQ(ua.entries[0].rule_id, "PDFUA1-HEADER-001");
    EXPECT_EQ(ua.entries[0].message, "the file header must match %PDF-1.n with n between 0 and 7");
    EXPECT_EQ(ua.failed_checks, 1u);
    ValidationFailures ua_ok;
    validate_pdfua_header(good_header(), ua_ok);
    EXPECT_TRUE(ua_ok.empty());
}

TEST(SyntaxRules, TrailerIdPerProfile) {
    struct Case {
        // first and has_first are separate, so a first-page ID that is present but not an array
        // can be expressed (has_first true, first empty). fails_1 applies to PDF/A-1 profiles and
        // fails_23 to the others.
        const char* what;
        bool linearized;
        std::optional<std::string> first;
        bool has_first;
        std::optional<std::string> last;
        bool document_id;
        bool fails_1;
        bool fails_23;
        bool linearized_differ;
    };
    // Without linearization, an empty last ID fails only PDF/A-2 and 3, and an ID in the
    // document's trailer satisfies only PDF/A-1. With linearization the first-page ID is what
    // counts. The differ rule fires only when a first-page ID is present, including an empty or
    // non-array one, and does not equal the last ID.
    const std::vector<Case> cases = {
        {"last ID present", false, {}, false, "x", false, false, false, false},
        {"last ID empty", false, {}, false, "", false, false, true, false},
        {"no last ID, document trailer has one", false, {}, false, {}, true, false, true, false},
        {"no ID anywhere", false, {}, false, {}, false, true, true, false},
        {"linearized, same IDs", true, "x", true, "x", false, false, false, false},
        {"linearized, IDs differ", true, "x", true, "y", false, false, false, true},
        {"linearized, first-page ID empty", true, "", true, "y", false, false, true, true},
        {"linearized, first-page ID not an array", true, {}, true, "y", false, false, true, true},
        {"linearized, no first-page ID", true, {}, false, "y", true, true, true, false},
        {"linearized, no last ID", true, "x", true, {}, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeaderSummary h = good_header();
        h.is_linearized = c.linearized;
        h.first_linearized_trailer_id = c.first;
        h.has_first_linearized_trailer_id = c.has_first;
        h.last_trailer_id = c.last;
        PdfDocument doc;
        // The document's own trailer ID, consulted by the no-last-ID cases.
        if (c.document_id) doc.trailer_id = std::vector<std::string>{"x", "x"};
        for (P p : {P::PdfA1b, P::PdfA1a, P::PdfA2b, P::PdfA3a}) {
            // is_pdfa_1 picks which expected result applies to the profile.
            const bool expected = is_pdfa_1(p) ? c.fails_1 : c.fails_23;
            ValidationFailures out;
            validate_trailer_id(p, h, doc, out);
            EXPECT_EQ(out.entries.size(), expected ? 1u : 0u) << display_name(p);
            if (expected) {
                EXPECT_EQ(out.entries[0].rule_id, "PDFA1B-TRAILER-ID-001");
                EXPECT_EQ(out.entries[0].message, "the applicable document trailer does not contain an ID entry");
            }
        }
        ValidationFailures lin;
        // The linearized ID comparison takes only the header summary, not the document.
        validate_linearized_trailer_id(h, lin);
        EXPECT_EQ(lin.entries.size(), c.linearized_differ ? 1u : 0u);
        if (c.linearized_differ) {
            EXPECT_EQ(lin.entries[0].rule_id, "PDFA1B-LINEARIZED-TRAILER-ID-001");
            EXPECT_EQ(lin.entries[0].message, "the first-page and last trailer ID values differ in a linearized PDF");
            EXPECT_EQ(lin.entries[0].object_id, std::nullopt);
        }
    }
}

}  // namespace
}  // namespace orlune

/*
 * Scans the file bytes directly, apart from the object reader, and checks what it finds against
 * PDF/A syntax rules. scan_raw_index first records every endobj and endstream position, then
 * follows the cross-reference chain back from the final startxref, derives the freed object
 * numbers, and finally walks the file line by line for object headers and stream extents. The
 * later steps rely on those keyword lists being sorted. read_xref_stream_entries fills in
 * cross-reference stream entries once a decoder is supplied, and then rebuilds the freed list.
 * inspect_header reads header and trailer facts, and inspect merges raw values with the reader's
 * ObjectStore into one SyntaxSummary.
 */
#include "orlune/syntax/syntax.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <unordered_map>

#include "orlune/base/hex_digits.h"
#include "orlune/cos/object_resolution.h"

namespace orlune {

// ---------------------------------------------------------------------------
// Raw file-structure scan

std::uint64_t raw_value_node_limit(const SafetyLimits& limits) {
    // At least 1024 nodes may be parsed per value, and more when the object-count limit is higher.
    return std::max<std::uint64_t>(1024, limits.max_object_count);
}

namespace {

std::uint64_t node_limit(const SafetyLimits& limits) { return raw_value_node_limit(limits); }

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Returns non-overlapping occurrences in ascending order; next_at_or_after relies on that order
// for its binary search.
std::vector<std::uint64_t> find_all(std::string_view text, std::string_view needle) {
    std::vector<std::uint64_t> positions;
    std::size_t pos = 0;
    while ((pos = text.find(needle, pos)) != std::string_view::npos) {
        positions.push_back(pos);
        pos += needle.size();
    }
    return positions;
}

// The first position not before offset, or nullopt when none remains.
std::optional<std::uint64_t> next_at_or_after(const std::vector<std::uint64_t>& sorted, std::uint64_t offset) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), offset);
    if (it == sorted.end()) return std::nullopt;
    return *it;
}

// Accepts only a non-negative integer that fits in 64 bits. Any other kind, or a missing value,
// gives nullopt.
std::optional<std::uint64_t> non_negative(const RawValue* v) {
    if (!v || v->kind != RawValue::Kind::Integer || v->integer < 0) return std::nullopt;
    if (v->integer > static_cast<__int128>(UINT64_MAX)) return std::nullopt;
    return static_cast<std::uint64_t>(v->integer);
}

// PDF/A-1 object header spacing: number, one white-space byte, generation,
// one white-space byte, "obj", then an end-of-line marker.
bool header_spacing_valid(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::size_t i = at;
    auto digits = [&] {
        std::size_t s = i;
        while (i < bytes.size() && is_pdf_digit(bytes[i])) ++i;
        return i > s;
    };
    // Consumes exactly one white-space byte and fails when a second one follows it, so "12  0 obj"
    // is rejected while "12 0 obj" passes.
    auto one_white = [&] {
        if (i >= bytes.size() || !is_pdf_whitespace(bytes[i])) return false;
        ++i;
        return i < bytes.size() && !is_pdf_whitespace(bytes[i]);
    };
    if (!digits() || !one_white() || !digits() || !one_white()) return false;
    if (bytes.size() - i < 3 || std::memcmp(bytes.data() + i, "obj", 3) != 0) return false;
    i += 3;
    // The byte after obj must be an end-of-line byte. "12 0 obj<<" fails, "12 0 obj " fails, and
    // so does obj at the very end of the file.
    return i < bytes.size() && is_pdf_eol(bytes[i]);
}

// Walks line starts only, so a header counts only at the beginning of a line, or after indentation
// outside known objects. Each header found records its value extent, stream data start, endstream
// and endobj positions, and the scan then resumes past that extent.
void scan_objects(std::span<const std::uint8_t> bytes, const SafetyLimits& limits, RawScanIndex& index) {
    const std::size_t n = bytes.size();
    std::size_t line = 0;
    // Where the last object found may still run: to the end of its value,
    // or, when the value did not parse, to its endobj keyword (the end of
    // the file without one).
    std::uint64_t object_end = 0;
    while (line < n) {
        std::size_t resume = line + 1;
        // A header may be indented by white space (its object number then
        // does not follow an end-of-line marker). Such headers are looked
        // for only outside the objects found so far: inside one, indented
        // text is far more likely a string's or a stream's.
        std::size_t at = line;
        if (line >= object_end) {
            while (at < n && is_pdf_whitespace(bytes[at]) && !is_pdf_eol(bytes[at])) ++at;
        }
        if (at < n && is_pdf_digit(bytes[at])) {
            // A failed header read at a digit is not an error; the line is simply passed over.
            RawParser p(bytes, at, limits.max_reference_depth, node_limit(limits));
            if (auto id = p.read_object_header()) {
                RawObjectLocation location;
                location.id = *id;
                // Indented headers are recorded but marked invalid, as is any header whose spacing
                // fails header_spacing_valid.
                location.header_valid = at == line && header_spacing_valid(bytes, at);
                p.skip_space_and_comments();
                location.value_offset = p.position;
                // The value is only checked here (no allocation); a stream's
                // dictionary is read again for its Length.
                location.value_parsed = p.parse_value(0, nullptr);
                std::uint64_t after = p.position;
                if (location.value_parsed) {
                    p.skip_space_and_comments();
                    // Only a parsed value followed by the stream keyword is taken as a stream. Its
                    // dictionary is parsed a second time, into value, to read Length.
                    if (p.consume_keyword("stream")) {
                        RawValue value;
                        RawParser dict_parser(bytes, location.value_offset, limits.max_reference_depth,
                                              node_limit(limits));
                        dict_parser.parse_value(0, &value);
                        RawStreamLocation stream;
                        // The data starts after the end-of-line marker that follows stream, or
                        // right after the keyword when there is none.
                        const std::size_t d = p.position + eol_length_at(bytes, p.position);
                        stream.data_start = d;
                        if (value.kind == RawValue::Kind::Dictionary) {
                            // Length is kept only when written directly as an integer within int64
                            // range. A reference to a Length object leaves declared_length empty.
                            const RawValue* length = value.get("Length");
                            if (length && length->kind == RawValue::Kind::Integer &&
                                length->integer >= INT64_MIN && length->integer <= INT64_MAX)
                                stream.declared_length = static_cast<std::int64_t>(length->integer);
                        }
                        // The keyword right after the data by its Length, when there;
                        // otherwise the next one (the data may itself contain it).
                        std::optional<StreamEnd> by_length;
                        if (stream.declared_length) by_length = stream_end_by_length(bytes, d, *stream.declared_length);
                        stream.endstream = by_length ? std::optional<std::uint64_t>(by_length->endstream)
                                                     : next_at_or_after(index.keyword_positions.endstream, d);
                        // 9 is the length of endstream. With no endstream located, after stays at
                        // the data start, so the following lines are scanned through the data.
                        after = stream.endstream ? *stream.endstream + 9 : d;
                        location.stream = stream;
                    }
                }
                // endobj is searched only after the value or stream, so an endobj inside stream
                // data bounded by its Length is not taken.
                location.endobj = next_at_or_after(index.keyword_positions.endobj, after);
                // The object's end is known when the value parsed and, for a stream, its endstream
                // was found. Otherwise the object runs to its endobj, or to the end of the file,
                // and indented headers are not searched until then.
                const bool end_known = location.value_parsed && !(location.stream && !location.stream->endstream);
                object_end = end_known ? after : location.endobj.value_or(n);
                ++index.object_header_count;
                index.objects.emplace_back(at, std::move(location));  // lines only move forward
                // Stream data is skipped: its bytes are not lines of the file.
                resume = std::max<std::uint64_t>(resume, std::min<std::uint64_t>(after, n));
            }
        }
        // The next line start: a byte that follows an end-of-line marker.
        std::size_t i = resume;
        while (i < n && !(is_pdf_eol(bytes[i - 1]) && !is_pdf_eol(bytes[i]))) ++i;
        // The next line starts at the first byte at or after resume that follows an end-of-line
        // byte and is not one itself, so for CR LF the LF is skipped. resume is at least 1, so
        // bytes[i - 1] is always in range.
        line = i;
    }
}

// A classic cross-reference table starting at the "xref" keyword.
void read_xref_table(RawParser& p, Revision& revision) {
    const auto bytes = p.bytes;
    const std::size_t n = bytes.size();
    // Exactly one EOL marker after the keyword.
    const std::size_t eol = eol_length_at(bytes, p.position);
    const std::size_t i = p.position + eol;
    // eol_compliant is cleared when no marker follows xref, or when a second end-of-line byte
    // follows the first, as in xref followed by two LFs. CR LF counts as one marker.
    if (eol == 0 || (i < n && is_pdf_eol(bytes[i]))) revision.eol_compliant = false;
    p.position = i;
    while (true) {
        p.skip_space_and_comments();
        if (p.position >= n) return;
        // Reaching trailer ends the table. Prev and XRefStm are kept only when the trailer is a
        // dictionary and they hold non-negative integers.
        if (p.consume_keyword("trailer")) {
            RawValue trailer;
            if (p.parse_value(0, &trailer) && trailer.kind == RawValue::Kind::Dictionary) {
                revision.previous = non_negative(trailer.get("Prev"));
                revision.xref_stream = non_negative(trailer.get("XRefStm"));
                revision.trailer = std::move(trailer);
            }
            return;
        }
        auto first = p.read_unsigned();
        if (!first) return;
        std::size_t gap_start = p.position;
        while (p.position < n && (bytes[p.position] == ' ' || bytes[p.position] == '\t' || bytes[p.position] == 0 ||
                                  bytes[p.position] == '\f'))
            ++p.position;
        // The gap between the first number and the count must be exactly one space. Two spaces, or
        // a tab, clears spacing_compliant.
        if (p.position - gap_start != 1 || bytes[gap_start] != ' ') revision.spacing_compliant = false;
        auto count = p.read_unsigned();
        if (!count) return;
        // The declared count is added to object_count even when fewer entry lines follow.
        revision.object_count = saturating_add(revision.object_count, *count);
        // Skip the rest of the header line, then one line per entry.
        std::size_t k = p.position;
        while (k < n && !is_pdf_eol(bytes[k])) ++k;
        while (k < n && is_pdf_eol(bytes[k])) ++k;
        for (std::uint64_t e = 0; e < *count && k < n; ++e) {
            // An entry line must start with a digit; otherwise this subsection ends, and the outer
            // loop resumes at that line.
            if (!is_pdf_digit(bytes[k])) break;
            // "oooooooooo ggggg n": the type is the first letter on the line.
            std::size_t line_end = k;
            while (line_end < n && !is_pdf_eol(bytes[line_end])) ++line_end;
            std::size_t type = k;
            while (type < line_end && bytes[type] != 'n' && bytes[type] != 'f') ++type;
            const std::uint64_t number = *first + e;
            // A line without n or f yields no entry, and object numbers beyond 32 bits are
            // dropped. Each entry records the object number and whether it is free.
            if (type < line_end && number <= 0xFFFFFFFFull) {
                revision.entries.emplace_back(static_cast<std::uint32_t>(number), bytes[type] == 'f');
            }
            k = line_end;
            while (k < n && is_pdf_eol(bytes[k])) ++k;
        }
        p.position = k;
    }
}

// Follows the revisions from the final startxref offset through Prev and XRefStm, until none are
// left or max_xref_revisions have been recorded.
void scan_revisions(std::span<const std::uint8_t> bytes, const SafetyLimits& limits, RawScanIndex& index) {
    auto start = final_startxref_parts(bytes);
    if (!start) return;
    // Offsets are taken from the back of the list, so a revision's XRefStm is visited before its
    // Prev.
    std::vector<std::uint64_t> pending{start->second};
    std::set<std::uint64_t> visited;
    while (!pending.empty() && index.revisions.size() < limits.max_xref_revisions) {
        std::uint64_t offset = pending.back();
        pending.pop_back();
        // visited stops a Prev chain that loops back on itself; an offset past the end of the file
        // is skipped.
        if (offset >= bytes.size() || !visited.insert(offset).second) continue;
        RawParser p(bytes, offset, limits.max_reference_depth, node_limit(limits));
        while (p.position < bytes.size() && is_pdf_whitespace(bytes[p.position])) ++p.position;
        Revision revision;
        revision.offset = offset;
        if (p.consume_keyword("xref")) {
            read_xref_table(p, revision);
        } else {
            // Anything other than a table, or an object of Type XRef, at the offset is skipped and
            // produces no revision.
            if (!p.read_object_header()) continue;
            RawValue dict;
            if (!p.parse_value(0, &dict) || dict.kind != RawValue::Kind::Dictionary) continue;
            const RawValue* type = dict.get("Type");
            if (!type || type->kind != RawValue::Kind::Name || type->bytes != "XRef") continue;
            // For a stream revision, xref_stream is its own offset. The check further down keeps
            // that offset from being queued again, and inspect uses it to flag a cross-reference
            // stream.
            revision.xref_stream = offset;
            revision.previous = non_negative(dict.get("Prev"));
            p.skip_space_and_comments();
            if (p.consume_keyword("stream")) {
                const std::size_t d = p.position + eol_length_at(bytes, p.position);
                std::optional<std::uint64_t> end;
                const RawValue* length = dict.get("Length");
                if (length && length->kind == RawValue::Kind::Integer && length->integer >= 0 &&
                    length->integer <= INT64_MAX) {
                    const auto declared = static_cast<std::int64_t>(length->integer);
                    // When endstream confirms the Length, the data range excludes the end-of-line
                    // marker. Otherwise the range runs to the next endstream keyword, so it may
                    // include a marker.
                    if (stream_end_by_length(bytes, d, declared)) end = d + static_cast<std::uint64_t>(declared);
                }
                if (!end) end = next_at_or_after(index.keyword_positions.endstream, d);
                if (end) revision.stream_data = std::make_pair(std::uint64_t{d}, *end);
            }
            // object_count sums the count of each Index pair, taken from the odd positions; with
            // no Index array it is Size. Example: Index [0 5 10 3] gives 8.
            const RawValue* subsections = dict.get("Index");
            bool counted = false;
            if (subsections && subsections->kind == RawValue::Kind::Array) {
                counted = true;
                for (std::size_t k = 1; k < subsections->items.size(); k += 2) {
                    auto c = non_negative(&subsections->items[k]);
                    if (c) revision.object_count = saturating_add(revision.object_count, *c);
                }
            }
            if (!counted) {
                if (auto size = non_negative(dict.get("Size"))) revision.object_count = *size;
            }
            revision.trailer = std::move(dict);
        }
        if (revision.previous) pending.push_back(*revision.previous);
        if (revision.xref_stream && *revision.xref_stream != offset) pending.push_back(*revision.xref_stream);
        index.revisions.push_back(std::move(revision));
    }
}

// The newest entry of each object number decides whether it is free.
void collect_freed_objects(RawScanIndex& index) {
    // Entries are gathered as (number, revision index, free) and sorted, so the first tuple for
    // each number comes from the lowest revision index, the revision found first from the final
    // startxref. Within one revision, an in-use entry sorts before a free entry for the same
    // number, and wins.
    std::vector<std::tuple<std::uint32_t, std::size_t, bool>> entries;
    for (std::size_t r = 0; r < index.revisions.size(); ++r) {
        for (const auto& [number, free] : index.revisions[r].entries) entries.emplace_back(number, r, free);
    }
    std::sort(entries.begin(), entries.end());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [number, revision, free] = entries[i];
        if (i > 0 && std::get<0>(entries[i - 1]) == number) continue;  // an older entry
        // Number 0 is never reported. The output comes out in ascending order, which the binary
        // search in is_freed needs.
        if (free && number != 0) index.freed_objects.push_back(number);
    }
}

// A big-endian field of a cross-reference stream entry, saturating.
std::uint64_t xref_field(std::string_view data, std::size_t at, std::size_t width) {
    // Example: width 3 over the bytes 01 02 03 gives 0x010203. Fields wider than eight significant
    // bytes saturate to UINT64_MAX instead of wrapping.
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k) {
        if (value > (UINT64_MAX >> 8)) return UINT64_MAX;
        value = (value << 8) | static_cast<std::uint8_t>(data[at + k]);
    }
    return value;
}

// The entries of one cross-reference stream from its decoded data.
void read_xref_stream(const RawValue& dict, std::string_view data, Revision& revision) {
    // The widths come from the first three items of W, each a non-negative integer up to 0xFFFF.
    // Any bad width drops the whole stream, and widths that sum to zero give no entries.
    const RawValue* w = dict.get("W");
    if (!w || w->kind != RawValue::Kind::Array || w->items.size() < 3) return;
    std::size_t widths[3] = {0, 0, 0};
    for (std::size_t k = 0; k < 3; ++k) {
        auto width = non_negative(&w->items[k]);
        if (!width || *width > 0xFFFF) return;
        widths[k] = static_cast<std::size_t>(*width);
    }
    const std::size_t width = widths[0] + widths[1] + widths[2];
    if (width == 0) return;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> subsections;  // first number, count
    const RawValue* subsection_index = dict.get("Index");
    // Index pairs give (first, count). A trailing odd item is ignored, and a bad pair drops the
    // whole stream. Without an Index array, Size gives one run starting at 0; with neither,
    // nothing is read.
    if (subsection_index && subsection_index->kind == RawValue::Kind::Array) {
        for (std::size_t k = 0; k + 1 < subsection_index->items.size(); k += 2) {
            auto first = non_negative(&subsection_index->items[k]);
            auto count = non_negative(&subsection_index->items[k + 1]);
            if (!first || !count) return;
            subsections.emplace_back(*first, *count);
        }
    } else if (auto size = non_negative(dict.get("Size"))) {
        subsections.emplace_back(0, *size);
    }
    std::size_t at = 0;
    for (const auto& [first, count] : subsections) {
        // Entries are read back to back across subsections, stopping at the first incomplete
        // entry. Example: W [1 2 1] and Index [5 2] read object 5 from bytes 0 to 3 and object 6
        // from bytes 4 to 7.
        for (std::uint64_t i = 0; i < count && data.size() - at >= width; ++i, at += width) {
            // Without a type field every entry is of type 1.
            const std::uint64_t type = widths[0] == 0 ? 1 : xref_field(data, at, widths[0]);
            if (first > 0xFFFFFFFFull || i > 0xFFFFFFFFull - first) continue;
            // Type 0 is free, and types 1 and 2 are in use. Other types, and object numbers beyond
            // 32 bits, still consume their bytes but add no entry.
            if (type <= 2) revision.entries.emplace_back(static_cast<std::uint32_t>(first + i), type == 0);
        }
    }
}

}  // namespace

// Only revisions with located stream data, a trailer and no entries yet are read, and decode
// returns the decoded data or nullopt to skip a revision. When at least one stream was read, the
// freed list is rebuilt from all revisions. It is cleared first because collect_freed_objects
// appends to it.
void read_xref_stream_entries(std::span<const std::uint8_t> bytes, RawScanIndex& index,
                              const XrefStreamDecoder& decode) {
    bool read = false;
    for (Revision& revision : index.revisions) {
        if (!revision.stream_data || !revision.trailer || !revision.entries.empty()) continue;
        const auto [start, end] = *revision.stream_data;
        if (start > end || end > bytes.size()) continue;
        auto data = decode(as_text(bytes).substr(start, end - start), *revision.trailer);
        if (!data) continue;
        read_xref_stream(*revision.trailer, *data, revision);
        read = true;
    }
    if (!read) return;
    index.freed_objects.clear();
    collect_freed_objects(index);
}

bool RawScanIndex::is_freed(std::uint32_t object_number) const {
    return std::binary_search(freed_objects.begin(), freed_objects.end(), object_number);
}

// Returns the endstream position and the length of the end-of-line marker between the data and the
// keyword. Example: data at 100, Length 20, CR LF at 120 and endstream at 122 gives {122, 2}. A
// negative Length, a start past the end, data running past the end, or anything other than
// endstream after the optional marker gives nullopt.
std::optional<StreamEnd> stream_end_by_length(std::span<const std::uint8_t> bytes, std::uint64_t data_start,
                                              std::int64_t length) {
    const std::uint64_t n = bytes.size();
    // The length is compared with the bytes left after data_start, so the sum below cannot
    // overflow.
    if (length < 0 || data_start > n || static_cast<std::uint64_t>(length) > n - data_start) return std::nullopt;
    std::uint64_t q = data_start + static_cast<std::uint64_t>(length);
    const auto eol = static_cast<std::uint8_t>(eol_length_at(bytes, q));
    q += eol;
    if (n - q < 9 || std::memcmp(bytes.data() + q, "endstream", 9) != 0) return std::nullopt;
    return StreamEnd{q, eol};
}

// The larger of the number of headers counted and the sum of the counts all revisions declare; the
// sum saturates.
std::uint64_t RawScanIndex::claimed_object_count() const {
    std::uint64_t declared = 0;
    for (const auto& r : revisions) declared = saturating_add(declared, r.object_count);
    return std::max(object_header_count, declared);
}

// Finds the last %%EOF, then the last startxref before it, and reads the number after that
// keyword. Returns the keyword's position and the offset written there.
std::optional<std::pair<std::uint64_t, std::uint64_t>> final_startxref_parts(std::span<const std::uint8_t> bytes) {
    std::string_view text = as_text(bytes);
    std::size_t eof = text.rfind("%%EOF");
    if (eof == std::string_view::npos) return std::nullopt;
    std::size_t keyword = text.substr(0, eof).rfind("startxref");
    if (keyword == std::string_view::npos) return std::nullopt;
    std::size_t i = keyword + 9;
    while (i < bytes.size() && is_pdf_whitespace(bytes[i])) ++i;
    // Depth 0 and a single node are enough, since only an unsigned number is read.
    RawParser p(bytes, i, 0, 1);
    auto offset = p.read_unsigned();
    if (!offset) return std::nullopt;
    return std::make_pair(static_cast<std::uint64_t>(keyword), *offset);
}

// The order matters: the revision and object scans look up endstream and endobj in the keyword
// lists, and the freed list needs the revisions.
RawScanIndex scan_raw_index(std::span<const std::uint8_t> bytes, const SafetyLimits& limits) {
    RawScanIndex index;
    std::string_view text = as_text(bytes);
    index.keyword_positions.endobj = find_all(text, "endobj");
    index.keyword_positions.endstream = find_all(text, "endstream");
    scan_revisions(bytes, limits, index);
    collect_freed_objects(index);
    scan_objects(bytes, limits, index);
    index.objects.shrink_to_fit();
    return index;
}

// The scan only validated the value. This parses it again from value_offset and builds it, or
// gives nullopt if it never parsed.
std::optional<RawValue> raw_object_value(std::span<const std::uint8_t> bytes, const RawObjectLocation& location,
                                         const SafetyLimits& limits) {
    if (!location.value_parsed) return std::nullopt;
    RawParser p(bytes, location.value_offset, limits.max_reference_depth, node_limit(limits));
    RawValue value;
    if (!p.parse_value(0, &value)) return std::nullopt;
    return value;
}

// ---------------------------------------------------------------------------
// Header facts

namespace {

// Concatenates every string item of the ID array and skips other items. An ID array with no
// strings gives an empty string rather than nullopt.
std::optional<std::string> trailer_id(const RawValue& trailer) {
    const RawValue* id = trailer.get("ID");
    if (!id || id->kind != RawValue::Kind::Array) return std::nullopt;
    std::string out;
    for (const auto& item : id->items) {
        if (item.kind == RawValue::Kind::String) out.append(item.bytes);
    }
    return out;
}

// Linearized only when the first object starts within 1024 bytes after the header line, is a
// dictionary with a Linearized key, and has an integer L equal to the file size.
bool detect_linearization(std::span<const std::uint8_t> bytes, std::size_t after_header,
                          const SafetyLimits& limits) {
    const std::size_t window = std::min<std::size_t>(bytes.size(), after_header + 1024);
    RawParser p(bytes, after_header, limits.max_reference_depth, node_limit(limits));
    p.skip_space_and_comments();
    if (p.position >= window) return false;
    if (!p.read_object_header()) return false;
    RawValue dict;
    if (!p.parse_value(0, &dict) || dict.kind != RawValue::Kind::Dictionary) return false;
    if (!dict.get("Linearized")) return false;
    const RawValue* length = dict.get("L");
    return length && length->kind == RawValue::Kind::Integer &&
           length->integer == static_cast<__int128>(bytes.size());
}

}  // namespace

HeaderSummary inspect_header(std::span<const std::uint8_t> bytes, const RawScanIndex& index,
                             const SafetyLimits& limits) {
    HeaderSummary h;
    std::string_view text = as_text(bytes);
    std::size_t start = text.find("%PDF-");
    if (start == std::string_view::npos) start = 0;
    h.offset = start;
    std::size_t eol = start;
    while (eol < bytes.size() && !is_pdf_eol(bytes[eol])) ++eol;
    if (text.substr(start).starts_with("%PDF-") && eol < bytes.size()) {
        // The header is searched anywhere in the file and its offset recorded, but it is valid
        // only at offset 0, on a line exactly eight bytes long of the form %PDF-d.d. Example:
        // %PDF-1.7 is valid and in the 1.0 to 1.7 range; %PDF-2.0 is valid but outside that range.
        if (start == 0 && eol - start == 8) {
            std::string_view line = text.substr(0, 8);
            h.has_valid_header = is_pdf_digit(line[5]) && line[6] == '.' && is_pdf_digit(line[7]);
            h.has_pdf_1_0_to_1_7_header = h.has_valid_header && line[5] == '1' && line[7] >= '0' && line[7] <= '7';
        }
        const std::size_t next = eol + eol_length_at(bytes, eol);
        // The second line must begin with % followed by four bytes, each 128 or more. This is
        // checked only when the header is at offset 0.
        h.has_binary_comment = start == 0 && next + 4 < bytes.size() && bytes[next] == '%' && bytes[next + 1] >= 128 &&
                               bytes[next + 2] >= 128 && bytes[next + 3] >= 128 && bytes[next + 4] >= 128;

        h.is_linearized = detect_linearization(bytes, next, limits);
    }

    std::size_t last_eof = text.rfind("%%EOF");
    if (last_eof == std::string_view::npos) {
        h.has_post_eof_data = true;
    } else {
        std::string_view rest = text.substr(last_eof + 5);
        // After the last %%EOF, only nothing or a single CR, LF or CR LF may follow. A file with
        // no %%EOF at all also counts as having data after it.
        h.has_post_eof_data = !(rest.empty() || rest == "\n" || rest == "\r" || rest == "\r\n");
    }

    const Revision* newest = nullptr;
    const Revision* oldest = nullptr;
    // Newest and oldest are chosen by the revision's file offset, not by the order in which the
    // revisions were found.
    for (const auto& r : index.revisions) {
        if (!newest || r.offset > newest->offset) newest = &r;
        if (!oldest || r.offset < oldest->offset) oldest = &r;
    }
    if (newest && newest->trailer) h.last_trailer_id = trailer_id(*newest->trailer);
    // The first trailer ID is read only for linearized files, from the revision lowest in the
    // file.
    if (h.is_linearized && oldest && oldest->trailer) {
        h.first_linearized_trailer_id = trailer_id(*oldest->trailer);
        h.has_first_linearized_trailer_id = oldest->trailer->get("ID") != nullptr;
    }
    return h;
}

// ---------------------------------------------------------------------------
// Syntax inspection

SyntaxSummary inspect(std::span<const std::uint8_t> bytes, const RawScanIndex& index, const ObjectStore& store,
                      const SafetyLimits& limits) {
    SyntaxSummary summary;
    summary.header = inspect_header(bytes, index, limits);

    // Values as written, for every object the scan located; the reader's
    // values for the rest (objects in object streams, unreadable ones).
    //
    // A header the scan found is not judged when it stands inside another
    // stream's data (the scan cannot tell where data with an endstream
    // keyword of its own ends until the Length is resolved: an embedded PDF
    // repeats the outer file's object numbers), nor when the newest
    // cross-reference entry of its number marks it free.
    //
    // Streams are matched to their raw bytes by the offset at which the
    // reader found them; a stream the offsets do not match takes the last
    // raw stream with its id.
    std::unordered_map<std::uint64_t, PdfObjectId> reader_offsets;
    // Maps each file offset where the reader found an object to that object's id; if two ids share
    // an offset, the first stays.
    reader_offsets.reserve(store.file_offsets.size());
    for (const auto& [id, offset] : store.file_offsets) reader_offsets.emplace(offset, id);
    // Streams matched by offset are written after the walk, so they replace any unmatched raw
    // stream with the same id.
    std::map<PdfObjectId, RawStreamLocation> matched_streams;

    std::vector<PdfObjectId> checked;
    checked.reserve(index.objects.size());
    std::uint64_t data_end = 0;  // the end of the stream data the walk is in
    for (const auto& [offset, location] : index.objects) {
        // Headers before data_end lie inside stream data already passed, and are skipped.
        if (offset < data_end || index.is_freed(location.id.object_number)) continue;
        // Objects whose value parses are judged as written and marked as checked. Those that don't
        // parse are judged later from the reader's value.
        if (auto value = raw_object_value(bytes, location, limits)) {
            collect_value_findings(*value, location.id, summary);
            checked.push_back(location.id);
        }
        if (location.stream) {
            const RawStreamLocation& stream = *location.stream;
            auto reader = reader_offsets.find(offset);
            const bool matched = reader != reader_offsets.end() && reader->second == location.id;
            std::optional<StreamEnd> end;
            if (matched) {
                if (const PdfValue* object = store.lookup(location.id); object && object->as_stream()) {
                    auto length = resolved_integer(store, object->as_stream()->dict, "Length",
                                                   limits.max_reference_depth);
                    // A matched stream uses the Length the reader resolves. A resolution error or
                    // a missing Length leaves end empty, so the raw endstream position sets
                    // data_end instead.
                    if (length && *length) end = stream_end_by_length(bytes, stream.data_start, **length);
                }
                matched_streams[location.id] = stream;
            } else {
                // An unmatched stream uses its Length as written, and a later raw stream with the
                // same id overwrites it.
                if (stream.declared_length) end = stream_end_by_length(bytes, stream.data_start, *stream.declared_length);
                summary.raw_stream_locations[location.id] = stream;
            }
            if (end) data_end = std::max(data_end, end->endstream);
            else if (stream.endstream) data_end = std::max(data_end, *stream.endstream);
        }
        if (!location.header_valid) summary.has_invalid_indirect_object_syntax = true;
        if (location.endobj) {
            std::uint64_t e = *location.endobj;
            // endobj must have an end-of-line byte before it and one directly after its six
            // letters, so an endobj at the very end of the file fails.
            bool preceded = e > 0 && is_pdf_eol(bytes[e - 1]);
            bool followed = e + 6 < bytes.size() && is_pdf_eol(bytes[e + 6]);
            if (!preceded || !followed) summary.has_invalid_indirect_object_syntax = true;
        }
    }
    for (auto& [id, stream] : matched_streams) summary.raw_stream_locations[id] = stream;
    // Sorted so that binary_search can tell which store objects the raw walk has already judged.
    std::sort(checked.begin(), checked.end());
    for (const auto& [id, value] : store.objects) {
        if (!std::binary_search(checked.begin(), checked.end(), id)) collect_reader_value_findings(value, id, summary);
    }
    for (const auto& revision : index.revisions) {
        // Trailer dictionaries are judged as values under object id 0 0.
        if (revision.trailer) collect_value_findings(*revision.trailer, PdfObjectId{0, 0}, summary);
        if (!revision.spacing_compliant) summary.has_invalid_xref_subsection_spacing = true;
        if (!revision.eol_compliant) summary.has_invalid_xref_eol = true;
        if (revision.xref_stream) summary.has_xref_stream = true;
    }
    // 8388608 or more in-use entries, that is, more than 8388607, sets the flag.
    summary.object_limits.too_many_indirect_objects = store.in_use_xref_entries >= 8388608;
    return summary;
}

}  // namespace orlune


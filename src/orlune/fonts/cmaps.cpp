/*
 * Parses CMap programs into code spaces, CID mappings and notdef mappings, turns them into
 * decoders that split and map byte strings, and extracts the facts that the Type0 font rules
 * check. CmapTokenizer supplies the tokens, and walk_sections drives every section parser from
 * "count begin..." headers. parse_own_mappings builds one program's ParsedCmap, and
 * parse_cmap_with_bases layers usecmap bases under it. CmapDecoder::parsed indexes each code
 * length with FirstCover, so decoding takes a few binary searches. CmapDecoderCache stores
 * decoders by reference or name, and inspect_type0_encoding combines the fact extractors into
 * failures sorted into CmapFailureLists.
 */
#include "orlune/fonts/cmaps.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <tuple>

#include "orlune/base/hex_digits.h"
#include "orlune/base/text_format.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/fonts/font_streams.h"
#include "orlune/fonts/predefined_cmaps.h"

namespace orlune {

namespace {

// A CID is valid only below this value. parse_own_mappings keeps a mapping only when all its CIDs
// stay under it, and the rule checks flag any CID at or above it.
constexpr std::uint32_t kCidLimit = 65536;  // CIDs are 16-bit

// Only these five bytes separate tokens. Delimiters such as '<' or '[' do not, so "<00><FF>"
// written without a space is a single token.
bool is_cmap_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// Digits with an optional leading "+", at most `max`.
std::optional<std::uint64_t> parse_unsigned(std::string_view token, std::uint64_t max) {
    // One leading plus is accepted. A second plus then fails the digit check below.
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // The check runs before multiplying, because value*10+digit exceeds max exactly when value
        // > (max-digit)/10. With max 4294967295, value 429496729 and digit 6, (max-6)/10 is
        // 429496728, so "4294967296" is refused.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// A count before a begin... keyword: any unsigned decimal fitting 64 bits.
bool is_count(std::string_view token) {
    return parse_unsigned(token, std::numeric_limits<std::uint64_t>::max()).has_value();
}

// Accepts an optional sign followed by decimal digits, within int64. The negative bound is one
// larger, so "-9223372036854775808" parses.
std::optional<std::int64_t> parse_signed(std::string_view token) {
    bool negative = false;
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
        negative = token.front() == '-';
        token.remove_prefix(1);
    }
    // Refuses a second sign, as in "-+5", which parse_unsigned would otherwise accept.
    if (token.empty() || token.front() == '+') return std::nullopt;
    const std::uint64_t max = negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                                       : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    auto magnitude = parse_unsigned(token, max);
    if (!magnitude) return std::nullopt;
    // Negating in unsigned arithmetic keeps the minimum from overflowing. A magnitude of 2^63
    // wraps to the bit pattern that C++20 converts to INT64_MIN.
    if (negative) return static_cast<std::int64_t>(0 - *magnitude);
    return static_cast<std::int64_t>(*magnitude);
}

// The begin keywords the walker recognises. None stands for every other token.
enum class Section { None, CodeSpace, CidChar, CidRange, NotDefChar, NotDefRange };

Section section_of(std::string_view keyword) {
    if (keyword == "begincodespacerange") return Section::CodeSpace;
    if (keyword == "begincidchar") return Section::CidChar;
    if (keyword == "begincidrange") return Section::CidRange;
    if (keyword == "beginnotdefchar") return Section::NotDefChar;
    if (keyword == "beginnotdefrange") return Section::NotDefRange;
    return Section::None;
}

// Range sections carry low, high and CID fields, while the single-code sections carry two fields.
std::size_t entry_width(Section section) {
    return section == Section::CidRange || section == Section::NotDefRange ? 3 : 2;
}

// Walks "count begin<section>" headers and hands each complete entry that
// follows to `entry` (at most `count` of them; an entry cut off by the end of
// the program is dropped). Scanning resumes after the entries.
template <class Tokens, class OnEntry>
void walk_sections(Tokens& tokens, bool (*wanted)(Section), OnEntry&& entry) {
    // The token before the current one, checked for a count when a begin keyword appears.
    std::optional<std::string_view> previous;
    while (auto token = tokens.next()) {
        // A section starts only when a begin keyword directly follows a count token. A keyword
        // with anything else before it is treated as an ordinary token.
        const Section section = previous && is_count(*previous) ? section_of(*token) : Section::None;
        // Unwanted sections are passed over token by token. Their entries matter only if two of
        // them happen to form a new header.
        if (section == Section::None || !wanted(section)) {
            previous = token;
            continue;
        }
        // This cannot fail, because is_count just accepted the same token with the same bound.
        const std::uint64_t count = *parse_unsigned(*previous, std::numeric_limits<std::uint64_t>::max());
        const std::size_t width = entry_width(section);
        // Entries are read by the header's count alone, and the closing end keyword is not looked
        // for; it is later scanned as an ordinary token. If the count exceeds the real entries,
        // the end keyword and the tokens after it become fields.
        for (std::uint64_t read = 0; read < count; ++read) {
            std::array<std::string_view, 3> fields;
            std::size_t got = 0;
            while (got < width) {
                auto field = tokens.next();
                if (!field) break;
                fields[got++] = *field;
            }
            if (got < width) break;  // the program ended inside this entry
            entry(section, fields);
        }
        // Cleared so that a numeric-looking last field cannot pair with a begin keyword that
        // follows it.
        previous.reset();
    }
}

// Filters for walk_sections: one accepts every section, the other every section except code
// spaces, which carry no CIDs.
bool any_section(Section) { return true; }
bool cid_section(Section s) { return s != Section::CodeSpace; }

// Whitespace-separated tokens, comments kept.
class WhitespaceTokens {
public:
    // Comment stripping is off here, so '%' is part of a token and comment text is scanned as
    // program text.
    explicit WhitespaceTokens(std::string_view bytes) : tokenizer_(bytes, false) {}
    std::optional<std::string_view> next() { return tokenizer_.next(); }

private:
    CmapTokenizer tokenizer_;
};

// ---- first-match interval lookup

// For intervals given in priority order, the first interval containing a
// value. Built as disjoint segments in O(n log n), whatever the overlaps.
class FirstCover {
public:
    // Intervals are inclusive and must be added in priority order. build() must run before any
    // find().
    void add(std::uint32_t start, std::uint32_t end, std::uint32_t index) { pending_.push_back({start, end, index}); }

    // Each interval keeps only the parts no earlier interval covered. covered holds the merged
    // union of earlier intervals. The loop walks the union pieces overlapping [lo, hi], emits the
    // gaps between them as segments for this interval, and merges those pieces into one. Example:
    // [0,10] as 0, then [5,20] as 1, gives segments [0,10]->0 and [11,20]->1, and covered becomes
    // {0->20}.
    void build() {
        std::map<std::uint64_t, std::uint64_t> covered;  // disjoint: start -> end
        for (const Segment& interval : pending_) {
            const std::uint64_t lo = interval.start;
            const std::uint64_t hi = interval.end;
            // Steps back to the union piece that starts before lo if its end reaches lo.
            auto it = covered.upper_bound(lo);
            if (it != covered.begin() && std::prev(it)->second >= lo) it = std::prev(it);
            std::uint64_t cursor = lo;
            std::uint64_t merged_lo = lo;
            std::uint64_t merged_hi = hi;
            while (it != covered.end() && it->first <= hi) {
                if (it->first > cursor) add_segment(cursor, it->first - 1, interval.index);
                // The 64-bit arithmetic keeps end+1 from wrapping when a piece ends at 0xFFFFFFFF.
                cursor = std::max(cursor, it->second + 1);
                merged_lo = std::min(merged_lo, it->first);
                merged_hi = std::max(merged_hi, it->second);
                it = covered.erase(it);
            }
            if (cursor <= hi) add_segment(cursor, hi, interval.index);
            covered.emplace(merged_lo, merged_hi);
        }
        pending_.clear();
        pending_.shrink_to_fit();
        // Segments are disjoint, so sorting by start alone is enough for the binary search in
        // find().
        std::sort(segments_.begin(), segments_.end(),
                  [](const Segment& a, const Segment& b) { return a.start < b.start; });
    }

    // The segment holding `value`: its interval's index and start.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> find(std::uint32_t value) const {
        // Takes the last segment starting at or before value, then checks that value lies within
        // its end. The start returned is the segment's, which can be later than its interval's
        // start.
        auto it = std::upper_bound(segments_.begin(), segments_.end(), value,
                                   [](std::uint32_t v, const Segment& s) { return v < s.start; });
        if (it == segments_.begin()) return std::nullopt;
        --it;
        if (value > it->end) return std::nullopt;
        return std::pair{it->index, it->start};
    }

private:
    struct Segment {
        std::uint32_t start;
        std::uint32_t end;
        std::uint32_t index;
    };
    // Each bound lies inside an added 32-bit interval, so narrowing it back to 32 bits keeps it
    // intact.
    void add_segment(std::uint64_t start, std::uint64_t end, std::uint32_t index) {
        segments_.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), index});
    }

    std::vector<Segment> pending_;
    std::vector<Segment> segments_;
};

// Reads the bytes as one big-endian number, so "\x81\x40" gives 0x8140. Callers pass at most four
// bytes, because longer input would shift earlier bytes out of the 32 bits.
std::uint32_t big_endian(std::string_view bytes) {
    std::uint32_t value = 0;
    for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

bool is_identity_name(std::string_view name) { return name == "Identity-H" || name == "Identity-V"; }

// An embedded program that only says "/Identity-H usecmap" (or -V) and maps
// nothing itself.
bool is_identity_reference_only(std::string_view bytes) {
    // Uses the comment-stripping tokenizer, so a keyword inside a comment does not count.
    CmapTokenizer tokens(bytes);
    bool identity_base = false;
    std::optional<std::string_view> previous;
    while (auto token = tokens.next()) {
        // Any mapping section means the program maps codes itself, even when it also uses an
        // Identity base. Code space sections do not disqualify it.
        if (*token == "begincidchar" || *token == "begincidrange" || *token == "beginnotdefchar" ||
            *token == "beginnotdefrange")
            return false;
        if (*token == "usecmap" && previous && (*previous == "/Identity-H" || *previous == "/Identity-V"))
            identity_base = true;
        previous = token;
    }
    return identity_base;
}

// Prefixes the font's description to the message and attaches the font's object id.
RuleFailure font_failure(const CmapFontLabel& font, std::string_view message) {
    return RuleFailure{format_text("{} {}", font.description, message), font.object_id};
}

}  // namespace

// ---------------------------------------------------------------- tokens

std::optional<std::string_view> CmapTokenizer::next() {
    // Skips whitespace and, when stripping, each '%' comment up to the line end. A token then runs
    // to the next whitespace or, when stripping, to the next '%'. The returned view points into
    // the tokenized input.
    const std::size_t size = bytes_.size();
    while (pos_ < size) {
        const char c = bytes_[pos_];
        if (strip_comments_ && c == '%') {
            while (pos_ < size && !is_line_end(bytes_[pos_])) ++pos_;
            continue;
        }
        if (is_cmap_space(c)) {
            ++pos_;
            continue;
        }
        const std::size_t start = pos_;
        while (pos_ < size && !is_cmap_space(bytes_[pos_]) && !(strip_comments_ && bytes_[pos_] == '%')) ++pos_;
        return bytes_.substr(start, pos_ - start);
    }
    return std::nullopt;
}

// Every token in order, with comments removed. cmap_whitespace_tokens below keeps comments
// instead.
std::vector<std::string_view> cmap_tokens(std::string_view bytes) {
    std::vector<std::string_view> out;
    CmapTokenizer tokens(bytes);
    while (auto token = tokens.next()) out.push_back(*token);
    return out;
}

std::vector<std::string_view> cmap_whitespace_tokens(std::string_view bytes) {
    std::vector<std::string_view> out;
    CmapTokenizer tokens(bytes, false);
    while (auto token = tokens.next()) out.push_back(*token);
    return out;
}

// Accepts only "<...>" tokens holding 2, 4, 6 or 8 hex digits, that is 1 to 4 bytes. The byte
// count comes from the token length, so "<0041>" is a 2-byte code with value 0x41 and differs from
// the 1-byte code "<41>".
std::optional<CmapCode> parse_cmap_code(std::string_view token) {
    const std::size_t size = token.size();
    if ((size != 4 && size != 6 && size != 8 && size != 10) || token.front() != '<' || token.back() != '>')
        return std::nullopt;
    std::string_view digits = token.substr(1, size - 2);
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int v = hex_digit_value(c);
        if (v < 0) return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(v);
    }
    return CmapCode{static_cast<std::uint8_t>((size - 2) / 2), value};
}

std::optional<std::uint32_t> parse_cmap_integer(std::string_view token) {
    // Decimal only, up to 32 bits. Any sign other than one leading '+' fails.
    auto value = parse_unsigned(token, std::numeric_limits<std::uint32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// Any even, non-zero number of hex digits becomes raw bytes, so "<4100>" gives the bytes 0x41 and
// 0x00. Unlike parse_cmap_code, there is no length limit.
std::optional<std::string> parse_cmap_bytes(std::string_view token) {
    if (token.size() < 4 || token.front() != '<' || token.back() != '>') return std::nullopt;
    const std::string_view digits = token.substr(1, token.size() - 2);
    if (digits.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hex_digit_value(digits[i]);
        const int low = hex_digit_value(digits[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>((high << 4) | low));
    }
    return out;
}

// ---------------------------------------------------------------- parsed CMaps

CmapCharMap CmapCharMap::from_program_order(std::vector<Entry> entries) {
    // Stable sorting keeps program order among equal codes, which lets the loop keep the last one.
    // For example, <41> mapped to 5 and later to 9 leaves only 9.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.code < b.code; });
    CmapCharMap map;
    map.entries_.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Of equal codes the last in program order stays.
        if (i + 1 < entries.size() && entries[i + 1].code == entries[i].code) continue;
        map.entries_.push_back(entries[i]);
    }
    return map;
}

std::optional<std::uint16_t> CmapCharMap::find(CmapCode code) const {
    // Relies on entries_ being sorted by code with no duplicates.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), code,
                               [](const Entry& e, const CmapCode& c) { return e.code < c; });
    if (it == entries_.end() || it->code != code) return std::nullopt;
    return it->cid;
}

// Merges two sorted, duplicate-free lists and keeps that order. An entry from base is added only
// for codes this map lacks.
void CmapCharMap::add_missing(const CmapCharMap& base) {
    if (base.entries_.empty()) return;
    std::vector<Entry> merged;
    merged.reserve(entries_.size() + base.entries_.size());
    auto own = entries_.begin();
    auto other = base.entries_.begin();
    while (own != entries_.end() || other != base.entries_.end()) {
        if (other == base.entries_.end() || (own != entries_.end() && own->code < other->code)) {
            merged.push_back(*own++);
        } else if (own == entries_.end() || other->code < own->code) {
            merged.push_back(*other++);
        } else {  // the same code: this map's entry wins
            merged.push_back(*own++);
            ++other;
        }
    }
    entries_ = std::move(merged);
}

void ParsedCmap::inherit(ParsedCmap base) {
    // Code spaces from both maps are unioned, ordered by byte length and then by bounds, and exact
    // duplicates are removed.
    if (code_spaces.empty()) {
        code_spaces = std::move(base.code_spaces);
    } else {
        code_spaces.insert(code_spaces.end(), base.code_spaces.begin(), base.code_spaces.end());
        std::sort(code_spaces.begin(), code_spaces.end(), [](const CmapCodeSpace& a, const CmapCodeSpace& b) {
            return std::tie(a.bytes, a.start, a.end) < std::tie(b.bytes, b.start, b.end);
        });
        code_spaces.erase(std::unique(code_spaces.begin(), code_spaces.end()), code_spaces.end());
    }
    // For a code mapped by both, the derived map's single mappings override the base's.
    chars.add_missing(base.chars);
    notdef_chars.add_missing(base.notdef_chars);
    // Base ranges are appended after this map's own ranges. Under the first-match index built by
    // CmapDecoder::parsed, the derived map's ranges win wherever both cover a code.
    ranges.insert(ranges.end(), base.ranges.begin(), base.ranges.end());
    notdef_ranges.insert(notdef_ranges.end(), base.notdef_ranges.begin(), base.notdef_ranges.end());
}

ParsedCmap identity_parsed_cmap() {
    ParsedCmap cmap;
    // One 2-byte code space over all values, plus one range that maps each code to the CID with
    // the same number.
    cmap.code_spaces.push_back(CmapCodeSpace{2, 0, 0xFFFF});
    cmap.ranges.push_back(CmapCidRange{2, 0, 0xFFFF, 0});
    return cmap;
}

namespace {

// The program's own mappings, without usecmap.
ParsedCmap parse_own_mappings(std::string_view bytes) {
    ParsedCmap cmap;
    std::vector<CmapCharMap::Entry> chars;
    std::vector<CmapCharMap::Entry> notdef_chars;
    CmapTokenizer tokens(bytes);
    // Malformed entries are dropped silently rather than failing the parse. These include
    // unparsable fields, mismatched byte lengths, a high code below the low one, and CIDs at or
    // above kCidLimit.
    walk_sections(tokens, any_section, [&](Section section, const std::array<std::string_view, 3>& f) {
        switch (section) {
        case Section::CodeSpace: {
            auto low = parse_cmap_code(f[0]);
            auto high = parse_cmap_code(f[1]);
            if (low && high && low->bytes == high->bytes && high->value >= low->value)
                cmap.code_spaces.push_back(CmapCodeSpace{low->bytes, low->value, high->value});
            break;
        }
        case Section::CidChar:
        case Section::NotDefChar: {
            auto code = parse_cmap_code(f[0]);
            auto cid = parse_cmap_integer(f[1]);
            if (code && cid && *cid < kCidLimit)
                (section == Section::CidChar ? chars : notdef_chars)
                    .push_back(CmapCharMap::Entry{*code, static_cast<std::uint16_t>(*cid)});
            break;
        }
        case Section::CidRange: {
            auto low = parse_cmap_code(f[0]);
            auto high = parse_cmap_code(f[1]);
            auto cid = parse_cmap_integer(f[2]);
            if (!low || !high || !cid || low->bytes != high->bytes || high->value < low->value) break;
            // The whole range must fit, so its last CID (first CID plus span) must stay below
            // kCidLimit. For example, CID 65000 over a span of 1000 ends at 66000, and the range
            // is dropped. The sum is taken in 64 bits.
            const std::uint64_t span = high->value - low->value;
            const std::uint64_t last =
                std::min<std::uint64_t>(*cid + span, std::numeric_limits<std::uint32_t>::max());
            if (last < kCidLimit)
                cmap.ranges.push_back(
                    CmapCidRange{low->bytes, low->value, high->value, static_cast<std::uint16_t>(*cid)});
            break;
        }
        case Section::NotDefRange: {
            auto low = parse_cmap_code(f[0]);
            auto high = parse_cmap_code(f[1]);
            auto cid = parse_cmap_integer(f[2]);
            if (low && high && cid && *cid < kCidLimit && low->bytes == high->bytes && high->value >= low->value)
                cmap.notdef_ranges.push_back(
                    CmapNotDefRange{low->bytes, low->value, high->value, static_cast<std::uint16_t>(*cid)});
            break;
        }
        case Section::None:
            break;
        }
    });
    // Single mappings are collected in program order first, so from_program_order can let later
    // duplicates win.
    cmap.chars = CmapCharMap::from_program_order(std::move(chars));
    cmap.notdef_chars = CmapCharMap::from_program_order(std::move(notdef_chars));
    // A stable sort keeps spaces of the same length in program order. That order decides
    // first-match priority among them in code_length.
    std::stable_sort(cmap.code_spaces.begin(), cmap.code_spaces.end(),
                     [](const CmapCodeSpace& a, const CmapCodeSpace& b) { return a.bytes < b.bytes; });
    return cmap;
}

}  // namespace

std::optional<ParsedCmap> parse_cmap_with_bases(std::string_view bytes, CmapVisitedNames& visited,
                                                std::uint32_t depth) {
    // A usecmap chain that is too deep gives no map at all.
    if (depth >= kMaxCmapNesting) return std::nullopt;
    std::optional<ParsedCmap> own;
    // A program that maps nothing itself leaves own empty, and the result then comes from the base
    // alone.
    if (ParsedCmap parsed = parse_own_mappings(bytes); !parsed.empty()) own = std::move(parsed);

    // Only the first "/Name usecmap" in the program is followed.
    const std::optional<std::string> base_name = cmap_usecmap_name(bytes);
    if (!base_name) return own;

    std::optional<ParsedCmap> base;
    if (is_identity_name(*base_name)) {
        base = identity_parsed_cmap();
    } else {
        // visited holds the names on the current chain. Meeting one again is a cycle and discards
        // the whole map, own mappings included.
        if (visited.contains(*base_name)) return std::nullopt;  // a usecmap cycle
        auto inserted = visited.insert(*base_name).first;
        // Bases are looked up only among the predefined CMaps. An unknown name leaves base empty,
        // so the own mappings stand alone.
        if (auto text = predefined_cmaps::get(*base_name)) base = parse_cmap_with_bases(*text, visited, depth + 1);
        // Removed on the way back, so visited only holds the current chain.
        visited.erase(inserted);
    }
    if (own && base) {
        own->inherit(std::move(*base));
        return own;
    }
    // Returns whichever part exists, or nothing when neither does.
    return own ? std::move(own) : std::move(base);
}

// Starts with an empty chain at depth 0.
std::optional<ParsedCmap> parse_cmap(std::string_view bytes) {
    CmapVisitedNames visited;
    return parse_cmap_with_bases(bytes, visited, 0);
}

// ---------------------------------------------------------------- decoding

// A parsed CMap with first-match lookups per code length for its code
// spaces, ranges and notdef ranges, so decoding costs a few binary searches
// per code however many entries the CMap has.
struct CmapDecoder::Index {
    // The FirstCover indices hold positions in this map's code_spaces, ranges and notdef_ranges
    // vectors. Slot n serves codes of n+1 bytes.
    ParsedCmap cmap;
    std::array<FirstCover, 4> code_spaces;
    std::array<FirstCover, 4> ranges;
    std::array<FirstCover, 4> notdef_ranges;
};

CmapDecoder CmapDecoder::identity_bytes() { return CmapDecoder(Kind::IdentityBytes, nullptr); }
CmapDecoder CmapDecoder::unavailable() { return CmapDecoder(Kind::Unavailable, nullptr); }

CmapDecoder CmapDecoder::parsed(ParsedCmap cmap) {
    auto index = std::make_shared<Index>();
    index->cmap = std::move(cmap);
    const ParsedCmap& c = index->cmap;
    // Entries whose length is outside 1 to 4 bytes are left out of the index, so they never match.
    auto slot = [](std::uint8_t bytes) -> std::optional<std::size_t> {
        if (bytes < 1 || bytes > 4) return std::nullopt;
        return bytes - 1;
    };
    // Entries are added in stored order, which FirstCover treats as priority: the earliest entry
    // covering a value wins.
    for (std::size_t i = 0; i < c.code_spaces.size(); ++i)
        if (auto s = slot(c.code_spaces[i].bytes))
            index->code_spaces[*s].add(c.code_spaces[i].start, c.code_spaces[i].end, static_cast<std::uint32_t>(i));
    for (std::size_t i = 0; i < c.ranges.size(); ++i)
        if (auto s = slot(c.ranges[i].bytes))
            index->ranges[*s].add(c.ranges[i].start, c.ranges[i].end, static_cast<std::uint32_t>(i));
    for (std::size_t i = 0; i < c.notdef_ranges.size(); ++i)
        if (auto s = slot(c.notdef_ranges[i].bytes))
            index->notdef_ranges[*s].add(c.notdef_ranges[i].start, c.notdef_ranges[i].end,
                                         static_cast<std::uint32_t>(i));
    for (std::size_t s = 0; s < 4; ++s) {
        index->code_spaces[s].build();
        index->ranges[s].build();
        index->notdef_ranges[s].build();
    }
    return CmapDecoder(Kind::Parsed, std::move(index));
}

// Returns null for the Identity and unavailable decoders, which hold no parsed map.
const ParsedCmap* CmapDecoder::parsed_cmap() const { return index_ ? &index_->cmap : nullptr; }

std::size_t CmapDecoder::code_length(std::string_view bytes) const {
    // The code spaces are tried in stored order: of those whose length fits
    // and whose range holds the value, the first one decides.
    std::optional<std::uint32_t> best_index;
    std::size_t best_length = 0;
    // Each prefix length from 1 to 4 is looked up in its own code-space index. A result of 0 means
    // no prefix fits. Example: with code spaces <00>-<80> and then <8140>-<9FFC>, the bytes 81 40
    // miss the 1-byte space and match the 2-byte one, giving 2.
    for (std::size_t length = 1; length <= 4 && length <= bytes.size(); ++length) {
        auto hit = index_->code_spaces[length - 1].find(big_endian(bytes.substr(0, length)));
        if (hit && (!best_index || hit->first < *best_index)) {
            best_index = hit->first;
            best_length = length;
        }
    }
    return best_length;
}

// Lookups run in this order: single mappings, ranges, notdef single mappings, then notdef ranges.
// code.bytes must be 1 to 4 to select an index slot.
std::optional<std::uint16_t> CmapDecoder::cid_of(CmapCode code) const {
    const ParsedCmap& c = index_->cmap;
    if (auto cid = c.chars.find(code)) return cid;
    if (auto hit = index_->ranges[code.bytes - 1].find(code.value)) {
        const CmapCidRange& range = c.ranges[hit->first];
        // Adds the offset from the range's own start, not from the segment start that find
        // returned. Example: range <20>-<7E> starting at CID 1 maps <41> to 1+0x21 = 34.
        return static_cast<std::uint16_t>(range.first_cid + (code.value - range.start));
    }
    if (auto cid = c.notdef_chars.find(code)) return cid;
    // A notdef range maps every code it covers to the same CID.
    if (auto hit = index_->notdef_ranges[code.bytes - 1].find(code.value)) return c.notdef_ranges[hit->first].cid;
    return std::nullopt;
}

std::optional<std::vector<std::string_view>> CmapDecoder::codes(std::string_view bytes) const {
    std::vector<std::string_view> out;
    switch (kind_) {
    case Kind::Unavailable:
        return std::nullopt;
    case Kind::IdentityBytes:
        // Identity splits the input into 2-byte codes. An odd final byte is left out, and input
        // shorter than two bytes gives no result.
        if (bytes.size() < 2) return std::nullopt;
        out.reserve(bytes.size() / 2);
        for (std::size_t pos = 0; pos + 1 < bytes.size(); pos += 2) out.push_back(bytes.substr(pos, 2));
        return out;
    case Kind::Parsed:
        // Codes are split greedily from the front. One position that fits no code space fails the
        // whole string, while an empty string gives an empty list.
        for (std::size_t pos = 0; pos < bytes.size();) {
            const std::size_t length = code_length(bytes.substr(pos));
            if (length == 0) return std::nullopt;
            out.push_back(bytes.substr(pos, length));
            pos += length;
        }
        return out;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint16_t>> CmapDecoder::decode(std::string_view bytes) const {
    std::vector<std::uint16_t> out;
    switch (kind_) {
    case Kind::Unavailable:
        return std::nullopt;
    case Kind::IdentityBytes: {
        // An odd final byte is kept as a CID equal to its own value, so "\x00\x41\x42" gives 0x41
        // and 0x42.
        out.reserve((bytes.size() + 1) / 2);
        std::size_t pos = 0;
        for (; pos + 1 < bytes.size(); pos += 2)
            out.push_back(static_cast<std::uint16_t>(big_endian(bytes.substr(pos, 2))));
        if (pos < bytes.size()) out.push_back(static_cast<unsigned char>(bytes[pos]));
        return out;
    }
    case Kind::Parsed:
        // Fails at the first position that fits no code space, or at the first code with no
        // mapping, notdef included.
        for (std::size_t pos = 0; pos < bytes.size();) {
            const std::size_t length = code_length(bytes.substr(pos));
            if (length == 0) return std::nullopt;
            auto cid = cid_of(CmapCode{static_cast<std::uint8_t>(length), big_endian(bytes.substr(pos, length))});
            if (!cid) return std::nullopt;
            out.push_back(*cid);
            pos += length;
        }
        return out;
    }
    return std::nullopt;
}

Result<CmapDecoder, PdfError> resolve_cmap_decoder(const ObjectStore& document, const PdfValue& encoding,
                                                   std::uint64_t max_decoded_stream_size, const SafetyLimits& limits) {
    // An encoding that resolves to nothing becomes an unavailable decoder. Only resolution errors
    // are returned as errors.
    auto resolved = resolve_optional(document, encoding, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return CmapDecoder::unavailable();
    const PdfValue& value = **resolved;

    if (const std::string* name = value.as_name()) {
        // Identity names need no parsing, because their codes are the CIDs.
        if (is_identity_name(*name)) return CmapDecoder::identity_bytes();
        auto text = predefined_cmaps::get(*name);
        if (!text) return CmapDecoder::unavailable();
        auto parsed = parse_cmap(*text);
        return parsed ? CmapDecoder::parsed(std::move(*parsed)) : CmapDecoder::unavailable();
    }
    if (const PdfStreamObject* stream = value.as_stream()) {
        auto bytes = decode_font_stream(*stream, max_decoded_stream_size);
        if (!bytes) return std::move(bytes).error();
        // A program that only layers Identity under itself decodes as Identity, without building
        // an index.
        if (is_identity_reference_only(*bytes)) return CmapDecoder::identity_bytes();
        auto parsed = parse_cmap(*bytes);
        return parsed ? CmapDecoder::parsed(std::move(*parsed)) : CmapDecoder::unavailable();
    }
    return CmapDecoder::unavailable();
}

Result<CmapDecoder, PdfError> CmapDecoderCache::get(const ObjectStore& document, const PdfValue& encoding,
                                                    std::uint64_t max_decoded_stream_size,
                                                    const SafetyLimits& limits) {
    // Reference and name encodings are stored. Errors are not, so a failing encoding is resolved
    // again on each call, and other direct values are never cached.
    if (auto id = encoding.as_reference()) {
        if (auto it = by_object_.find(*id); it != by_object_.end()) return it->second;
        auto decoder = resolve_cmap_decoder(document, encoding, max_decoded_stream_size, limits);
        if (decoder) by_object_.emplace(*id, *decoder);
        return decoder;
    }
    if (const std::string* name = encoding.as_name()) {
        if (auto it = by_name_.find(*name); it != by_name_.end()) return it->second;
        auto decoder = resolve_cmap_decoder(document, encoding, max_decoded_stream_size, limits);
        if (decoder) by_name_.emplace(*name, *decoder);
        return decoder;
    }
    return resolve_cmap_decoder(document, encoding, max_decoded_stream_size, limits);
}

// ---------------------------------------------------------------- facts for the rules

CmapMaximalCid cmap_maximal_cid(std::string_view bytes) {
    // The largest CID any mapping section could produce. Unlike parse_own_mappings, it includes
    // CIDs at or above kCidLimit and ranges that would be dropped.
    CmapMaximalCid result;
    auto count = [&result](std::uint32_t cid) {
        result.cid = result.found ? std::max(result.cid, cid) : cid;
        result.found = true;
    };
    // Comments are not stripped here, so the words after a '%' are counted as tokens.
    WhitespaceTokens tokens(bytes);
    walk_sections(tokens, cid_section, [&](Section section, const std::array<std::string_view, 3>& f) {
        switch (section) {
        case Section::CidChar:
        case Section::NotDefChar:
            if (auto cid = parse_cmap_integer(f[1])) count(*cid);
            break;
        case Section::CidRange: {
            auto low = parse_cmap_code(f[0]);
            auto high = parse_cmap_code(f[1]);
            auto cid = parse_cmap_integer(f[2]);
            if (!low || !high || !cid) break;
            // A reversed range counts only its first CID. Otherwise the last CID is the first CID
            // plus the span, capped at the 32-bit maximum, so <00>-<FF> starting at CID 65500
            // counts 65755.
            const std::uint64_t span = high->value >= low->value ? high->value - low->value : 0;
            count(static_cast<std::uint32_t>(
                std::min<std::uint64_t>(*cid + span, std::numeric_limits<std::uint32_t>::max())));
            break;
        }
        case Section::NotDefRange:
            // A notdef range maps all its codes to one CID, so that CID is all it contributes.
            if (auto cid = parse_cmap_integer(f[2])) count(*cid);
            break;
        case Section::CodeSpace:
        case Section::None:
            break;
        }
    });
    return result;
}

// Returns the token after the first /WMode, with comments kept. A missing or unparsable value
// gives nothing.
std::optional<std::int64_t> cmap_content_wmode(std::string_view bytes) {
    WhitespaceTokens tokens(bytes);
    while (auto token = tokens.next()) {
        if (*token != "/WMode") continue;
        auto value = tokens.next();
        if (!value) return std::nullopt;
        return parse_signed(*value);
    }
    return std::nullopt;
}

std::optional<std::string> cmap_usecmap_name(std::string_view bytes) {
    CmapTokenizer tokens(bytes);
    std::optional<std::string_view> previous;
    while (auto token = tokens.next()) {
        // The slash is dropped, so "/Identity-H usecmap" gives "Identity-H".
        if (*token == "usecmap" && previous && previous->front() == '/') return std::string(previous->substr(1));
        previous = token;
    }
    return std::nullopt;
}

std::optional<CidSystemInfo> cmap_bytes_system_info(std::string_view bytes) {
    // A parenthesised string must be one token with no spaces. Only the outer parentheses are
    // removed; escapes are not processed.
    auto parenthesised = [](std::string_view token) -> std::optional<std::string> {
        if (token.size() < 2 || token.front() != '(' || token.back() != ')') return std::nullopt;
        return std::string(token.substr(1, token.size() - 2));
    };
    std::optional<std::string> registry;
    std::optional<std::string> ordering;
    std::optional<std::uint32_t> supplement;
    CmapTokenizer tokens(bytes);
    std::optional<std::string_view> previous;
    // The first well-formed value after each key is kept, and scanning stops once all three are
    // found. A key followed by a malformed value is tried again at its next appearance.
    while (auto token = tokens.next()) {
        if (previous) {
            if (!registry && *previous == "/Registry") registry = parenthesised(*token);
            if (!ordering && *previous == "/Ordering") ordering = parenthesised(*token);
            if (!supplement && *previous == "/Supplement") supplement = parse_cmap_integer(*token);
            if (registry && ordering && supplement) break;
        }
        previous = token;
    }
    // Unlike the dictionary form, all three values are required here. The supplement must be a
    // non-negative 32-bit decimal.
    if (!registry || !ordering || !supplement) return std::nullopt;
    return CidSystemInfo{std::move(*registry), std::move(*ordering), static_cast<std::int64_t>(*supplement)};
}

Result<std::optional<std::string>, PdfError> resolved_cmap_reference_name(const ObjectStore& document,
                                                                          const PdfDict& cmap_dict,
                                                                          const SafetyLimits& limits) {
    // /UseCMap may be a name, or a CMap stream whose /CMapName gives the name. Anything else gives
    // no name.
    const PdfValue* use_cmap = cmap_dict.get("UseCMap");
    if (!use_cmap) return std::optional<std::string>();
    auto resolved = resolve_optional(document, *use_cmap, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return std::optional<std::string>();
    if (const std::string* name = (*resolved)->as_name()) return std::optional<std::string>(*name);
    if (const PdfStreamObject* stream = (*resolved)->as_stream())
        return resolved_name(document, stream->dict, "CMapName", limits.max_reference_depth);
    return std::optional<std::string>();
}

Result<std::vector<RuleFailure>, PdfError> inspect_all_embedded_cmap_cids(const ObjectStore& document,
                                                                          std::uint64_t max_decoded_stream_size) {
    std::vector<RuleFailure> failures;
    // Treats every stream in the store with a /CMapName key as an embedded CMap. A single stream
    // that fails to decode ends the scan with that error.
    for (const auto& [id, value] : document.objects) {
        const PdfStreamObject* stream = value.as_stream();
        if (!stream || !stream->dict.contains("CMapName")) continue;
        auto bytes = decode_font_stream(*stream, max_decoded_stream_size);
        if (!bytes) return std::move(bytes).error();
        const CmapMaximalCid maximal = cmap_maximal_cid(*bytes);
        if (maximal.found && maximal.cid >= kCidLimit)
            failures.push_back(RuleFailure{
                format_text("{} {}", format_text("embedded CMap stream {} {}", id.object_number, id.generation),
                            "contains a CID greater than 65,535"),
                id});
    }
    return failures;
}

// ---------------------------------------------------------------- the Type0 encoding checks

std::optional<PdfError> inspect_type0_encoding(const ObjectStore& document, const PdfDict& type0,
                                               const PdfDict* descendant, const CmapFontLabel& font,
                                               const SafetyLimits& limits, CmapFailureLists& lists,
                                               const CmapSystemInfoRecorder& record_system_info) {
    static constexpr std::string_view kNotEmbedded = "uses a non-Identity CMap that is not embedded";
    const std::uint64_t depth = limits.max_reference_depth;
    const PdfValue* encoding = type0.get("Encoding");
    // A missing /Encoding records nothing. One that resolves to nothing counts as an unembedded
    // CMap.
    if (!encoding) return std::nullopt;
    auto resolved = resolve_optional(document, *encoding, depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) {
        lists.unembedded_cmaps.push_back(font_failure(font, kNotEmbedded));
        return std::nullopt;
    }
    const PdfValue& value = **resolved;
    const std::string* name = value.as_name();
    // An Identity name passes all checks.
    if (name && is_identity_name(*name)) return std::nullopt;

    // Only called when descendant is non-null.
    auto descendant_info = [&]() -> Result<std::optional<CidSystemInfo>, PdfError> {
        return cid_system_info(document, *descendant, depth);
    };

    if (const PdfStreamObject* stream = value.as_stream()) {
        auto cmap_name = resolved_name(document, stream->dict, "CMapName", depth);
        if (!cmap_name) return std::move(cmap_name).error();
        // An embedded stream that declares an Identity name also passes without checks.
        if (cmap_name->has_value() && is_identity_name(**cmap_name)) return std::nullopt;

        if (descendant) {
            auto font_info = descendant_info();
            if (!font_info) return std::move(font_info).error();
            auto cmap_info = cid_system_info(document, stream->dict, depth);
            if (!cmap_info) return std::move(cmap_info).error();
            // Hands both system infos, either of which may be absent, to the caller's recorder.
            record_system_info(*font_info, *cmap_info);
        }
        auto dictionary_wmode = resolved_integer(document, stream->dict, "WMode", depth);
        if (!dictionary_wmode) return std::move(dictionary_wmode).error();
        // A missing dictionary /WMode counts as 0, as does a missing /WMode in the program text in
        // the comparison below.
        const std::int64_t wmode = dictionary_wmode->value_or(0);

        auto bytes = decode_font_stream(*stream, limits.max_decoded_stream_size);
        if (!bytes) return std::move(bytes).error();

        auto reference = resolved_cmap_reference_name(document, stream->dict, limits);
        if (!reference) return std::move(reference).error();
        const std::optional<std::string> usecmap = cmap_usecmap_name(*bytes);
        // A reference outside the predefined set records one failure, whether it is the
        // dictionary's /UseCMap, the program's usecmap, or both.
        const bool outside = (reference->has_value() && !is_pdfa_2_3_predefined_cmap(**reference)) ||
                             (usecmap && !is_pdfa_2_3_predefined_cmap(*usecmap));
        if (outside)
            lists.invalid_cmap_references.push_back(
                font_failure(font, "references a CMap outside the ISO 32000-1:2008 Table 118 predefined CMap set"));

        const CmapMaximalCid maximal = cmap_maximal_cid(*bytes);
        if (maximal.found && maximal.cid >= kCidLimit)
            lists.invalid_cmap_cids.push_back(
                font_failure(font, "uses an embedded CMap with a CID greater than 65,535"));

        const std::int64_t content_wmode = cmap_content_wmode(*bytes).value_or(0);
        if (content_wmode != wmode)
            lists.invalid_cmap_wmodes.push_back(font_failure(
                font, format_text("has embedded CMap WMode {} but dictionary /WMode {}", content_wmode, wmode)));
        return std::nullopt;
    }

    // Any encoding reaching this point is not embedded. A predefined name goes to its own list,
    // and any other name or value goes to the general list.
    if (name && is_pdfa_2_3_predefined_cmap(*name))
        lists.unembedded_predefined_cmaps.push_back(font_failure(font, kNotEmbedded));
    else
        lists.unembedded_cmaps.push_back(font_failure(font, kNotEmbedded));
    if (descendant && name) {
        // For a known predefined name, the system info is read from the CMap's program text and
        // recorded against the descendant font's.
        if (auto text = predefined_cmaps::get(*name)) {
            auto font_info = descendant_info();
            if (!font_info) return std::move(font_info).error();
            record_system_info(*font_info, cmap_bytes_system_info(*text));
        }
    }
    return std::nullopt;
}

}  // namespace orlune

// CMaps of composite (Type0) fonts: tokenising and parsing CMap programs,
// inheritance through usecmap from the predefined CMaps, splitting shown
// bytes into codes and decoding them to CIDs, and the facts the CMap rules
// read (largest CID, WMode, usecmap name, character collection).
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/base/result.h"
#include "orlune/base/rule_failure.h"
#include "orlune/cos/model.h"
#include "orlune/fonts/cid_system_info.h"

namespace orlune {

// ---------------------------------------------------------------- tokens

// Walks the tokens of a CMap program: lines end at LF or CR, a "%" starts a
// comment that runs to the end of its line, and tokens are separated by HT,
// LF, FF, CR and space only (so "<00><FF>" is one token). The views point
// into the program text.
class CmapTokenizer {
public:
    explicit CmapTokenizer(std::string_view bytes, bool strip_comments = true)
        : bytes_(bytes), strip_comments_(strip_comments) {}
    std::optional<std::string_view> next();

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool strip_comments_;
};

// Every token of the program, comments removed.
std::vector<std::string_view> cmap_tokens(std::string_view bytes);
// Every whitespace-separated token, comments kept (the largest-CID and WMode
// scans read the program this way).
std::vector<std::string_view> cmap_whitespace_tokens(std::string_view bytes);

// A code written as a hexadecimal string of 1 to 4 bytes.
struct CmapCode {
    std::uint8_t bytes = 0;  // code length, 1 to 4
    std::uint32_t value = 0;  // the code bytes read big-endian

    auto operator<=>(const CmapCode&) const = default;
};

// "<hh>" to "<hhhhhhhh>" (2, 4, 6 or 8 hex digits, either case; one leading
// "+" inside the brackets tolerated): the code length and its value.
std::optional<CmapCode> parse_cmap_code(std::string_view token);
// An unsigned 32-bit decimal number, optional leading "+".
std::optional<std::uint32_t> parse_cmap_integer(std::string_view token);
// The bytes of a "<...>" token with an even, non-zero number of hex digits.
std::optional<std::string> parse_cmap_bytes(std::string_view token);

// ---------------------------------------------------------------- parsed CMaps

struct CmapCodeSpace {
    std::uint8_t bytes = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;

    bool operator==(const CmapCodeSpace&) const = default;
};

// Codes start..end map to first_cid + (code - start).
struct CmapCidRange {
    std::uint8_t bytes = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint16_t first_cid = 0;

    bool operator==(const CmapCidRange&) const = default;
};

// Every code start..end maps to cid.
struct CmapNotDefRange {
    std::uint8_t bytes = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint16_t cid = 0;

    bool operator==(const CmapNotDefRange&) const = default;
};

// Single-code mappings ordered by (code length, code value), one per code.
// Held flat: a CMap program may carry millions of them.
class CmapCharMap {
public:
    struct Entry {
        CmapCode code;
        std::uint16_t cid = 0;
        bool operator==(const Entry&) const = default;
    };

    CmapCharMap() = default;
    // From entries in program order: a later entry for a code replaces an
    // earlier one.
    static CmapCharMap from_program_order(std::vector<Entry> entries);

    std::optional<std::uint16_t> find(CmapCode code) const;
    // Adds each entry of `base` whose code is not mapped here.
    void add_missing(const CmapCharMap& base);

    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;  // sorted by code, codes unique
};

struct ParsedCmap {
    // Sorted by code length (ascending); program order among equal lengths.
    std::vector<CmapCodeSpace> code_spaces;
    CmapCharMap chars;
    std::vector<CmapCidRange> ranges;  // program order
    CmapCharMap notdef_chars;
    std::vector<CmapNotDefRange> notdef_ranges;  // program order

    bool empty() const {
        return code_spaces.empty() && chars.empty() && ranges.empty() && notdef_chars.empty() && notdef_ranges.empty();
    }
    // Merges a CMap this one uses (usecmap): this CMap's own mappings win, its
    // ranges are tried before the base's.
    void inherit(ParsedCmap base);
};

// The names of the predefined CMaps being followed through usecmap in one
// top-level parse.
using CmapVisitedNames = std::set<std::string, std::less<>>;

// Nesting of usecmap followed at most: levels 0 to 16.
inline constexpr std::uint32_t kMaxCmapNesting = 17;

// Parses a CMap program, following usecmap into the predefined CMaps (never
// into embedded streams). Nothing for a program that maps nothing, for a
// usecmap cycle, or past kMaxCmapNesting levels.
std::optional<ParsedCmap> parse_cmap_with_bases(std::string_view bytes, CmapVisitedNames& visited, std::uint32_t depth);
// The same from the top: no names followed yet, depth 0.
std::optional<ParsedCmap> parse_cmap(std::string_view bytes);
// Identity-H / Identity-V: two-byte codes, CID = code.
ParsedCmap identity_parsed_cmap();

// ---------------------------------------------------------------- decoding

// How a composite font's shown bytes become CIDs.
class CmapDecoder {
public:
    enum class Kind : std::uint8_t {
        IdentityBytes,  // two-byte big-endian codes, CID = code
        Parsed,         // a parsed CMap
        Unavailable,    // no usable CMap
    };

    static CmapDecoder identity_bytes();
    static CmapDecoder parsed(ParsedCmap cmap);
    static CmapDecoder unavailable();

    Kind kind() const { return kind_; }
    // The CMap of a Parsed decoder, else null.
    const ParsedCmap* parsed_cmap() const;

    // The shown bytes split into codes (views into `bytes`), or nothing when
    // a code matches no code space (or the decoder is Unavailable). Identity:
    // byte pairs, a trailing odd byte dropped; nothing for fewer than two
    // bytes.
    std::optional<std::vector<std::string_view>> codes(std::string_view bytes) const;
    // The CIDs of the shown bytes, or nothing when a code matches no code
    // space or has no mapping (or the decoder is Unavailable). Identity: a
    // trailing odd byte is one more CID, its value.
    std::optional<std::vector<std::uint16_t>> decode(std::string_view bytes) const;

private:
    struct Index;
    CmapDecoder(Kind kind, std::shared_ptr<const Index> index) : kind_(kind), index_(std::move(index)) {}
    // The length of the code at the start of `bytes`, or 0 when none matches.
    std::size_t code_length(std::string_view bytes) const;
    std::optional<std::uint16_t> cid_of(CmapCode code) const;

    Kind kind_ = Kind::Unavailable;
    std::shared_ptr<const Index> index_;  // Parsed only
};

// The decoder for a Type0 font's /Encoding value: Identity-H / Identity-V
// by name, a predefined CMap by name, or an embedded CMap stream (decoded
// within `max_decoded_stream_size`). Resolution errors and FontDecodeLimit
// are errors; anything unusable is Unavailable.
Result<CmapDecoder, PdfError> resolve_cmap_decoder(const ObjectStore& document, const PdfValue& encoding,
                                                   std::uint64_t max_decoded_stream_size, const SafetyLimits& limits);

// The decoders of one validation, each built once: per /Encoding object id
// (a reference) and per CMap name (a direct name; the predefined CMaps are
// large). Direct streams are decoded each time. Not shared between threads.
class CmapDecoderCache {
public:
    // As resolve_cmap_decoder, from the cache when this encoding was met
    // before. Errors are not cached.
    Result<CmapDecoder, PdfError> get(const ObjectStore& document, const PdfValue& encoding,
                                      std::uint64_t max_decoded_stream_size, const SafetyLimits& limits);
    std::size_t size() const { return by_object_.size() + by_name_.size(); }

private:
    std::map<PdfObjectId, CmapDecoder> by_object_;
    std::map<std::string, CmapDecoder, std::less<>> by_name_;
};

// ---------------------------------------------------------------- facts for the rules

struct CmapMaximalCid {
    bool found = false;
    std::uint32_t cid = 0;  // the largest CID the program maps to

    bool operator==(const CmapMaximalCid&) const = default;
};

// The largest CID the program's cidchar, cidrange, notdefchar and notdefrange
// entries reach (a range's last CID, saturating at the 32-bit maximum).
// usecmap is not followed.
CmapMaximalCid cmap_maximal_cid(std::string_view bytes);
// The value after the program's first "/WMode" token, when it is a decimal
// integer.
std::optional<std::int64_t> cmap_content_wmode(std::string_view bytes);
// The name the program's first "/Name usecmap" names, without the solidus.
std::optional<std::string> cmap_usecmap_name(std::string_view bytes);
// The /Registry, /Ordering and /Supplement the program text defines; all
// three required.
std::optional<CidSystemInfo> cmap_bytes_system_info(std::string_view bytes);
// The CMap a CMap stream's dictionary names in /UseCMap: a name, or the
// /CMapName of a CMap stream.
Result<std::optional<std::string>, PdfError> resolved_cmap_reference_name(const ObjectStore& document,
                                                                          const PdfDict& cmap_dict,
                                                                          const SafetyLimits& limits);

// Every stream in the object table whose dictionary has /CMapName and whose
// program maps to a CID above 65535, in object order; FontDecodeLimit when a
// stream decodes past `max_decoded_stream_size`.
Result<std::vector<RuleFailure>, PdfError> inspect_all_embedded_cmap_cids(const ObjectStore& document,
                                                                          std::uint64_t max_decoded_stream_size);

// ---------------------------------------------------------------- the Type0 encoding checks

// The font inspector's lists that the CMap checks of a Type0 font fill.
struct CmapFailureLists {
    std::vector<RuleFailure> unembedded_cmaps;
    std::vector<RuleFailure> unembedded_predefined_cmaps;
    std::vector<RuleFailure> invalid_cmap_wmodes;
    std::vector<RuleFailure> invalid_cmap_cids;
    std::vector<RuleFailure> invalid_cmap_references;
};

// The font a failure is about: its description ("font object 12 0") and,
// when it is an indirect object, its id.
struct CmapFontLabel {
    std::string description;
    std::optional<PdfObjectId> object_id;
};

// Called with the descendant CIDFont's and the CMap's character collections
// whenever the checks compare them (the inspector records incompatibilities).
using CmapSystemInfoRecorder =
    std::function<void(const std::optional<CidSystemInfo>& cid_font, const std::optional<CidSystemInfo>& cmap)>;

// The /Encoding checks of a Type0 font: a non-Identity CMap that is not
// embedded, and for an embedded CMap its usecmap references, its largest CID
// and its WMode against the dictionary's. `descendant` is the font's first
// descendant CIDFont dictionary, if any. Nothing is checked without
// /Encoding. Resolution errors and FontDecodeLimit end the checks.
std::optional<PdfError> inspect_type0_encoding(const ObjectStore& document, const PdfDict& type0,
                                               const PdfDict* descendant, const CmapFontLabel& font,
                                               const SafetyLimits& limits, CmapFailureLists& lists,
                                               const CmapSystemInfoRecorder& record_system_info);

}  // namespace orlune

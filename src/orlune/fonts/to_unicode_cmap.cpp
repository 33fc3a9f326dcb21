#include "orlune/fonts/unicode_checks.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <utility>

#include "orlune/base/big_endian.h"
#include "orlune/fonts/cmaps.h"

namespace orlune {

namespace {

// UTF-16 read one 16-bit unit at a time.
struct Utf16Reader {
    bool valid = true;
    bool pending_high = false;  // a high surrogate waits for its low one
    bool reserved = false;      // 0x0000, 0xFEFF or 0xFFFE seen

    void feed(std::uint32_t unit) {
        reserved = reserved || unit == 0x0000 || unit == 0xFEFF || unit == 0xFFFE;
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (pending_high) {
            pending_high = false;
            if (!low) valid = false;
            return;
        }
        if (low) valid = false;
        pending_high = high;
    }
    bool complete() const { return valid && !pending_high; }
};

// The UTF-16BE unit at `at`; the caller has checked both its bytes are there.
std::uint32_t unit_at(std::string_view bytes, std::size_t at) { return *read_u16(bytes, at); }

// The low four bytes (or all of a shorter string) read big-endian.
std::uint32_t low_four(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size() > 4 ? bytes.size() - 4 : 0; i < bytes.size(); ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

std::string_view above_low_four(std::string_view bytes) {
    return bytes.size() > 4 ? bytes.substr(0, bytes.size() - 4) : std::string_view{};
}

// Source codes of the same length and the same bytes above the low four
// share a shape; lengths 1 to 4 have none above.
std::string source_shape_key(std::string_view bytes) {
    std::string key(1, static_cast<char>(std::min<std::size_t>(bytes.size(), 5)));
    key.append(above_low_four(bytes));
    return key;
}

}  // namespace

// ---------------------------------------------------------------- UnicodeCmap

class UnicodeCmap::Builder {
public:
    explicit Builder(UnicodeCmap& cmap) : cmap_(cmap) {
        // Destinations of 1 to 4 bytes: shapes 0 to 3.
        for (std::size_t length = 1; length <= 4; ++length) cmap_.shapes_.push_back(Shape{0, length});
    }

    std::uint32_t source_shape(std::string_view bytes) {
        auto [at, inserted] =
            cmap_.source_shapes_.try_emplace(source_shape_key(bytes), static_cast<std::uint32_t>(sources_));
        if (inserted) ++sources_;
        return at->second;
    }

    std::uint32_t destination_shape(std::string_view bytes) {
        if (bytes.size() <= 4) return static_cast<std::uint32_t>(bytes.size() - 1);
        const std::string_view prefix = above_low_four(bytes);
        Shape shape{cmap_.arena_.size(), bytes.size()};
        cmap_.arena_.append(prefix);
        Utf16Reader reader;
        for (std::size_t i = 0; i + 1 < prefix.size(); i += 2) reader.feed(unit_at(prefix, i));
        shape.prefix_valid = reader.valid && prefix.size() % 2 == 0;
        shape.pending_high = reader.pending_high;
        shape.prefix_reserved = reader.reserved;
        cmap_.shapes_.push_back(shape);
        return static_cast<std::uint32_t>(cmap_.shapes_.size() - 1);
    }

    void add(std::uint32_t source_shape, std::uint32_t source_value, std::uint32_t shape, std::uint32_t value) {
        cmap_.entries_.push_back(Entry{(std::uint64_t{source_shape} << 32) | source_value, shape, value});
    }

    // Reads the bfchar and bfrange blocks into entries; false when
    // malformed.
    Result<bool, PdfError> read(std::string_view bytes, std::uint64_t max_mappings);

    // Keeps the last entry of each source, then judges the destinations.
    bool finish() {
        auto& entries = cmap_.entries_;
        if (entries.empty()) return false;
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.source < b.source; });
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i + 1 < entries.size() && entries[i + 1].source == entries[i].source) continue;
            entries[kept++] = entries[i];
        }
        entries.resize(kept);
        entries.shrink_to_fit();
        for (const Entry& e : entries) {
            const Shape& shape = cmap_.shapes_[e.shape];
            if (shape.length % 2 != 0) return false;
            Utf16Reader reader;
            if (shape.length > 4) {
                reader.valid = shape.prefix_valid;
                reader.pending_high = shape.pending_high;
                reader.reserved = shape.prefix_reserved;
            }
            if (shape.length >= 4) reader.feed(e.value >> 16);
            reader.feed(e.value & 0xFFFF);
            if (!reader.complete()) return false;
            cmap_.has_reserved_values_ = cmap_.has_reserved_values_ || reader.reserved;
        }
        return true;
    }

private:
    UnicodeCmap& cmap_;
    std::size_t sources_ = 0;
};

namespace {

// The tokens of a CMap program with hexadecimal strings and array brackets
// as delimiters of their own, as PostScript reads them: producers write
// entries such as "<0003><0003><0020>" without white space. Read as the
// parser goes, with a few tokens of look-ahead, so a program of millions
// of tokens takes no memory beyond its text.
class UnicodeCmapTokens {
public:
    explicit UnicodeCmapTokens(std::string_view bytes) : words_(bytes) {}

    // The token `ahead` places past the current one; nothing past the end.
    std::optional<std::string_view> peek(std::size_t ahead = 0) {
        while (pending_.size() <= ahead) {
            auto token = produce();
            if (!token) return std::nullopt;
            pending_.push_back(*token);
        }
        return pending_[ahead];
    }
    // Moves past `count` tokens (fewer at the end of the program).
    void advance(std::size_t count = 1) {
        for (std::size_t k = 0; k < count && peek(); ++k) pending_.pop_front();
    }

private:
    std::optional<std::string_view> produce() {
        while (word_.empty()) {
            auto next = words_.next();
            if (!next) return std::nullopt;
            word_ = *next;
        }
        std::size_t length = 0;
        if (word_.front() == '[' || word_.front() == ']') {
            length = 1;
        } else if (word_.starts_with("<<") || word_.starts_with(">>")) {
            length = 2;
        } else if (word_.front() == '<') {
            const std::size_t end = word_.find('>');
            length = end == std::string_view::npos ? word_.size() : end + 1;
        } else {
            length = std::min(word_.find_first_of("<>[]"), word_.size());
            if (length == 0) length = 1;  // a stray '>'
        }
        const std::string_view token = word_.substr(0, length);
        word_.remove_prefix(length);
        return token;
    }

    CmapTokenizer words_;
    std::string_view word_;  // the rest of the current white-space word
    std::deque<std::string_view> pending_;
};

// The hexadecimal strings of a bfrange destination array whose opening
// token is the current one ("[<0041> <0042>]", "[ <0041><0042> ]" and the
// like). Keeps at most `keep` of them; nothing when the array is not closed
// or holds anything else. On success the tokens are moved past the closing
// one.
std::optional<std::vector<std::string>> destination_array(UnicodeCmapTokens& tokens, std::size_t keep) {
    std::vector<std::string> items;
    std::string_view piece = tokens.peek()->substr(1);
    for (;;) {
        bool closes = false;
        if (const std::size_t close = piece.find(']'); close != std::string_view::npos) {
            if (close + 1 != piece.size()) return std::nullopt;
            piece = piece.substr(0, close);
            closes = true;
        }
        while (!piece.empty()) {
            const std::size_t end = piece.find('>');
            if (piece.front() != '<' || end == std::string_view::npos) return std::nullopt;
            auto item = parse_cmap_bytes(piece.substr(0, end + 1));
            if (!item) return std::nullopt;
            if (items.size() < keep) items.push_back(std::move(*item));
            piece.remove_prefix(end + 1);
        }
        if (closes) break;
        tokens.advance();
        auto next = tokens.peek();
        if (!next) return std::nullopt;
        piece = *next;
    }
    tokens.advance();
    return items;
}

}  // namespace

Result<bool, PdfError> UnicodeCmap::Builder::read(std::string_view bytes, std::uint64_t max_mappings) {
    const bool malformed = false;
    UnicodeCmapTokens tokens(bytes);
    Builder& builder = *this;
    std::uint64_t count = 0;
    // Raises the count of mappings read; false past the limit.
    const auto counted = [&](std::uint64_t more) {
        count = count > std::numeric_limits<std::uint64_t>::max() - more ? std::numeric_limits<std::uint64_t>::max()
                                                                          : count + more;
        return count <= max_mappings;
    };

    while (auto keyword = tokens.peek(1)) {
        const bool chars = *keyword == "beginbfchar";
        const bool ranges = *keyword == "beginbfrange";
        const auto entries = (chars || ranges) ? parse_cmap_integer(*tokens.peek()) : std::nullopt;
        if (!entries) {
            tokens.advance();
            continue;
        }
        tokens.advance(2);
        for (std::uint32_t k = 0; k < *entries; ++k) {
            if (chars) {
                auto source_token = tokens.peek();
                auto destination_token = tokens.peek(1);
                if (!source_token || !destination_token) return malformed;
                auto source = parse_cmap_bytes(*source_token);
                auto destination = parse_cmap_bytes(*destination_token);
                if (!source || !destination) return malformed;
                if (!counted(1)) return PdfError::unicode_cmap_mapping_limit(count, max_mappings);
                builder.add(builder.source_shape(*source), low_four(*source), builder.destination_shape(*destination),
                            low_four(*destination));
                tokens.advance(2);
                continue;
            }
            auto low_token = tokens.peek();
            auto high_token = tokens.peek(1);
            auto destination_token = tokens.peek(2);
            if (!low_token || !high_token || !destination_token) return malformed;
            auto low = parse_cmap_bytes(*low_token);
            auto high = parse_cmap_bytes(*high_token);
            if (!low || !high || low->size() != high->size() || *high < *low) return malformed;
            const std::uint32_t first = low_four(*low);
            const std::uint32_t span = low_four(*high) - first;
            if (span > 0xFFFF) return malformed;
            // The destination: one string that counts up with the codes, or
            // an array with a string for each code.
            std::optional<std::string> destination;
            std::optional<std::vector<std::string>> destinations;
            if (destination_token->starts_with('[')) {
                tokens.advance(2);
                destinations = destination_array(tokens, std::size_t{span} + 1);
                if (!destinations) return malformed;
            } else {
                destination = parse_cmap_bytes(*destination_token);
                if (!destination) return malformed;
                tokens.advance(3);
            }
            if (!counted(std::uint64_t{span} + 1)) return PdfError::unicode_cmap_mapping_limit(count, max_mappings);
            const std::uint32_t source_shape = builder.source_shape(*low);
            if (destination) {
                const std::uint32_t shape = builder.destination_shape(*destination);
                const std::uint32_t start = low_four(*destination);
                for (std::uint32_t j = 0; j <= span; ++j) builder.add(source_shape, first + j, shape, start + j);
            } else {
                for (std::size_t j = 0; j < destinations->size(); ++j) {
                    const std::string& d = (*destinations)[j];
                    builder.add(source_shape, first + static_cast<std::uint32_t>(j), builder.destination_shape(d),
                                low_four(d));
                }
            }
        }
    }
    return true;
}

Result<std::optional<UnicodeCmap>, PdfError> UnicodeCmap::parse(std::string_view bytes, std::uint64_t max_mappings) {
    UnicodeCmap cmap;
    Builder builder(cmap);
    auto read = builder.read(bytes, max_mappings);
    if (!read) return std::move(read).error();
    if (!*read || !builder.finish()) return std::optional<UnicodeCmap>{};
    return std::optional<UnicodeCmap>{std::move(cmap)};
}

std::optional<std::string> UnicodeCmap::destination(std::string_view source) const {
    if (source.empty()) return std::nullopt;
    const auto shape = source_shapes_.find(source_shape_key(source));
    if (shape == source_shapes_.end()) return std::nullopt;
    const std::uint64_t key = (std::uint64_t{shape->second} << 32) | low_four(source);
    const auto e = std::lower_bound(entries_.begin(), entries_.end(), key,
                                    [](const Entry& entry, std::uint64_t k) { return entry.source < k; });
    if (e == entries_.end() || e->source != key) return std::nullopt;
    const Shape& d = shapes_[e->shape];
    std::string out;
    out.reserve(d.length);
    if (d.length > 4) out.append(arena_, d.prefix_at, d.length - 4);
    for (std::size_t k = std::min<std::size_t>(d.length, 4); k > 0; --k) {
        out.push_back(static_cast<char>((e->value >> (8 * (k - 1))) & 0xFF));
    }
    return out;
}

bool valid_unicode_bytes(std::string_view bytes) {
    if (bytes.empty() || bytes.size() % 2 != 0) return false;
    Utf16Reader reader;
    for (std::size_t i = 0; i < bytes.size(); i += 2) reader.feed(unit_at(bytes, i));
    return reader.complete();
}

}  // namespace orlune

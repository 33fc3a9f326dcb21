/*
 * Implements FontView's lazy accessors. open resolves the font value and its /Subtype at once;
 * every other entry is resolved on its first call into a Slot in the heap-held State, which keeps
 * either the value or the error. Accessors build on each other: descriptor goes through descendant
 * for Type 0 fonts, font_file through descriptor, and font_file_subtype through font_file. A
 * failed resolution is therefore stored once and returned by every accessor that depends on it.
 * The Slots live in State, and the unique_ptr keeps State at the same address when the view moves.
 */
#include "orlune/fonts/font_view.h"

#include <utility>

#include "orlune/cos/object_resolution.h"

namespace orlune::fonts {

// The trailing return covers a value cast into the enum that matches none of the three keys.
std::string_view font_file_key_name(FontFileKey key) {
    switch (key) {
        case FontFileKey::FontFile:
            return "FontFile";
        case FontFileKey::FontFile2:
            return "FontFile2";
        case FontFileKey::FontFile3:
            return "FontFile3";
    }
    return "FontFile";
}

namespace {

using Name = std::optional<std::string>;

// One entry of the view: unasked, or what resolving it gave.
template <class T>
using Slot = std::optional<Result<T, PdfError>>;

// Hands out a pointer to a kept value, or the kept error.
template <class T>
Result<const T*, PdfError> pointer_to(const Slot<T>& slot) {
    // Precondition: the slot has been filled. Every caller fills it before calling.
    if (!slot->ok()) return slot->error();
    return &slot->value();
}

}  // namespace

// An empty Slot means the entry has not been asked for yet. A filled Slot, error included, is
// never recomputed.
struct FontView::State {
    State(const ObjectStore& document, const SafetyLimits& limits) : document(document), limits(limits) {}

    const ObjectStore& document;
    const SafetyLimits& limits;
    PdfValue font;  // the font's value resolved
    // Resolved eagerly in open, so it is a plain Name rather than a Slot.
    Name subtype;

    Slot<Name> base_font;
    Slot<ResolvedEntry> descendants;  // /DescendantFonts resolved
    Slot<ResolvedEntry> descendant;
    Slot<Name> descendant_subtype;
    Slot<Name> descendant_base_font;
    Slot<ResolvedEntry> own_descriptor;
    Slot<ResolvedEntry> descendant_descriptor;
    // Indexed by the FontFileKey value cast to size_t, so the enum order FontFile, FontFile2,
    // FontFile3 must stay in step with these arrays.
    std::array<Slot<FontStreamEntry>, 3> font_files;
    std::array<Slot<Name>, 3> font_file_subtypes;
    Slot<std::optional<std::int64_t>> flags;
    Slot<ResolvedEntry> charset;
    Slot<FontStreamEntry> cid_set;
    Slot<ResolvedEntry> encoding;
    Slot<SimpleFontEncoding> simple_encoding;
    Slot<FontStreamEntry> to_unicode;
    Slot<ResolvedEntry> widths;
    Slot<std::optional<std::int64_t>> first_char;
    Slot<FontStreamEntry> cid_to_gid_map;

    // Every resolution made by the view is bounded by the limits' maximum reference depth.
    std::uint64_t depth() const { return limits.max_reference_depth; }

    // An absent key (null pointer) and a value that resolve_optional resolves to nothing both give
    // an empty ResolvedEntry. Only a resolution failure is an error.
    Result<ResolvedEntry, PdfError> resolved(const PdfValue* value) const {
        if (!value) return ResolvedEntry{};
        auto r = resolve_optional(document, *value, depth());
        if (!r) return std::move(r).error();
        if (!*r) return ResolvedEntry{};
        return ResolvedEntry{std::move(**r)};
    }
    // A null dictionary is treated as if the key were absent.
    Result<ResolvedEntry, PdfError> entry(const PdfDict* dict, std::string_view key) const {
        return resolved(dict ? dict->get(key) : nullptr);
    }
    // Keeps the entry as written in referring, the key of the program caches, beside its resolved
    // value. resolved is true only when the entry exists and resolve_optional produced a value.
    Result<FontStreamEntry, PdfError> stream_entry(const PdfDict* dict, std::string_view key) const {
        FontStreamEntry out;
        out.referring = dict ? dict->get(key) : nullptr;
        if (!out.referring) return out;
        auto r = resolve_optional(document, *out.referring, depth());
        if (!r) return std::move(r).error();
        out.resolved = r->has_value();
        if (*r) out.value = std::move(**r);
        return out;
    }
    Result<Name, PdfError> name(const PdfDict* dict, std::string_view key) const {
        if (!dict) return Name{};
        return resolved_name(document, *dict, key, depth());
    }
};

FontView::FontView(std::unique_ptr<State> state) : state_(std::move(state)) {}
FontView::FontView(FontView&&) noexcept = default;
FontView& FontView::operator=(FontView&&) noexcept = default;
FontView::~FontView() = default;

// Only a failure to resolve the font value or its /Subtype fails open. A value that is not a
// dictionary still opens, with font() null and no subtype.
Result<FontView, PdfError> FontView::open(const ObjectStore& document, const PdfValue& font,
                                          const SafetyLimits& limits) {
    auto state = std::make_unique<State>(document, limits);
    auto resolved = state->resolved(&font);
    if (!resolved) return std::move(resolved).error();
    state->font = std::move(resolved->value);
    if (const PdfDict* dict = state->font.as_dict()) {
        auto subtype = state->name(dict, "Subtype");
        if (!subtype) return std::move(subtype).error();
        state->subtype = std::move(subtype).value();
    }
    return FontView(std::move(state));
}

const ObjectStore& FontView::document() const { return state_->document; }
const SafetyLimits& FontView::limits() const { return state_->limits; }
const PdfDict* FontView::font() const { return state_->font.as_dict(); }
const std::optional<std::string>& FontView::subtype() const { return state_->subtype; }
// Compares the /Subtype as written; an absent subtype is not Type0.
bool FontView::is_type0() const { return state_->subtype == "Type0"; }

Result<const std::optional<std::string>*, PdfError> FontView::base_font() {
    State& s = *state_;
    // The slot is filled even on error, so a failing /BaseFont is resolved once and later calls
    // return the same error.
    if (!s.base_font) s.base_font = s.name(font(), "BaseFont");
    return pointer_to(s.base_font);
}

Result<const PdfValue*, PdfError> FontView::descendant_entry() {
    State& s = *state_;
    // Only the resolution of /DescendantFonts is cached. The first element is read from the cached
    // array on each call, and the pointer returned points into that array.
    if (!s.descendants) s.descendants = s.entry(font(), "DescendantFonts");
    if (!s.descendants->ok()) return s.descendants->error();
    const PdfArray* items = s.descendants->value().array();
    // A /DescendantFonts that is not an array, or is empty, gives null rather than an error.
    if (!items || items->empty()) return static_cast<const PdfValue*>(nullptr);
    return &(*items)[0];
}

Result<const PdfDict*, PdfError> FontView::descendant() {
    State& s = *state_;
    if (!s.descendant) {
        auto first = descendant_entry();
        if (!first) {
            s.descendant = std::move(first).error();
        } else {
            // When descendant_entry gave null, resolved returns an empty entry, so descendant
            // yields a null dictionary, not an error.
            s.descendant = s.resolved(*first);
        }
    }
    if (!s.descendant->ok()) return s.descendant->error();
    return s.descendant->value().dict();
}

Result<const std::optional<std::string>*, PdfError> FontView::descendant_subtype() {
    State& s = *state_;
    if (!s.descendant_subtype) {
        auto d = descendant();
        // An error from descendant() becomes this slot's error. A missing descendant gives an
        // absent subtype, because name() returns nothing for a null dictionary.
        s.descendant_subtype = d ? s.name(*d, "Subtype") : Result<Name, PdfError>(std::move(d).error());
    }
    return pointer_to(s.descendant_subtype);
}

Result<const std::optional<std::string>*, PdfError> FontView::descendant_base_font() {
    State& s = *state_;
    if (!s.descendant_base_font) {
        auto d = descendant();
        s.descendant_base_font = d ? s.name(*d, "BaseFont") : Result<Name, PdfError>(std::move(d).error());
    }
    return pointer_to(s.descendant_base_font);
}

Result<const PdfDict*, PdfError> FontView::own_descriptor() {
    State& s = *state_;
    if (!s.own_descriptor) s.own_descriptor = s.entry(font(), "FontDescriptor");
    if (!s.own_descriptor->ok()) return s.own_descriptor->error();
    return s.own_descriptor->value().dict();
}

Result<const PdfDict*, PdfError> FontView::glyph_font() {
    if (!is_type0()) return font();
    return descendant();
}

// For a Type 0 font the descriptor comes from the descendant, even if the Type 0 dictionary has
// its own /FontDescriptor; own_descriptor still reaches that entry.
Result<const PdfDict*, PdfError> FontView::descriptor() {
    if (!is_type0()) return own_descriptor();
    State& s = *state_;
    if (!s.descendant_descriptor) {
        auto d = descendant();
        s.descendant_descriptor =
            d ? s.entry(*d, "FontDescriptor") : Result<ResolvedEntry, PdfError>(std::move(d).error());
    }
    if (!s.descendant_descriptor->ok()) return s.descendant_descriptor->error();
    return s.descendant_descriptor->value().dict();
}

// Each key has its own slot, so asking for FontFile2 resolves neither FontFile nor FontFile3.
Result<const FontStreamEntry*, PdfError> FontView::font_file(FontFileKey key) {
    State& s = *state_;
    auto& slot = s.font_files[static_cast<std::size_t>(key)];
    if (!slot) {
        auto d = descriptor();
        slot = d ? s.stream_entry(*d, font_file_key_name(key)) : Result<FontStreamEntry, PdfError>(std::move(d).error());
    }
    return pointer_to(slot);
}

Result<const std::optional<std::string>*, PdfError> FontView::font_file_subtype(FontFileKey key) {
    State& s = *state_;
    auto& slot = s.font_file_subtypes[static_cast<std::size_t>(key)];
    if (!slot) {
        auto file = font_file(key);
        if (!file) {
            slot = std::move(file).error();
        } else {
            // A font file entry that does not resolve to a stream gives no subtype rather than an
            // error.
            const PdfStreamObject* stream = (*file)->stream();
            slot = stream ? s.name(&stream->dict, "Subtype") : Result<Name, PdfError>(Name{});
        }
    }
    return pointer_to(slot);
}

// Unlike the pointer accessors, this returns a copy of the cached value.
Result<std::optional<std::int64_t>, PdfError> FontView::flags() {
    State& s = *state_;
    if (!s.flags) {
        auto d = descriptor();
        if (!d) {
            s.flags = std::move(d).error();
        } else if (!*d) {
            s.flags = std::optional<std::int64_t>{};
        } else {
            s.flags = resolved_integer(s.document, **d, "Flags", s.depth());
        }
    }
    return *s.flags;
}

Result<const ResolvedEntry*, PdfError> FontView::charset() {
    State& s = *state_;
    if (!s.charset) {
        auto d = descriptor();
        s.charset = d ? s.entry(*d, "CharSet") : Result<ResolvedEntry, PdfError>(std::move(d).error());
    }
    return pointer_to(s.charset);
}

Result<const FontStreamEntry*, PdfError> FontView::cid_set() {
    State& s = *state_;
    if (!s.cid_set) {
        auto d = descriptor();
        s.cid_set = d ? s.stream_entry(*d, "CIDSet") : Result<FontStreamEntry, PdfError>(std::move(d).error());
    }
    return pointer_to(s.cid_set);
}

// /FontFile2 is checked first, and when it is a stream /FontFile3 is never resolved. A /FontFile3
// counts only with /Subtype /OpenType; one of /Subtype /Type1C, for example, gives an empty
// SfntFile.
Result<FontView::SfntFile, PdfError> FontView::sfnt_file() {
    auto file2 = font_file(FontFileKey::FontFile2);
    if (!file2) return std::move(file2).error();
    // Uses FontStreamEntry's bool, which is true only when the entry is present and resolves to a
    // stream.
    if (**file2) return SfntFile{*file2, false};
    auto file3 = font_file(FontFileKey::FontFile3);
    if (!file3) return std::move(file3).error();
    if (!**file3) return SfntFile{};
    auto subtype = font_file_subtype(FontFileKey::FontFile3);
    if (!subtype) return std::move(subtype).error();
    // An absent subtype also compares unequal to "OpenType".
    if (**subtype != "OpenType") return SfntFile{};
    return SfntFile{*file3, true};
}

Result<const ResolvedEntry*, PdfError> FontView::encoding() {
    State& s = *state_;
    if (!s.encoding) s.encoding = s.entry(font(), "Encoding");
    return pointer_to(s.encoding);
}

Result<const SimpleFontEncoding*, PdfError> FontView::simple_encoding() {
    State& s = *state_;
    if (!s.simple_encoding) {
        // A font that is not a dictionary gets a default SimpleFontEncoding rather than an error.
        s.simple_encoding = font() ? simple_font_encoding(s.document, *font(), s.limits)
                                   : Result<SimpleFontEncoding, PdfError>(SimpleFontEncoding{});
    }
    return pointer_to(s.simple_encoding);
}

Result<const FontStreamEntry*, PdfError> FontView::to_unicode() {
    State& s = *state_;
    // When font() is null, stream_entry returns an empty entry with referring null.
    if (!s.to_unicode) s.to_unicode = s.stream_entry(font(), "ToUnicode");
    return pointer_to(s.to_unicode);
}

Result<const ResolvedEntry*, PdfError> FontView::widths() {
    State& s = *state_;
    if (!s.widths) s.widths = s.entry(font(), "Widths");
    return pointer_to(s.widths);
}

Result<std::optional<std::int64_t>, PdfError> FontView::first_char() {
    State& s = *state_;
    if (!s.first_char) {
        s.first_char = font() ? resolved_integer(s.document, *font(), "FirstChar", s.depth())
                              : Result<std::optional<std::int64_t>, PdfError>(std::optional<std::int64_t>{});
    }
    return *s.first_char;
}

// glyph_font selects the descendant for a Type 0 font, so a descendant error propagates here. For
// other fonts the entry is read from the font dictionary itself.
Result<const FontStreamEntry*, PdfError> FontView::cid_to_gid_map() {
    State& s = *state_;
    if (!s.cid_to_gid_map) {
        auto f = glyph_font();
        s.cid_to_gid_map =
            f ? s.stream_entry(*f, "CIDToGIDMap") : Result<FontStreamEntry, PdfError>(std::move(f).error());
    }
    return pointer_to(s.cid_to_gid_map);
}

}  // namespace orlune::fonts

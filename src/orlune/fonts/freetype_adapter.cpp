/*
 * Wraps FreeType for two uses. The first checks whether bytes open as an sfnt or as a bare CFF
 * font. The second, through FreeTypeCffFont, reads a bare CFF's glyph names, CIDs and built-in
 * encoding. Each check and each opened font builds its own Library, whose allocator charges every
 * FreeType allocation to a MemoryBudget sized from the font's length and refuses allocations past
 * it. Blocks carry their size in a header before the pointer handed out, so frees and reallocs can
 * adjust the count. Exceptions thrown in the wrapper are caught and reported as a failed parse or
 * as no result.
 */
#include "orlune/fonts/freetype_adapter.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_FONT_FORMATS_H
#include FT_MODULE_H
#include FT_SYSTEM_H

namespace orlune {

namespace {

// FreeType's allocations for one library, counted against a budget so a
// hostile program cannot make the reader take unbounded memory. Each block
// carries its size in a header so that frees can be counted.
struct MemoryBudget {
    std::size_t used = 0;
    std::size_t limit = 0;
};

// The header is at least 16 bytes and at least max_align_t's alignment. The pointer after it keeps
// malloc's alignment, and the stored size_t fits inside it.
constexpr std::size_t kHeader = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;

void* budget_alloc(FT_Memory memory, long size) {
    auto* budget = static_cast<MemoryBudget*>(memory->user);
    // A non-positive size gets null, so FreeType sees a failed allocation.
    if (size <= 0) return nullptr;
    const auto bytes = static_cast<std::size_t>(size);
    // Written as limit - used so the check cannot overflow. used never exceeds limit, so the
    // subtraction cannot wrap. Example: with a 64 MiB limit and 63 MiB used, a 2 MiB request is
    // refused.
    if (bytes > budget->limit - budget->used) return nullptr;
    void* raw = std::malloc(bytes + kHeader);
    if (!raw) return nullptr;
    std::memcpy(raw, &bytes, sizeof bytes);
    budget->used += bytes;
    return static_cast<unsigned char*>(raw) + kHeader;
}

void budget_free(FT_Memory memory, void* block) {
    if (!block) return;
    auto* budget = static_cast<MemoryBudget*>(memory->user);
    // Steps back over the header to recover malloc's pointer and the size charged by alloc or
    // realloc.
    void* raw = static_cast<unsigned char*>(block) - kHeader;
    std::size_t bytes = 0;
    std::memcpy(&bytes, raw, sizeof bytes);
    budget->used -= bytes;
    std::free(raw);
}

// The current-size argument is not used; the header holds the size actually charged.
void* budget_realloc(FT_Memory memory, long /*cur_size*/, long new_size, void* block) {
    if (!block) return budget_alloc(memory, new_size);
    if (new_size <= 0) {
        budget_free(memory, block);
        return nullptr;
    }
    auto* budget = static_cast<MemoryBudget*>(memory->user);
    void* raw = static_cast<unsigned char*>(block) - kHeader;
    std::size_t old_bytes = 0;
    std::memcpy(&old_bytes, raw, sizeof old_bytes);
    const auto bytes = static_cast<std::size_t>(new_size);
    // Only growth is checked against the budget, and shrinking always proceeds. When growth is
    // refused or realloc fails, the old block and its charge stay as they were.
    if (bytes > old_bytes && bytes - old_bytes > budget->limit - budget->used) return nullptr;
    void* grown = std::realloc(raw, bytes + kHeader);
    if (!grown) return nullptr;
    std::memcpy(grown, &bytes, sizeof bytes);
    // Returns the old charge and takes the new one. Growing from 100 to 300 bytes, for example,
    // raises used by 200.
    budget->used = budget->used - old_bytes + bytes;
    return static_cast<unsigned char*>(grown) + kHeader;
}

// FreeType's own structures for a font are a small multiple of its size;
// glyph loading adds outlines bounded by the charstring length.
std::size_t memory_limit_for(std::size_t font_size) {
    constexpr std::size_t kBase = std::size_t{64} << 20;
    constexpr std::size_t kCeiling = std::size_t{1} << 30;
    // Keeps 16 * font_size from overflowing and caps the budget at 1 GiB, which is reached at (1
    // GiB − 64 MiB) / 16 = 60 MiB of font. A 1 MiB font gets 64 + 16 = 80 MiB.
    if (font_size > (kCeiling - kBase) / 16) return kCeiling;
    return kBase + 16 * font_size;
}

// One FreeType library with the default drivers and its memory budget. Not
// movable: FreeType keeps a pointer to `memory`.
class Library {
public:
    // The budget and memory record are set before FT_New_Library, which allocates through them. On
    // failure library_ stays null and open_face returns null for this library.
    explicit Library(std::size_t font_size) {
        budget_.limit = memory_limit_for(font_size);
        memory_.user = &budget_;
        memory_.alloc = budget_alloc;
        memory_.free = budget_free;
        memory_.realloc = budget_realloc;
        if (FT_New_Library(&memory_, &library_) != 0) {
            library_ = nullptr;
            return;
        }
        // The default modules supply the font drivers; without them no face would open.
        FT_Add_Default_Modules(library_);
    }
    ~Library() {
        // FT_Done_Library releases every face opened on the library, which is why open_face's
        // faces need no separate release.
        if (library_) FT_Done_Library(library_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    FT_Library get() const { return library_; }

private:
    MemoryBudget budget_;
    FT_MemoryRec_ memory_{};
    FT_Library library_ = nullptr;
};

// Opens the first face of `bytes`; the face is released with the library.
FT_Face open_face(const Library& library, std::string_view bytes) {
    // FT_Long is a long, so sizes past LONG_MAX are refused before the cast. Empty input opens
    // nothing.
    if (!library.get() || bytes.empty() || bytes.size() > static_cast<std::size_t>(LONG_MAX)) return nullptr;
    FT_Face face = nullptr;
    // FreeType reads the bytes in place, so they must outlive the face. FreeTypeCffFont keeps them
    // alive in impl->bytes.
    if (FT_New_Memory_Face(library.get(), reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
        return nullptr;
    }
    return face;
}

bool is_bare_cff(FT_Face face) {
    // An sfnt-wrapped face is rejected even when FreeType reports its format as CFF, so an
    // OpenType font with CFF outlines is not a bare CFF.
    if (!face || FT_IS_SFNT(face)) return false;
    const char* format = FT_Get_Font_Format(face);
    return format && std::strcmp(format, "CFF") == 0;
}

bool is_cid_keyed(FT_Face face) {
    FT_Bool cid = 0;
    // A failed query counts as not CID-keyed.
    return FT_Get_CID_Is_Internally_CID_Keyed(face, &cid) == 0 && cid;
}

}  // namespace

bool freetype_parses_sfnt(std::string_view bytes) {
    try {
        // The library is sized from this input and destroyed at the end of the call, which frees
        // the face with it.
        Library library(bytes.size());
        FT_Face face = open_face(library, bytes);
        return face && FT_IS_SFNT(face);
    } catch (...) {
        return false;
    }
}

bool freetype_parses_cff(std::string_view bytes) {
    try {
        Library library(bytes.size());
        return is_bare_cff(open_face(library, bytes));
    } catch (...) {
        return false;
    }
}

struct FreeTypeCffFont::Impl {
    std::shared_ptr<const std::string> bytes;
    std::unique_ptr<Library> library;
    FT_Face face = nullptr;
    bool cid_keyed = false;
    std::uint32_t glyph_count = 0;
    std::vector<char> name_buffer;
};

FreeTypeCffFont::FreeTypeCffFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FreeTypeCffFont::~FreeTypeCffFont() = default;

std::unique_ptr<FreeTypeCffFont> FreeTypeCffFont::open(std::shared_ptr<const std::string> bytes,
                                                       std::uint32_t cid_keyed_glyph_count) {
    try {
        if (!bytes) return nullptr;
        auto impl = std::make_unique<Impl>();
        // The library is heap-allocated so that its address, which FreeType holds through the
        // memory record, stays fixed while Impl owns it.
        impl->library = std::make_unique<Library>(bytes->size());
        impl->face = open_face(*impl->library, *bytes);
        // Returning here destroys impl, its library and any face opened on it.
        if (!is_bare_cff(impl->face)) return nullptr;
        impl->bytes = std::move(bytes);
        impl->cid_keyed = is_cid_keyed(impl->face);
        // For a CID-keyed font FreeType's num_glyphs is ignored, and the caller's count bounds
        // glyph ids. A non-positive num_glyphs leaves the count at 0, so every glyph query fails.
        if (impl->cid_keyed) {
            impl->glyph_count = cid_keyed_glyph_count;
        } else if (impl->face->num_glyphs > 0) {
            impl->glyph_count = static_cast<std::uint32_t>(impl->face->num_glyphs);
        }
        return std::unique_ptr<FreeTypeCffFont>(new FreeTypeCffFont(std::move(impl)));
    } catch (...) {
        return nullptr;
    }
}

bool FreeTypeCffFont::cid_keyed() const { return impl_->cid_keyed; }

std::uint32_t FreeTypeCffFont::glyph_count() const { return impl_->glyph_count; }

std::optional<std::string> FreeTypeCffFont::glyph_name(std::uint32_t glyph) {
    try {
        FT_Face face = impl_->face;
        if (impl_->cid_keyed || !FT_HAS_GLYPH_NAMES(face)) return std::nullopt;
        if (glyph >= impl_->glyph_count) return std::nullopt;
        // CFF strings are at most 65535 bytes long.
        if (impl_->name_buffer.empty()) impl_->name_buffer.resize(65536 + 1);
        // Cleared first, so a call that writes nothing yields an empty string.
        impl_->name_buffer[0] = '\0';
        if (FT_Get_Glyph_Name(face, glyph, impl_->name_buffer.data(),
                              static_cast<FT_UInt>(impl_->name_buffer.size())) != 0) {
            return std::nullopt;
        }
        return std::string(impl_->name_buffer.data());
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::uint32_t> FreeTypeCffFont::glyph_cid(std::uint32_t glyph) {
    // Glyph ids at or past the stored count are refused before FreeType is asked.
    if (!impl_->cid_keyed || glyph >= impl_->glyph_count) return std::nullopt;
    FT_UInt cid = 0;
    if (FT_Get_CID_From_Glyph_Index(impl_->face, glyph, &cid) != 0) return std::nullopt;
    return static_cast<std::uint32_t>(cid);
}

std::array<std::optional<std::uint16_t>, 256> FreeTypeCffFont::builtin_encoding() {
    std::array<std::optional<std::uint16_t>, 256> result{};
    FT_Face face = impl_->face;
    if (impl_->cid_keyed) return result;
    FT_CharMap adobe = nullptr;
    // The first Adobe charmap found, whether standard, expert or custom, is used in FreeType's
    // charmap order.
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap map = face->charmaps[i];
        if (map->encoding == FT_ENCODING_ADOBE_STANDARD || map->encoding == FT_ENCODING_ADOBE_EXPERT ||
            map->encoding == FT_ENCODING_ADOBE_CUSTOM) {
            adobe = map;
            break;
        }
    }
    // FT_Set_Charmap makes this the face's active charmap, which FT_Get_Char_Index then reads
    // codes through.
    if (!adobe || FT_Set_Charmap(face, adobe) != 0) return result;
    for (FT_ULong code = 0; code < 256; ++code) {
        FT_UInt glyph = FT_Get_Char_Index(face, code);
        // Glyph 0 means the code selects no glyph. Ids above 0xFFFF cannot fit the array's element
        // type and are dropped.
        if (glyph != 0 && glyph <= 0xFFFF) result[code] = static_cast<std::uint16_t>(glyph);
    }
    return result;
}

}  // namespace orlune

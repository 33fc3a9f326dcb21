// The PDF values the object reader delivers, and the loaded document.
// Every value is a plain record; containers are shared immutable nodes, so
// copying a value never copies a tree.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orlune/base/object_id.h"

namespace orlune {


struct PdfValue;
class PdfDict;
struct PdfStreamObject;
using PdfArray = std::vector<PdfValue>;

struct PdfName {
    std::string bytes;  // without the leading solidus, #xx escapes decoded
};

struct PdfString {
    std::string bytes;
    bool hexadecimal = false;
};

// A real as a 32-bit float (`value`, what every reader of values uses) and
// as a 64-bit float (`wide`): read from the number as written where the
// reader has it, else `value` itself. Beyond the range of a float, `value`
// is infinite and only `wide` still tells how large the number is.
struct PdfReal {
    float value = 0;
    double wide = 0;

    PdfReal() = default;
    PdfReal(float v) : value(v), wide(v) {}
    PdfReal(float v, double w) : value(v), wide(w) {}
};

struct PdfReference {
    PdfObjectId id;
};

struct PdfNull {};

struct PdfValue {
    enum class Kind : std::uint8_t { Null, Boolean, Integer, Real, Name, String, Array, Dictionary, Stream, Reference };

    using Storage = std::variant<PdfNull, bool, std::int64_t, PdfReal, PdfName, PdfString,
                                 std::shared_ptr<const PdfArray>, std::shared_ptr<const PdfDict>,
                                 std::shared_ptr<const PdfStreamObject>, PdfReference>;
    Storage storage;

    PdfValue() = default;
    PdfValue(Storage s) : storage(std::move(s)) {}

    static PdfValue null() { return PdfValue{}; }
    static PdfValue boolean(bool b) { return PdfValue{Storage{b}}; }
    static PdfValue integer(std::int64_t i) { return PdfValue{Storage{i}}; }
    static PdfValue real(float r) { return PdfValue{Storage{PdfReal{r}}}; }
    static PdfValue real(float r, double wide) { return PdfValue{Storage{PdfReal{r, wide}}}; }
    static PdfValue name(std::string bytes) { return PdfValue{Storage{PdfName{std::move(bytes)}}}; }
    static PdfValue string(std::string bytes, bool hex = false) {
        return PdfValue{Storage{PdfString{std::move(bytes), hex}}};
    }
    static PdfValue array(PdfArray items);
    static PdfValue dictionary(PdfDict dict);
    static PdfValue stream(PdfStreamObject stream);
    static PdfValue reference(PdfObjectId id) { return PdfValue{Storage{PdfReference{id}}}; }

    Kind kind() const { return static_cast<Kind>(storage.index()); }
    bool is_null() const { return kind() == Kind::Null; }

    // Typed access: a pointer to the value when it has that kind, else null.
    const bool* as_bool() const { return std::get_if<bool>(&storage); }
    const std::int64_t* as_integer() const { return std::get_if<std::int64_t>(&storage); }
    const PdfReal* as_real() const { return std::get_if<PdfReal>(&storage); }
    const std::string* as_name() const {
        auto* n = std::get_if<PdfName>(&storage);
        return n ? &n->bytes : nullptr;
    }
    const PdfString* as_string() const { return std::get_if<PdfString>(&storage); }
    const PdfArray* as_array() const {
        auto* a = std::get_if<std::shared_ptr<const PdfArray>>(&storage);
        return a ? a->get() : nullptr;
    }
    const PdfDict* as_dict() const {
        auto* d = std::get_if<std::shared_ptr<const PdfDict>>(&storage);
        return d ? d->get() : nullptr;
    }
    const PdfStreamObject* as_stream() const {
        auto* s = std::get_if<std::shared_ptr<const PdfStreamObject>>(&storage);
        return s ? s->get() : nullptr;
    }
    std::optional<PdfObjectId> as_reference() const {
        auto* r = std::get_if<PdfReference>(&storage);
        return r ? std::optional<PdfObjectId>(r->id) : std::nullopt;
    }
    bool is_name(std::string_view bytes) const {
        auto* n = as_name();
        return n && *n == bytes;
    }
};

// A dictionary: entries in insertion order, looked up by exact key bytes.
class PdfDict {
public:
    using Entry = std::pair<std::string, PdfValue>;

    PdfDict() = default;
    explicit PdfDict(std::vector<Entry> entries);

    const PdfValue* get(std::string_view key) const;
    bool contains(std::string_view key) const { return get(key) != nullptr; }
    // The Type entry's name bytes, or nothing when Type is absent or not a name.
    const std::string* type() const;
    bool remove(std::string_view key);
    void set(std::string key, PdfValue value);

    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    void reindex();
    std::vector<Entry> entries_;
    // Positions of entries sorted by key, for dictionaries large enough that a
    // linear search would matter.
    std::vector<std::uint32_t> sorted_;
};

struct StreamData;  // reader-private handle to a stream's content

// A stream: its dictionary, and a handle through which the reader yields the
// raw (still encoded) bytes and decodes them. The bytes are fetched only when
// asked for.
struct PdfStreamObject {
    PdfDict dict;
    std::optional<PdfObjectId> id;  // the indirect object holding this stream
    std::shared_ptr<const StreamData> data;
};

inline PdfValue PdfValue::array(PdfArray items) {
    return PdfValue{Storage{std::make_shared<const PdfArray>(std::move(items))}};
}
inline PdfValue PdfValue::dictionary(PdfDict dict) {
    return PdfValue{Storage{std::make_shared<const PdfDict>(std::move(dict))}};
}
inline PdfValue PdfValue::stream(PdfStreamObject stream) {
    return PdfValue{Storage{std::make_shared<const PdfStreamObject>(std::move(stream))}};
}

struct ReaderDocument;  // reader-private: keeps the reader's document alive

// Objects read on first lookup, before the whole document is loaded: a run
// that looks at a handful of objects (the catalog, the metadata, the page
// tree) and can stop there never pays for converting the rest.
class ObjectSource {
public:
    virtual ~ObjectSource() = default;
    // The object's value, read now if not yet read; null for an id the
    // cross-reference table does not hold. The value stays where it is for
    // the source's lifetime.
    virtual const PdfValue* lookup(PdfObjectId id) = 0;
    // Whether an object already looked up is one the table holds but the
    // reader could not read (its value is then null).
    virtual bool unreadable(PdfObjectId id) const = 0;
    virtual std::size_t object_count() const = 0;
};

// The loaded document.
struct ObjectStore {
    // Indirect objects ordered by id. Empty while `source` still reads them
    // on demand (`loaded` false); whatever walks every object needs a loaded
    // store.
    std::vector<std::pair<PdfObjectId, PdfValue>> objects;
    std::shared_ptr<ObjectSource> source;
    bool loaded = true;
    PdfDict trailer;
    std::string version;
    // True when the reader decrypted the document (its trailer then no longer
    // carries Encrypt); the facts it recorded while decrypting.
    bool reader_decrypted = false;
    std::optional<std::uint64_t> reader_permissions;
    std::optional<PdfObjectId> reader_encryption_object;
    // In-use entries (ordinary and compressed) of the reader's cross-reference table.
    std::uint64_t in_use_xref_entries = 0;
    // Where the reader found each object written directly in the file (its
    // cross-reference offset: the object header), in id order.
    std::vector<std::pair<PdfObjectId, std::uint64_t>> file_offsets;
    // The reader's document, shared with every stream value. It reads stream
    // data from the bytes the store was loaded from, in place: those bytes
    // must outlive the store and every stream value taken from it.
    std::shared_ptr<ReaderDocument> reader;
    // Objects the table holds that the reader could not read (an unclosed
    // dictionary, nesting past the reader's limit), in id order. Each is
    // null in `objects`, unlike an object the table does not hold at all.
    std::vector<PdfObjectId> unreadable_objects;

    const PdfValue* lookup(PdfObjectId id) const;
    // Whether `id`, once looked up, is one of the unreadable objects.
    bool unreadable(PdfObjectId id) const;
    std::size_t object_count() const { return loaded ? objects.size() : source->object_count(); }
};

// Identifies a resource for de-duplication and ordered maps: every Indirect
// key orders before every Direct key.
struct ResourceKey {
    std::variant<PdfObjectId, std::string> key;

    static ResourceKey from_value(const PdfValue& value, std::string direct_label) {
        if (auto id = value.as_reference()) return ResourceKey{*id};
        return ResourceKey{std::move(direct_label)};
    }
    // The object's id for an indirect resource.
    std::optional<PdfObjectId> object_id() const {
        if (const PdfObjectId* id = std::get_if<PdfObjectId>(&key)) return *id;
        return std::nullopt;
    }
    bool operator==(const ResourceKey&) const = default;
    std::strong_ordering operator<=>(const ResourceKey& other) const {
        if (key.index() != other.key.index()) return key.index() <=> other.key.index();
        if (key.index() == 0) return std::get<0>(key) <=> std::get<0>(other.key);
        return std::get<1>(key).compare(std::get<1>(other.key)) <=> 0;
    }
};

}  // namespace orlune

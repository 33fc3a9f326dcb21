// Adapter over qpdf. qpdf throws on damaged input at load time and during lazy
// object resolution long after it; every entry point here catches and turns
// exceptions into error values. qpdf's own warnings go to a discarding logger.
#include "orlune/reader/pdf_reader.h"
#include "orlune/base/forced_unwind.h"
#include "orlune/syntax/lexer.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Constants.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <cstring>
#include <exception>
#include <memory>

namespace orlune {

// The reader's document. `pdf` reads the loaded bytes in place (lazily, as
// streams are decoded): they are `owned_bytes` when the reader had to load a
// modified copy, and otherwise the caller's bytes, which must outlive this.
struct ReaderDocument {
    std::string owned_bytes;  // a modified copy of the input, when one was loaded
    QPDF pdf;
};

struct StreamData {
    std::shared_ptr<ReaderDocument> document;
    QPDFObjectHandle handle;
};

namespace {

constexpr int kMaxDirectNesting = 512;
constexpr char kHiddenEncryptKey[] = "XEncrpt";  // same length as "Encrypt"

std::shared_ptr<QPDFLogger> silent_logger() {
    auto logger = QPDFLogger::create();
    auto discard = logger->discard();
    logger->setInfo(discard);
    logger->setWarn(discard);
    logger->setError(discard);
    logger->setSave(discard, false);
    return logger;
}

void configure(QPDF& pdf) {
    pdf.setLogger(silent_logger());
    pdf.setSuppressWarnings(true);
}

// Collects output up to a cap (or only counts it, without an output
// string); past the cap, records the overrun and stops the decoding by
// throwing, which the stream pipe reports as a failed decode.
class CappedPipeline : public Pipeline {
public:
    struct CapReached : std::exception {
        const char* what() const noexcept override { return "decoded stream exceeds the cap"; }
    };

    CappedPipeline(std::uint64_t cap, std::string* out) : Pipeline("capped", nullptr), cap_(cap), out_(out) {}
    void write(unsigned char const* data, size_t len) override {
        if (cap_exceeded) throw CapReached();
        if (len > cap_ - size_) {
            cap_exceeded = true;
            throw CapReached();
        }
        size_ += len;
        if (out_) out_->append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}

    bool cap_exceeded = false;

private:
    std::uint64_t cap_;
    std::uint64_t size_ = 0;
    std::string* out_;
};

// Our plain values as reader values. References become the document's
// objects when one is given; outside a loaded document they have no meaning
// and become null.
QPDFObjectHandle to_handle(const PdfValue& value, int depth = 0, QPDF* document = nullptr) {
    if (depth > kMaxDirectNesting) return QPDFObjectHandle::newNull();
    if (auto id = value.as_reference()) {
        return document ? document->getObjectByID(static_cast<int>(id->object_number), id->generation)
                        : QPDFObjectHandle::newNull();
    }
    if (const bool* b = value.as_bool()) return QPDFObjectHandle::newBool(*b);
    if (const std::int64_t* i = value.as_integer()) return QPDFObjectHandle::newInteger(*i);
    if (const PdfReal* r = value.as_real()) return QPDFObjectHandle::newReal(static_cast<double>(r->value), 6, true);
    if (const std::string* n = value.as_name()) return QPDFObjectHandle::newName("/" + *n);
    if (const PdfString* str = value.as_string()) return QPDFObjectHandle::newString(str->bytes);
    if (const PdfArray* items = value.as_array()) {
        auto array = QPDFObjectHandle::newArray();
        for (const PdfValue& item : *items) array.appendItem(to_handle(item, depth + 1, document));
        return array;
    }
    if (const PdfDict* dict = value.as_dict()) {
        auto out = QPDFObjectHandle::newDictionary();
        for (const auto& [key, item] : dict->entries()) {
            out.replaceKey("/" + key, to_handle(item, depth + 1, document));
        }
        return out;
    }
    return QPDFObjectHandle::newNull();
}

struct Converter {
    std::shared_ptr<ReaderDocument> document;
    bool rename_hidden_encrypt = false;

    PdfValue convert(QPDFObjectHandle h, int depth, bool top_level) {
        if (!top_level && h.isIndirect()) {
            QPDFObjGen og = h.getObjGen();
            return PdfValue::reference(
                PdfObjectId{static_cast<std::uint32_t>(og.getObj()), static_cast<std::uint16_t>(og.getGen())});
        }
        if (depth > kMaxDirectNesting) return PdfValue::null();
        switch (h.getTypeCode()) {
            case ::ot_boolean: return PdfValue::boolean(h.getBoolValue());
            case ::ot_integer: return PdfValue::integer(h.getIntValue());
            case ::ot_real: {
                std::string text = h.getRealValue();
                return PdfValue::real(std::strtof(text.c_str(), nullptr), std::strtod(text.c_str(), nullptr));
            }
            case ::ot_name: {
                std::string n = h.getName();
                if (!n.empty() && n[0] == '/') n.erase(0, 1);
                return PdfValue::name(std::move(n));
            }
            case ::ot_string: return PdfValue::string(h.getStringValue());
            case ::ot_array: {
                PdfArray items;
                int n = h.getArrayNItems();
                items.reserve(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) items.push_back(convert(h.getArrayItem(i), depth + 1, false));
                return PdfValue::array(std::move(items));
            }
            case ::ot_dictionary: return PdfValue::dictionary(convert_dict(h, depth));
            case ::ot_stream: {
                PdfStreamObject s;
                s.dict = convert_dict(h.getDict(), depth);
                if (h.isIndirect()) {
                    QPDFObjGen og = h.getObjGen();
                    s.id = PdfObjectId{static_cast<std::uint32_t>(og.getObj()),
                                       static_cast<std::uint16_t>(og.getGen())};
                }
                s.data = std::make_shared<const StreamData>(StreamData{document, h});
                return PdfValue::stream(std::move(s));
            }
            case ::ot_operator: return PdfValue::name(h.getOperatorValue());
            case ::ot_inlineimage: return PdfValue::string(h.getInlineImageValue());
            default: return PdfValue::null();
        }
    }

    PdfDict convert_dict(QPDFObjectHandle h, int depth) {
        std::vector<PdfDict::Entry> entries;
        std::map<std::string, QPDFObjectHandle> items = h.getDictAsMap();
        entries.reserve(items.size());
        for (auto& [key, value] : items) {
            std::string k = key.size() > 0 && key[0] == '/' ? key.substr(1) : key;
            if (rename_hidden_encrypt && k == kHiddenEncryptKey) k = "Encrypt";
            entries.emplace_back(std::move(k), convert(value, depth + 1, false));
        }
        return PdfDict(std::move(entries));
    }
};

PdfObjectId object_id(QPDFObjGen og) {
    return PdfObjectId{static_cast<std::uint32_t>(og.getObj()), static_cast<std::uint16_t>(og.getGen())};
}

void collect_references(const PdfValue& value, std::vector<PdfObjectId>& out) {
    if (auto id = value.as_reference()) {
        out.push_back(*id);
    } else if (const PdfArray* items = value.as_array()) {
        for (const PdfValue& item : *items) collect_references(item, out);
    } else if (const PdfDict* dict = value.as_dict()) {
        for (const auto& [key, item] : dict->entries()) collect_references(item, out);
    }
}

// Hides the trailer's /Encrypt key under a name of the same length so the
// reader opens the document without trying to decrypt it. Offsets are kept.
bool hide_encrypt_key(std::string& bytes) {
    static constexpr std::string_view kKey = "/Encrypt";
    bool changed = false;
    std::size_t pos = 0;
    while ((pos = bytes.find(kKey, pos)) != std::string::npos) {
        std::size_t end = pos + kKey.size();
        if (end >= bytes.size() || !is_pdf_regular(static_cast<unsigned char>(bytes[end]))) {
            std::memcpy(&bytes[pos + 1], kHiddenEncryptKey, sizeof(kHiddenEncryptKey) - 1);
            changed = true;
        }
        pos = end;
    }
    return changed;
}

// Reads an object's body as written in the file, from its header at a
// cross-reference offset on, with the lexer's white space, comments and
// keywords.
class BodyScanner {
public:
    BodyScanner(const char* data, std::size_t size)
        : lexer_(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), size), 0, 0, 0) {}

    // Skips "N G obj" and the white space after it; false when the bytes at
    // `offset` are no object header.
    bool enter(std::int64_t offset) {
        if (offset < 0 || static_cast<std::uint64_t>(offset) >= lexer_.bytes.size()) return false;
        lexer_.position = static_cast<std::size_t>(offset);
        skip_white();
        if (!number(0xFFFFFFFFu)) return false;
        skip_white();
        if (!number(0xFFFF)) return false;
        skip_white();
        if (!keyword("obj")) return false;
        skip_white();
        return true;
    }

    void skip_white() { lexer_.skip_space_and_comments(); }

    // At most 12 digits, up to `max`.
    std::optional<std::uint64_t> number(std::uint64_t max) {
        const auto bytes = lexer_.bytes;
        std::size_t& i = lexer_.position;
        const std::size_t start = i;
        std::uint64_t v = 0;
        while (i < bytes.size() && is_pdf_digit(bytes[i]) && i - start < 12) v = v * 10 + (bytes[i++] - '0');
        if (i == start || v > max) return std::nullopt;
        return v;
    }

    // Skips `word` when it is the next token.
    bool keyword(std::string_view word) { return lexer_.consume_keyword(word); }

private:
    RawParser lexer_;
};

// The reader reads an indirect object whose whole body is a reference
// ("4 0 obj 5 0 R endobj") as the bare integer 5. Such objects form the
// reference chains resolution must follow, so the body is read again from the
// bytes at the object's offset and kept as a reference.
std::optional<PdfObjectId> body_reference(const char* data, std::size_t size, std::int64_t offset) {
    BodyScanner body(data, size);
    if (!body.enter(offset)) return std::nullopt;
    auto num = body.number(0xFFFFFFFFu);
    if (!num) return std::nullopt;
    body.skip_white();
    auto gen = body.number(0xFFFF);
    if (!gen) return std::nullopt;
    body.skip_white();
    if (!body.keyword("R")) return std::nullopt;
    return PdfObjectId{static_cast<std::uint32_t>(*num), static_cast<std::uint16_t>(*gen)};
}

// Whether the body written at `offset` is the null object or nothing at all
// ("4 0 obj null", "4 0 obj endobj"): the reader warns about such an object
// (a missing endobj, an empty body), yet reading it as null loses nothing.
bool null_body(const char* data, std::size_t size, std::int64_t offset) {
    BodyScanner body(data, size);
    if (!body.enter(offset)) return false;
    return body.keyword("null") || body.keyword("endobj");
}

ReaderError reader_error_from_current_exception(bool* encryption_refused = nullptr) {
    try {
        throw;
    } catch (const CappedPipeline::CapReached&) {
        return ReaderError{"a stream exceeds the decompression limit", true};
    } catch (const QPDFExc& e) {
        if (encryption_refused) {
            *encryption_refused =
                e.getErrorCode() == qpdf_e_password || e.getErrorCode() == qpdf_e_unsupported;
        }
        return ReaderError{e.what(), false};
    } catch (const std::exception& e) {
        return ReaderError{e.what(), false};
    } catch (const ForcedUnwind&) {
        throw;
    } catch (...) {
        return ReaderError{"unknown reader failure", false};
    }
}

// Counts the values of the objects of the decoded object stream `data`,
// found from the stream's header of object numbers and offsets, against
// `budget`; false when they need more than it holds.
bool count_object_stream_values(std::string_view data, std::uint64_t first, std::uint64_t count,
                                std::uint64_t& budget) {
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    RawParser header(bytes, 0, 0, 0);
    for (std::uint64_t k = 0; k < count && header.position < bytes.size(); ++k) {
        header.skip_space_and_comments();
        auto number = header.read_unsigned();
        header.skip_space_and_comments();
        auto offset = header.read_unsigned();
        if (!number || !offset) return true;
        if (first > bytes.size() || *offset >= bytes.size() - first) continue;
        // Only values are counted; the parser bounds the depth itself.
        RawParser value(bytes, static_cast<std::size_t>(first + *offset), UINT64_MAX, budget);
        const bool parsed = value.parse_value(0, nullptr);
        if (!parsed && value.nodes >= value.maximum_nodes) return false;
        budget -= value.nodes;
    }
    return true;
}

std::uint64_t non_negative_integer(QPDFObjectHandle dict, const char* key) {
    QPDFObjectHandle v = dict.getKey(key);
    if (!v.isInteger() || v.getIntValue() < 0) return 0;
    return static_cast<std::uint64_t>(v.getIntValue());
}

// The Flate and LZW predictors size a row buffer from /Columns, /Colors and
// /BitsPerComponent before any output exists, so a few bytes of parameters
// can ask for gigabytes. A stream whose predictor row alone is larger than
// the decode cap could never be decoded within it: it is refused before the
// reader sees the parameters.
bool predictor_row_exceeds(QPDFObjectHandle filter, QPDFObjectHandle parms, std::uint64_t cap) {
    try {
        std::vector<QPDFObjectHandle> filters;
        if (filter.isArray()) {
            for (int i = 0; i < filter.getArrayNItems() && i < 64; ++i) filters.push_back(filter.getArrayItem(i));
        } else {
            filters.push_back(filter);
        }
        for (std::size_t i = 0; i < filters.size(); ++i) {
            if (!filters[i].isName()) continue;
            const std::string name = filters[i].getName();
            if (name != "/FlateDecode" && name != "/Fl" && name != "/LZWDecode" && name != "/LZW") continue;
            QPDFObjectHandle p = parms;
            if (parms.isArray()) {
                if (static_cast<int>(i) >= parms.getArrayNItems()) continue;
                p = parms.getArrayItem(static_cast<int>(i));
            } else if (i > 0 && filters.size() > 1) {
                continue;
            }
            if (!p.isDictionary()) continue;
            auto integer = [&](const char* key, long long fallback) {
                QPDFObjectHandle v = p.getKey(key);
                return v.isInteger() ? v.getIntValue() : fallback;
            };
            if (integer("/Predictor", 1) < 2) continue;
            const long long columns = integer("/Columns", 1), colors = integer("/Colors", 1),
                            bits = integer("/BitsPerComponent", 8);
            if (columns <= 0 || colors <= 0 || bits <= 0) continue;  // the decoder refuses these itself
            const unsigned __int128 row_bits = static_cast<unsigned __int128>(columns) *
                                               static_cast<unsigned __int128>(colors) *
                                               static_cast<unsigned __int128>(bits);
            if ((row_bits + 7) / 8 > cap) return true;
        }
    } catch (const ForcedUnwind&) {
        throw;
    } catch (...) {
        return false;  // damaged parameters: the decoder's own error follows
    }
    return false;
}

bool predictor_row_exceeds(QPDFObjectHandle stream, std::uint64_t cap) {
    QPDFObjectHandle dict = stream.getDict();
    return predictor_row_exceeds(dict.getKey("/Filter"), dict.getKey("/DecodeParms"), cap);
}

// An in-use entry of the reader's cross-reference table: type 1 (written in
// the file at offset `field`) or 2 (held in object stream `field`). The
// reader hands out its table as a map copy, a tree node per object; this
// flat copy replaces it for the length of the load.
struct InUseEntry {
    QPDFObjGen og;
    int type = 0;
    qpdf_offset_t field = 0;
};

std::vector<InUseEntry> in_use_entries(QPDF& pdf) {
    const std::map<QPDFObjGen, QPDFXRefEntry> table = pdf.getXRefTable();
    std::vector<InUseEntry> entries;
    entries.reserve(table.size());
    for (const auto& [og, entry] : table) {
        if (entry.getType() == 1) entries.push_back(InUseEntry{og, 1, entry.getOffset()});
        if (entry.getType() == 2) entries.push_back(InUseEntry{og, 2, entry.getObjStreamNumber()});
    }
    return entries;
}

// Object streams are decoded by the reader while it resolves the objects they
// hold; each one is decoded here first, through the cap, so a compressed bomb
// inside one is refused instead of inflated, and so are object streams whose
// objects have more values than the reader should build.
std::optional<ReaderError> check_object_streams(QPDF& pdf, const std::vector<InUseEntry>& xref,
                                                const ReaderLoadOptions& options) {
    std::set<int> checked;
    std::uint64_t budget = options.max_object_stream_values;
    for (const InUseEntry& entry : xref) {
        if (entry.type != 2) continue;
        int stream_number = static_cast<int>(entry.field);
        if (!checked.insert(stream_number).second) continue;
        QPDFObjectHandle stream = pdf.getObjectByID(stream_number, 0);
        if (!stream.isStream()) continue;
        std::string decoded;
        CappedPipeline pipe(options.decompression_cap, &decoded);
        bool ok = false;
        if (predictor_row_exceeds(stream, options.decompression_cap)) {
            pipe.cap_exceeded = true;
        } else {
            try {
                ok = stream.pipeStreamData(&pipe, 0, qpdf_dl_generalized, true, false);
            } catch (const ForcedUnwind&) {
                throw;
            } catch (...) {
            }
        }
        if (pipe.cap_exceeded) {
            return ReaderError{"object stream " + std::to_string(stream_number) +
                                   " exceeds the decompression limit of " + std::to_string(options.decompression_cap) +
                                   " bytes",
                               true};
        }
        if (!ok) continue;
        QPDFObjectHandle dict = stream.getDict();
        if (!count_object_stream_values(decoded, non_negative_integer(dict, "/First"), non_negative_integer(dict, "/N"),
                                        budget)) {
            return ReaderError{"objects in object streams have more than " +
                                   std::to_string(options.max_object_stream_values) + " values",
                               true};
        }
    }
    return std::nullopt;
}

// The objects of an opened document, converted into our values on first
// lookup (`lookup`) or all at once in id order (`complete`). Conversion is the
// same either way, so a value read early equals the one a whole load gives.
//
// Once an array or dictionary object is converted, the reader's own parsed
// copy of it is dead weight (about a kilobyte per object, more than our
// value): it is replaced by null in the reader's document, which frees it.
// Streams stay, since their data is decoded through the reader long after
// conversion, and so does everything the reader reads from a stream's
// dictionary while decoding (Type, Filter, DecodeParms, Length and what they
// reference). Those are kept when reached if they come later than the stream;
// one that was already released is put back from our value. Scalars are never
// released: the reader resolves an indirect Length while parsing a later
// stream, and a scalar costs it little. Only a strict reader releases: one
// that reconstructs a damaged table may scan and re-read objects it already
// gave out (the catalog, say) at any point.
class ReaderObjects : public ObjectSource {
public:
    ReaderObjects(std::shared_ptr<ReaderDocument> doc, bool encrypt_hidden, bool strict, const char* data,
                  std::size_t size, std::vector<InUseEntry> entries)
        : converter_{doc, encrypt_hidden},
          document_(std::move(doc)),
          strict_(strict),
          data_(data),
          size_(size),
          entries_(std::move(entries)),
          state_(entries_.size(), 0) {}

    const PdfValue* lookup(PdfObjectId id) override {
        const std::optional<std::size_t> index = index_of(id);
        if (!index) return nullptr;
        auto [at, inserted] = early_.try_emplace(*index);
        if (inserted) {
            state_[*index] |= kRead;
            bool failed = false;
            try {
                at->second = convert(entries_[*index]);
            } catch (const ForcedUnwind&) {
                throw;
            } catch (...) {
                // A strict load refuses the document here; the value read on
                // demand is what a lenient load keeps: null, unreadable.
                if (strict_) damaged_ = true;
                failed = true;
            }
            judge(*index, at->second, failed);
            if (!failed) release(*index, at->second);
        }
        return &at->second;
    }

    bool unreadable(PdfObjectId id) const override {
        const std::optional<std::size_t> index = index_of(id);
        return index && (state_[*index] & kUnreadable);
    }

    std::size_t object_count() const override { return entries_.size(); }

    // Whether a strict reader met damage so far: a whole load would refuse
    // the document and reconstruct it.
    bool damaged() const {
        if (!strict_) return false;
        if (damaged_) return true;
        try {
            return document_->pdf.anyWarnings();
        } catch (const ForcedUnwind&) {
            throw;
        } catch (...) {
            return true;
        }
    }

    // Converts every object not read yet into `store.objects`, in id order.
    // Throws what the reader throws.
    void complete(ObjectStore& store) {
        QPDF& pdf = document_->pdf;
        struct Completing {
            ReaderObjects& self;
            ~Completing() { self.completing_ = nullptr; }
        } completing{*this};
        completing_ = &store.objects;
        store.objects.reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const InUseEntry& entry = entries_[i];
            const PdfObjectId id = object_id(entry.og);
            if (state_[i] & kRead) {
                store.objects.emplace_back(id, early_.at(i));
                if (state_[i] & kUnreadable) store.unreadable_objects.push_back(id);
                continue;
            }
            state_[i] |= kRead;
            PdfValue value;
            bool failed = false;
            try {
                value = convert(entry);
            } catch (const ForcedUnwind&) {
                throw;
            } catch (...) {
                if (strict_) throw;
                failed = true;
            }
            judge(i, value, failed);
            store.objects.emplace_back(id, std::move(value));
            if (state_[i] & kUnreadable) store.unreadable_objects.push_back(id);
            if (failed) continue;
            // In strict mode a warning is final: stop converting at once.
            if (strict_ && pdf.anyWarnings()) break;
            release(i, store.objects.back().second);
        }
    }

private:
    // kWarned: the reader warned about the object (while reading it, or
    // another object that led to it); kUnreadable: it could not read it.
    static constexpr std::uint8_t kRead = 1, kReleased = 2, kKept = 4, kWarned = 8, kUnreadable = 16;

    // What a lenient reader cannot read it gives as null, with warnings
    // about the object (an unclosed dictionary, nesting past its limit of 500
    // levels), or it throws while reading it: either way the object is
    // recorded as unreadable, unlike a null written as such or an empty
    // body. A strict reader refuses the document on any warning, so it
    // records nothing; its warnings stay where `damaged` looks for them.
    void judge(std::size_t index, const PdfValue& value, bool failed) {
        if (strict_) return;
        note_warnings();
        if (failed) {
            state_[index] |= kUnreadable;
        } else if (value.is_null() && (state_[index] & kWarned)) {
            const InUseEntry& entry = entries_[index];
            if (entry.type != 1 || !null_body(data_, size_, entry.field)) state_[index] |= kUnreadable;
        }
    }

    // Marks the objects the reader's warnings so far are about, and clears them.
    void note_warnings() {
        try {
            QPDF& pdf = document_->pdf;
            if (pdf.numWarnings() == 0) return;
            for (const QPDFExc& warning : pdf.getWarnings()) {
                const std::optional<PdfObjectId> id = warned_object(warning.getObject());
                if (!id) continue;
                if (const std::optional<std::size_t> index = index_of(*id)) state_[*index] |= kWarned;
            }
        } catch (const ForcedUnwind&) {
            throw;
        } catch (...) {
            // Warnings the reader cannot hand out name no object.
        }
    }

    // The object a warning is about: the reader describes it as "object N G".
    static std::optional<PdfObjectId> warned_object(std::string_view where) {
        const std::size_t at = where.rfind("object ");
        if (at == std::string_view::npos) return std::nullopt;
        std::string_view rest = where.substr(at + 7);
        auto number = [&rest](std::uint64_t max) -> std::optional<std::uint64_t> {
            std::size_t digits = 0;
            std::uint64_t v = 0;
            while (digits < rest.size() && digits < 10 && rest[digits] >= '0' && rest[digits] <= '9') {
                v = v * 10 + static_cast<std::uint64_t>(rest[digits] - '0');
                ++digits;
            }
            if (digits == 0 || v > max) return std::nullopt;
            rest.remove_prefix(digits);
            return v;
        };
        const auto num = number(0xFFFFFFFFu);
        if (!num || rest.empty() || rest.front() != ' ') return std::nullopt;
        rest.remove_prefix(1);
        const auto gen = number(0xFFFF);
        if (!gen || !rest.empty()) return std::nullopt;
        return PdfObjectId{static_cast<std::uint32_t>(*num), static_cast<std::uint16_t>(*gen)};
    }

    std::optional<std::size_t> index_of(PdfObjectId id) const {
        auto at = std::lower_bound(entries_.begin(), entries_.end(), id,
                                   [](const InUseEntry& e, PdfObjectId key) { return object_id(e.og) < key; });
        if (at == entries_.end() || object_id(at->og) != id) return std::nullopt;
        return static_cast<std::size_t>(at - entries_.begin());
    }

    // The converted value of a read entry: read on demand, or by `complete`,
    // whose objects so far stand at their entries' indices.
    const PdfValue* value_of(std::size_t index) const {
        if (auto at = early_.find(index); at != early_.end()) return &at->second;
        if (completing_ && index < completing_->size()) return &(*completing_)[index].second;
        return nullptr;
    }

    PdfValue convert(const InUseEntry& entry) {
        QPDFObjectHandle h = document_->pdf.getObjectByObjGen(entry.og);
        PdfValue value = converter_.convert(h, 0, true);
        if (value.as_integer() && entry.type == 1) {
            if (auto target = body_reference(data_, size_, entry.field)) value = PdfValue::reference(*target);
        }
        return value;
    }

    void release(std::size_t index, const PdfValue& value) {
        if (!strict_) return;
        try {
            if (const PdfStreamObject* stream = value.as_stream()) {
                std::vector<PdfObjectId> references;
                for (const char* key : {"Type", "Filter", "DecodeParms", "Length"}) {
                    if (const PdfValue* entry = stream->dict.get(key)) collect_references(*entry, references);
                }
                keep(std::move(references));
                return;
            }
            if (!value.as_array() && !value.as_dict()) return;
            if (state_[index] & kKept) {
                std::vector<PdfObjectId> references;
                collect_references(value, references);
                keep(std::move(references));
                return;
            }
            document_->pdf.replaceObject(entries_[index].og, QPDFObjectHandle::newNull());
            state_[index] |= kReleased;
        } catch (const ForcedUnwind&) {
            throw;
        } catch (...) {
            // Keeping the reader's copy costs only memory.
        }
    }

    void keep(std::vector<PdfObjectId> pending) {
        QPDF& pdf = document_->pdf;
        while (!pending.empty()) {
            const PdfObjectId id = pending.back();
            pending.pop_back();
            const std::optional<std::size_t> index = index_of(id);
            if (!index || (state_[*index] & kKept)) continue;
            state_[*index] |= kKept;
            const PdfValue* value = (state_[*index] & kRead) ? value_of(*index) : nullptr;
            if (!value) continue;  // not converted yet: kept when reached
            if (state_[*index] & kReleased) {
                pdf.replaceObject(entries_[*index].og, to_handle(*value, 0, &pdf));
                state_[*index] &= static_cast<std::uint8_t>(~kReleased);
            }
            collect_references(*value, pending);
        }
    }

    Converter converter_;
    std::shared_ptr<ReaderDocument> document_;
    bool strict_;
    const char* data_;
    std::size_t size_;
    std::vector<InUseEntry> entries_;  // in-use entries with a usable id, in id order
    std::vector<std::uint8_t> state_;  // kRead, kReleased, kKept by entry
    // Values read by lookup, by entry: nodes never move, so a value stays
    // where lookup gave it out.
    std::unordered_map<std::size_t, PdfValue> early_;
    std::vector<std::pair<PdfObjectId, PdfValue>>* completing_ = nullptr;
    bool damaged_ = false;
};

const char kDamageMessage[] = "the document has damage the reader had to work around";

// Opens the document and reads its table and trailer; the objects are left
// to `ReaderObjects`.
Result<ObjectStore, ReaderError> open_attempt(std::shared_ptr<ReaderDocument> doc, const char* data, std::size_t size,
                                              const ReaderLoadOptions& options, bool encrypt_hidden,
                                              bool* encryption_refused = nullptr) {
    try {
        QPDF& pdf = doc->pdf;
        configure(pdf);
        pdf.setAttemptRecovery(!options.strict);
        pdf.processMemoryFile("input", data, size, "");

        ObjectStore store;
        store.version = pdf.getPDFVersion();
        const std::vector<InUseEntry> xref = in_use_entries(pdf);  // in (number, generation) order
        if (auto e = check_object_streams(pdf, xref, options)) return std::move(*e);
        // In strict mode a document the reader had to warn about (a missing
        // header, objects it could not read where the table said they were)
        // is refused, so the caller falls back to a load that reconstructs
        // the table; a warning while opening settles that before any object
        // is converted.
        if (options.strict && pdf.anyWarnings()) return ReaderError{kDamageMessage, false};

        Converter converter{doc, encrypt_hidden};
        QPDFObjectHandle trailer = pdf.getTrailer();
        int revision = 0, permissions = 0;
        if (!encrypt_hidden && pdf.isEncrypted(revision, permissions)) {
            store.reader_decrypted = true;
            store.reader_permissions = static_cast<std::uint64_t>(static_cast<std::int64_t>(permissions));
            QPDFObjectHandle encrypt = trailer.getKey("/Encrypt");
            if (encrypt.isIndirect()) store.reader_encryption_object = object_id(encrypt.getObjGen());
        }
        store.trailer = converter.convert_dict(trailer, 0);
        if (store.reader_decrypted) store.trailer.remove("Encrypt");

        std::vector<InUseEntry> usable;
        usable.reserve(xref.size());
        store.file_offsets.reserve(xref.size());
        for (const InUseEntry& entry : xref) {
            const QPDFObjGen og = entry.og;
            ++store.in_use_xref_entries;
            if (og.getObj() <= 0 || og.getGen() < 0 || og.getGen() > 0xFFFF) continue;
            if (entry.type == 1 && entry.field >= 0) {
                store.file_offsets.emplace_back(object_id(og), static_cast<std::uint64_t>(entry.field));
            }
            usable.push_back(entry);
        }
        // The table is keyed by (object number, generation); the reader's map
        // already iterates in that order.
        store.source = std::make_shared<ReaderObjects>(doc, encrypt_hidden, options.strict, data, size,
                                                       std::move(usable));
        store.loaded = false;
        store.reader = std::move(doc);
        return store;
    } catch (const ForcedUnwind&) {
        throw;
    } catch (...) {
        return reader_error_from_current_exception(encryption_refused);
    }
}

std::optional<ReaderError> complete_attempt(ObjectStore& store, bool* encryption_refused = nullptr) {
    if (store.loaded) return std::nullopt;
    auto& source = static_cast<ReaderObjects&>(*store.source);
    try {
        source.complete(store);
        if (source.damaged()) {
            store.objects.clear();
            store.unreadable_objects.clear();
            return ReaderError{kDamageMessage, false};
        }
        store.loaded = true;
        return std::nullopt;
    } catch (const ForcedUnwind&) {
        throw;
    } catch (...) {
        store.objects.clear();
        store.unreadable_objects.clear();
        return reader_error_from_current_exception(encryption_refused);
    }
}

// The first attempt with the empty password, and when that password does
// not open the document, a second with its encryption hidden: such a
// document still loads, with its content left encrypted.
template <typename Attempt>
Result<ObjectStore, ReaderError> with_encryption_fallback(std::span<const std::uint8_t> bytes, Attempt attempt) {
    const char* data = reinterpret_cast<const char*>(bytes.data());
    bool encryption_refused = false;
    auto first = attempt(std::make_shared<ReaderDocument>(), data, bytes.size(), false, &encryption_refused);
    if (first.ok() || !encryption_refused) return first;

    auto hidden = std::make_shared<ReaderDocument>();
    hidden->owned_bytes.assign(data, bytes.size());
    if (!hide_encrypt_key(hidden->owned_bytes)) return first;
    const std::string& copy = hidden->owned_bytes;
    auto second = attempt(hidden, copy.data(), copy.size(), true, nullptr);
    if (second.ok() && second->trailer.get("Encrypt")) return second;
    return first;
}

}  // namespace

Result<ObjectStore, ReaderError> reader_open(std::span<const std::uint8_t> bytes, const ReaderLoadOptions& options) {
    return with_encryption_fallback(bytes, [&](std::shared_ptr<ReaderDocument> doc, const char* data,
                                               std::size_t size, bool hidden, bool* refused) {
        return open_attempt(std::move(doc), data, size, options, hidden, refused);
    });
}

std::optional<ReaderError> reader_complete(ObjectStore& store) { return complete_attempt(store); }

bool reader_damaged(const ObjectStore& store) {
    if (store.loaded || !store.source) return false;
    return static_cast<const ReaderObjects&>(*store.source).damaged();
}

Result<ObjectStore, ReaderError> reader_load(std::span<const std::uint8_t> bytes, const ReaderLoadOptions& options) {
    return with_encryption_fallback(bytes, [&](std::shared_ptr<ReaderDocument> doc, const char* data,
                                               std::size_t size, bool hidden,
                                               bool* refused) -> Result<ObjectStore, ReaderError> {
        auto store = open_attempt(std::move(doc), data, size, options, hidden, refused);
        if (!store) return store;
        if (auto e = complete_attempt(*store, refused)) return std::move(*e);
        return store;
    });
}

DecodedStream reader_decode_stream(const PdfStreamObject& stream, std::uint64_t cap) {
    DecodedStream result;
    if (!stream.data) {
        result.message = "stream has no data";
        return result;
    }
    CappedPipeline pipe(cap, &result.bytes);
    bool filtered = false;
    bool ok = false;
    try {
        QPDFObjectHandle h = stream.data->handle;
        if (predictor_row_exceeds(h, cap)) throw CappedPipeline::CapReached();
        ok = h.pipeStreamData(&pipe, &filtered, 0, qpdf_dl_all, true, false);
    } catch (const CappedPipeline::CapReached&) {
        pipe.cap_exceeded = true;
    } catch (const std::exception& e) {
        result.message = e.what();
    } catch (const ForcedUnwind&) {
        throw;
    } catch (...) {
        result.message = "unknown reader failure";
    }
    if (pipe.cap_exceeded) {
        result.bytes.clear();
        result.bytes.shrink_to_fit();
        result.status = DecodeStatus::CapExceeded;
        result.message = "decoded stream exceeds the limit of " + std::to_string(cap) + " bytes";
        return result;
    }
    if (!ok || !filtered) {
        result.bytes.clear();
        result.status = DecodeStatus::Failed;
        if (result.message.empty()) {
            result.message = filtered ? "stream data could not be decoded" : "stream uses an unsupported filter";
        }
        return result;
    }
    result.status = DecodeStatus::Ok;
    return result;
}

namespace {

// Decodes `raw` through the given filters within `cap`, keeping the output
// when `out` is given.
DecodeStatus decode_detached(std::string_view raw, const PdfValue& filter, const PdfValue& decode_parms,
                             std::uint64_t cap, std::string* out) {
    CappedPipeline pipe(cap, out);
    try {
        QPDF pdf;
        configure(pdf);
        pdf.emptyPDF();
        QPDFObjectHandle stream = pdf.newStream();
        // The reader only reads the buffer; it does not own it.
        auto data = std::make_shared<Buffer>(reinterpret_cast<unsigned char*>(const_cast<char*>(raw.data())),
                                             raw.size());
        QPDFObjectHandle filter_handle = to_handle(filter), parms_handle = to_handle(decode_parms);
        if (predictor_row_exceeds(filter_handle, parms_handle, cap)) return DecodeStatus::CapExceeded;
        stream.replaceStreamData(data, filter_handle, parms_handle);
        bool filtered = false;
        bool ok = stream.pipeStreamData(&pipe, &filtered, 0, qpdf_dl_generalized, true, false);
        if (pipe.cap_exceeded) return DecodeStatus::CapExceeded;
        return ok && filtered ? DecodeStatus::Ok : DecodeStatus::Failed;
    } catch (const ForcedUnwind&) {
        throw;
    } catch (...) {
        return pipe.cap_exceeded ? DecodeStatus::CapExceeded : DecodeStatus::Failed;
    }
}

}  // namespace

DecodeStatus reader_measure_stream(std::string_view raw, const PdfValue& filter, const PdfValue& decode_parms,
                                   std::uint64_t cap) {
    return decode_detached(raw, filter, decode_parms, cap, nullptr);
}

DecodedStream reader_decode_bytes(std::string_view raw, const PdfValue& filter, const PdfValue& decode_parms,
                                  std::uint64_t cap) {
    DecodedStream result;
    result.status = decode_detached(raw, filter, decode_parms, cap, &result.bytes);
    if (result.status == DecodeStatus::Ok) return result;
    result.bytes.clear();
    result.bytes.shrink_to_fit();
    result.message = result.status == DecodeStatus::CapExceeded
                         ? "decoded stream exceeds the limit of " + std::to_string(cap) + " bytes"
                         : "stream data could not be decoded";
    return result;
}

Result<std::string, ReaderError> reader_raw_stream_bytes(const PdfStreamObject& stream) {
    if (!stream.data) return ReaderError{"stream has no data", false};
    try {
        QPDFObjectHandle h = stream.data->handle;
        auto buffer = h.getRawStreamData();
        return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (const ForcedUnwind&) {
        throw;
    } catch (...) {
        return reader_error_from_current_exception();
    }
}

}  // namespace orlune

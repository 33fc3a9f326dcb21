/*
 * Builds the reader's error values and turns them into text and categories. Each PdfError factory
 * sets a kind and only the fields that kind's message reads, and message() formats those fields
 * per kind. ValidationError wraps either a PdfError or an input or profile failure of its own.
 * classify() sorts the result into parser, safety-limit, input or profile errors, looking through
 * to the wrapped PdfError's kind when there is one.
 */
#include "orlune/vocabulary/error.h"

#include <cerrno>

#include "orlune/base/text_format.h"

namespace orlune {

PdfError PdfError::input_too_large(std::uint64_t actual, std::uint64_t limit) {
    PdfError e;
    e.kind = Kind::InputTooLarge;
    e.actual = actual;
    e.limit = limit;
    return e;
}

// Keeps the reader's message text and its decompression-limit flag; classify() later uses that
// flag to tell a parser rejection from a tripped decompression limit.
PdfError PdfError::parse(ReaderError reader) {
    PdfError e;
    e.kind = Kind::Parse;
    e.text = std::move(reader.message);
    e.reader_decompression_limit = reader.decompression_limit;
    return e;
}

PdfError PdfError::too_many_objects(std::uint64_t actual, std::uint64_t limit) {
    PdfError e;
    e.kind = Kind::TooManyObjects;
    e.actual = actual;
    e.limit = limit;
    return e;
}

// The depth is stored in the limit field, which is the only field the ReferenceDepth message
// prints.
PdfError PdfError::reference_depth(std::uint64_t depth) {
    PdfError e;
    e.kind = Kind::ReferenceDepth;
    e.limit = depth;
    return e;
}

PdfError PdfError::reference_cycle(PdfObjectId object) {
    PdfError e;
    e.kind = Kind::ReferenceCycle;
    e.object = object;
    return e;
}

PdfError PdfError::unexpected_object(std::string expected) {
    PdfError e;
    e.kind = Kind::UnexpectedObject;
    e.text = std::move(expected);
    return e;
}

PdfError PdfError::xmp_decode_limit(std::string text) {
    PdfError e;
    e.kind = Kind::XmpDecodeLimit;
    e.text = std::move(text);
    return e;
}

PdfError PdfError::icc_decode_limit(std::string text) {
    PdfError e;
    e.kind = Kind::IccDecodeLimit;
    e.text = std::move(text);
    return e;
}

// Serves the kinds whose message prints only a limit and that have no factory of their own, such
// as ContentDecodeLimit, FontDecodeLimit or ContentExecutionLimit. A kind that prints other fields
// too, such as actual or text, should be built with its own factory instead.
PdfError PdfError::with_limit(Kind kind, std::uint64_t limit) {
    PdfError e;
    e.kind = kind;
    e.limit = limit;
    return e;
}

PdfError PdfError::table_span_limit(std::uint64_t actual, std::uint64_t limit) {
    PdfError e;
    e.kind = Kind::TableSpanLimit;
    e.actual = actual;
    e.limit = limit;
    return e;
}

// Keeps both the measured grid size and all three configured caps. The message lists every cap,
// because the grid can break any one of them; for example, a 10x20 grid against caps of 50 rows,
// 50 columns and 100 cells breaks only the cell cap.
PdfError PdfError::table_grid_limit(std::uint64_t rows, std::uint64_t columns, std::uint64_t max_rows,
                                    std::uint64_t max_columns, std::uint64_t max_cells) {
    PdfError e;
    e.kind = Kind::TableGridLimit;
    e.rows = rows;
    e.columns = columns;
    e.max_rows = max_rows;
    e.max_columns = max_columns;
    e.max_cells = max_cells;
    return e;
}

PdfError PdfError::unicode_cmap_mapping_limit(std::uint64_t actual, std::uint64_t limit) {
    PdfError e;
    e.kind = Kind::UnicodeCmapMappingLimit;
    e.actual = actual;
    e.limit = limit;
    return e;
}

// Formats only the fields that each kind's factory sets. A kind therefore has to be paired with
// the factory meant for it, or its message prints fields that were never filled in.
std::string PdfError::message() const {
    switch (kind) {
        case Kind::InputTooLarge:
            return format_text("input is {} bytes, exceeding the {}-byte limit", actual, limit);
        case Kind::Parse:
            return format_text("PDF parser rejected the input: {}", text);
        case Kind::TooManyObjects:
            return format_text("PDF contains {} objects, exceeding the {}-object limit", actual, limit);
        case Kind::ReferenceDepth:
            return format_text("reference chain exceeds the configured depth of {}", limit);
        case Kind::ReferenceCycle:
            // A reference cycle is reported by its object number and generation, for example
            // "reference cycle at object 12 0".
            return format_text("reference cycle at object {} {}", object.object_number, object.generation);
        case Kind::UnexpectedObject:
            return format_text("required object has an unexpected type: {}", text);
        case Kind::XmpDecodeLimit:
            return format_text("XMP metadata stream exceeds the decoded-size limit: {}", text);
        case Kind::IccDecodeLimit:
            return format_text("ICC profile stream exceeds the decoded-size limit: {}", text);
        case Kind::ContentDecodeLimit:
            return format_text("a content stream exceeds the decoded-size limit of {} bytes", limit);
        case Kind::TotalContentDecodeLimit:
            return format_text("content streams exceed the total decoded-size limit of {} bytes", limit);
        case Kind::TotalDecodedStreamLimit:
            return format_text(
                "decoded content and retained font streams exceed the total decoded-size limit of {} bytes",
                limit);
        case Kind::FormInvocationLimit:
            return format_text("Form XObject invocations exceed the configured limit of {}", limit);
        case Kind::TableSpanLimit:
            return format_text("table cell span {} exceeds the configured {} span limit", actual, limit);
        case Kind::TableGridLimit:
            return format_text(
                "table grid dimensions {}x{} violate configured limits: at most {} rows, {} columns, and {} cells",
                rows, columns, max_rows, max_columns, max_cells);
        case Kind::UnicodeCmapMappingLimit:
            return format_text(
                "ToUnicode CMap expands to {} mappings, exceeding the configured {}-mapping limit", actual,
                limit);
        case Kind::FontDecodeLimit:
            return format_text("embedded font program exceeds the decoded-size limit of {} bytes", limit);
        case Kind::XfaDecodeLimit:
            return format_text("an XFA stream exceeds the decoded-size limit of {} bytes", limit);
        case Kind::EmbeddedFileDecodeLimit:
            return format_text("an embedded file stream exceeds the decoded-size limit of {} bytes", limit);
        case Kind::ContentExecutionLimit:
            return format_text(
                "content execution exceeds its work budget of {} bytes of forms, patterns, glyph procedures and "
                "appearance streams run (each run counts)",
                limit);
    }
    // Reached only when kind holds a value that no case names; the message is then an empty
    // string.
    return {};
}

ValidationError ValidationError::input_io(int os_error, std::string text) {
    ValidationError e;
    e.kind = Kind::InputIo;
    e.os_error = os_error;
    e.text = std::move(text);
    return e;
}

// The PdfError is moved in whole, so message() and classify() can both reach its kind and fields.
ValidationError ValidationError::from_pdf(PdfError error) {
    ValidationError e;
    e.kind = Kind::Pdf;
    e.pdf = std::move(error);
    return e;
}

ValidationError ValidationError::missing_profile_declaration() {
    ValidationError e;
    e.kind = Kind::MissingProfileDeclaration;
    return e;
}

ValidationError ValidationError::invalid_profile_declaration(std::string text) {
    ValidationError e;
    e.kind = Kind::InvalidProfileDeclaration;
    e.text = std::move(text);
    return e;
}

// A Pdf error uses the wrapped PdfError's own message with nothing added before it; an InputIo
// error adds the text it was given after a fixed prefix.
std::string ValidationError::message() const {
    switch (kind) {
        case Kind::InputIo:
            return "could not read input: " + text;
        case Kind::Pdf:
            return pdf.message();
        case Kind::MissingProfileDeclaration:
            return "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is "
                   "required";
        case Kind::InvalidProfileDeclaration:
            return "document has an invalid validation profile declaration: " + text;
    }
    return {};
}

// The first switch settles every kind except Pdf, which breaks out so that the wrapped PdfError's
// kind decides instead.
ValidationErrorKind ValidationError::classify() const {
    switch (kind) {
        case Kind::InputIo:
            return ValidationErrorKind::InputIo;
        case Kind::MissingProfileDeclaration:
        case Kind::InvalidProfileDeclaration:
            return ValidationErrorKind::Profile;
        case Kind::Pdf:
            break;
    }
    switch (pdf.kind) {
        case PdfError::Kind::Parse:
            // A Parse error counts as a safety limit when the reader raised it because of its
            // decompression limit; otherwise the input itself was rejected.
            return pdf.reader_decompression_limit ? ValidationErrorKind::SafetyLimit : ValidationErrorKind::Parser;
        case PdfError::Kind::UnexpectedObject:
            return ValidationErrorKind::Parser;
        // Every other PdfError kind counts as a safety limit, including input size, object count,
        // reference depth and cycle, and the decode and table limits.
        default:
            return ValidationErrorKind::SafetyLimit;
    }
}

// True only for an input I/O failure whose OS error is ENOENT; a Pdf or profile error never counts
// as not found, whatever os_error holds.
bool ValidationError::is_not_found() const { return kind == Kind::InputIo && os_error == ENOENT; }

}  // namespace orlune

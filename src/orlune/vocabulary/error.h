// Error values of the validation core. Nothing in the core throws across a
// module boundary: failures travel as PdfError / ValidationError inside Result.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "orlune/base/object_id.h"
#include "orlune/base/result.h"

namespace orlune {

// An error that is only an explanation.
struct TextError {
    std::string message;
};

// The reader's own error: its message, and whether it is the decompression
// cap given at load time (a stream decoded past max_decoded_stream_size).
struct ReaderError {
    std::string message;
    bool decompression_limit = false;
};

struct PdfError {
    enum class Kind {
        InputTooLarge,
        Parse,
        TooManyObjects,
        ReferenceDepth,
        ReferenceCycle,
        UnexpectedObject,
        XmpDecodeLimit,
        IccDecodeLimit,
        ContentDecodeLimit,
        TotalContentDecodeLimit,
        TotalDecodedStreamLimit,
        FormInvocationLimit,
        TableSpanLimit,
        TableGridLimit,
        UnicodeCmapMappingLimit,
        FontDecodeLimit,
        XfaDecodeLimit,
        EmbeddedFileDecodeLimit,
        ContentExecutionLimit,
    };

    Kind kind = Kind::Parse;
    // Numeric fields, by kind: actual/limit (InputTooLarge, TooManyObjects,
    // TableSpanLimit, UnicodeCmapMappingLimit); limit alone for the other
    // limits and ReferenceDepth; TableGridLimit uses all five.
    std::uint64_t actual = 0;
    std::uint64_t limit = 0;
    std::uint64_t rows = 0, columns = 0, max_rows = 0, max_columns = 0, max_cells = 0;
    // ReferenceCycle: the object a walk met again while still inside it.
    PdfObjectId object;
    // Parse: the reader's error; UnexpectedObject: what was expected;
    // XmpDecodeLimit / IccDecodeLimit: the reader's message.
    std::string text;
    bool reader_decompression_limit = false;

    static PdfError input_too_large(std::uint64_t actual, std::uint64_t limit);
    static PdfError parse(ReaderError reader);
    static PdfError too_many_objects(std::uint64_t actual, std::uint64_t limit);
    static PdfError reference_depth(std::uint64_t depth);
    static PdfError reference_cycle(PdfObjectId object);
    static PdfError unexpected_object(std::string expected);
    static PdfError xmp_decode_limit(std::string text);
    static PdfError icc_decode_limit(std::string text);
    static PdfError with_limit(Kind kind, std::uint64_t limit);
    static PdfError table_span_limit(std::uint64_t actual, std::uint64_t limit);
    static PdfError table_grid_limit(std::uint64_t rows, std::uint64_t columns, std::uint64_t max_rows,
                                     std::uint64_t max_columns, std::uint64_t max_cells);
    static PdfError unicode_cmap_mapping_limit(std::uint64_t actual, std::uint64_t limit);

    std::string message() const;
};

enum class ValidationErrorKind { InputIo, Parser, SafetyLimit, Profile };

struct ValidationError {
    enum class Kind { InputIo, Pdf, MissingProfileDeclaration, InvalidProfileDeclaration };

    Kind kind = Kind::Pdf;
    PdfError pdf;            // Kind::Pdf
    std::string text;        // InputIo: the operating system's text; InvalidProfileDeclaration: the reason
    int os_error = 0;        // InputIo: errno value (0 when not from errno)

    static ValidationError input_io(int os_error, std::string text);
    static ValidationError from_pdf(PdfError error);
    static ValidationError missing_profile_declaration();
    static ValidationError invalid_profile_declaration(std::string text);

    std::string message() const;
    ValidationErrorKind classify() const;
    // InputIo whose operating-system error kind is "not found".
    bool is_not_found() const;
};

}  // namespace orlune

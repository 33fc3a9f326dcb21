// Content streams on their way to execution: decoding within the size
// budgets, the byte scans and the parse into operations, the operator set,
// and the operand-limit recorder that keeps what the scans find. A stream
// executed more than once (forms, glyph procedures, content shared by pages)
// is kept in its prepared form, so that it is scanned and parsed once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/content/content_parser.h"
#include "orlune/content/content_scope.h"
#include "orlune/content/content_support.h"
#include "orlune/content/content_tokens.h"
#include "orlune/content/decoded_streams.h"

namespace orlune {

// What the interpreter does for an operator.
enum class ContentOp : std::uint8_t {
    Undefined,  // not in the operator set
    NoEffect,
    SaveState,     // q
    RestoreState,  // Q
    FillStroke,    // b B b* B*
    Fill,          // f F f*
    Stroke,        // s S
    SetColorSpaceFill,    // cs
    SetColorSpaceStroke,  // CS
    GrayFill, GrayStroke, RgbFill, RgbStroke, CmykFill, CmykStroke,
    ColorNFill, ColorNStroke,  // scn SCN
    Shading,                   // sh
    Do,
    ExtGState,        // gs
    Font,             // Tf
    RenderingMode,    // Tr
    ShowText,         // Tj TJ ' "
    InlineImage,      // BI
    RenderingIntent,  // ri
    BeginMarked,            // BMC
    BeginMarkedProperties,  // BDC
    MarkedPoint,            // DP
    EndMarked,              // EMC
};

// The operator's entry in the 73 operators of the PDF content-stream
// operator set, or Undefined.
ContentOp content_op(std::string_view name);

// The operand-limit recorder: undefined operators, and the PDF/A syntax
// limits of the content bytes and of the parsed operands.
class OperandLimitRecorder {
public:
    explicit OperandLimitRecorder(ContentSyntaxFacts& facts) : facts_(facts) {}

    void record_undefined_operator(std::string_view op, const std::string& context) {
        facts_.undefined_operators.try_emplace(name_text(op), context);
    }
    // The limits of the bytes as written; whether something was found.
    bool record_syntax_limits(std::string_view ordinary, const std::string& context,
                              std::optional<PdfObjectId> id);
    // The limits of every operand; whether something was found.
    bool record_operand_limits(const ContentOperations& operations, const std::string& context,
                               std::optional<PdfObjectId> id);

private:
    ContentSyntaxFacts& facts_;
};

// A content stream after the byte scans and the parse.
struct PreparedStream {
    std::vector<InlineImage> images;
    bool balanced = false;
    bool parsed = false;
    bool syntax_findings = false;   // the byte scans found something
    bool operand_findings = false;  // some operand breaks a limit
    ContentOperations operations;
    std::vector<ContentOp> ops;  // the operator of each operation
    std::size_t tokens = 0;
    // A stream of many tokens is parsed and executed a piece at a time, so
    // the operations of the whole stream are never held at once: these are
    // the bytes to parse (borrowed from the decoded stream unless something
    // was replaced in them) and the end of each piece.
    ContentBytes content;
    std::vector<std::size_t> piece_ends;
};

// The operator of each operation, into `ops` (cleared first).
void content_ops(const ContentOperations& operations, std::vector<ContentOp>& ops);

// Prepares streams for execution, keeping the prepared form of streams run
// more than once within a budget. What the scans find goes to the
// operand-limit recorder on every execution, also when the stream is kept,
// since the findings name the context of each execution.
class PreparedStreams {
public:
    explicit PreparedStreams(OperandLimitRecorder& limits) : limits_(limits) {}

    std::shared_ptr<const PreparedStream> prepare(const std::string& decoded, const std::string& context,
                                                  std::optional<PdfObjectId> id);
    // One piece of a stream prepared piece by piece: its operations into
    // `operations` (their operand limits recorded), or false when the
    // parser rejects it.
    bool parse(std::string_view bytes, const std::string& context, std::optional<PdfObjectId> id,
               bool& operand_findings, ContentOperations& operations);

private:
    std::shared_ptr<PreparedStream> prepare_new(const std::string& decoded, const std::string& context,
                                                std::optional<PdfObjectId> id);
    void repeat_findings(const PreparedStream& prepared, const std::string& decoded, const std::string& context,
                         std::optional<PdfObjectId> id);

    OperandLimitRecorder& limits_;
    // Streams executed so far, and the prepared form of those executed more
    // than once, within a budget of decoded bytes.
    std::set<PdfObjectId> executed_once_;
    std::map<PdfObjectId, std::shared_ptr<const PreparedStream>> kept_;
    std::uint64_t kept_bytes_ = 0;
    // Kept operations cost about a hundred bytes per token, whatever the
    // length of the bytes, so the kept streams are bounded in tokens too.
    std::uint64_t kept_tokens_ = 0;
};

}  // namespace orlune

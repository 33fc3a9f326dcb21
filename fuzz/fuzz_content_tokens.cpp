// libFuzzer entry point over the byte-level scans of content streams: the
// tokenizer, inline-image delimiting, the d0/d1 renaming, the delimiter
// balance check, the syntax-limit scan and the cutting of a stream into
// pieces for the content parser, run in the order the executor runs
// them, and the content parser over the whole input and over each piece.
//
// Input layout: the first byte sets the piece size (1 + byte % 64 tokens);
// the rest is a decoded content stream.
//
// Checked for every input:
//   * tokens move forward within the bytes; a bare token is the bytes as
//     written, without delimiters; a name token is its written body decoded;
//     a bracket is one byte;
//   * name decoding never lengthens a name;
//   * inline-image delimiting and the operator renaming hand back the input
//     itself when they change nothing, and never lengthen it;
//   * the pieces end in increasing order at the end of the bytes;
//   * a number shown by display_real reads back as the same number;
//   * the content parser gives the operations (or the rejection) the reader
//     library's own parse gives for the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../tests/cpp/reader/qpdf_content_reference.h"
#include "orlune/content/content_parser.h"
#include "orlune/content/content_support.h"
#include "orlune/content/content_tokens.h"

namespace {

using orlune::ContentToken;

[[noreturn]] void fail(const char* what, std::size_t position) {
    std::fprintf(stderr, "fuzz_content_tokens: %s (at byte %zu)\n", what, position);
    std::abort();
}

void check_number(const std::string& written, std::size_t position) {
    const auto value = orlune::parse_content_number(written);
    if (!value || !std::isfinite(*value)) return;
    const auto again = orlune::parse_content_number(orlune::display_real(*value));
    if (!again || *again != *value) fail("a shown number does not read back", position);
}

void check_tokens(std::string_view bytes) {
    std::size_t position = 0;
    while (auto token = orlune::next_content_token(bytes, position)) {
        if (token->start < position || token->end <= token->start || token->end > bytes.size())
            fail("a token out of place", position);
        const std::string_view written = bytes.substr(token->start, token->end - token->start);
        switch (token->kind) {
            case ContentToken::Kind::Bare:
                if (token->bytes != written) fail("a bare token is not its bytes", token->start);
                for (unsigned char c : written) {
                    if (orlune::is_content_delimiter(c)) fail("a bare token holds a delimiter", token->start);
                }
                check_number(token->bytes, token->start);
                break;
            case ContentToken::Kind::Name:
                if (written[0] != '/' || token->bytes != orlune::decode_pdf_name(written.substr(1)))
                    fail("a name token is not its decoded body", token->start);
                if (token->bytes.size() > written.size() - 1) fail("a decoded name is longer", token->start);
                break;
            case ContentToken::Kind::OpenArray:
                if (written != "[") fail("an array opener is not [", token->start);
                break;
            case ContentToken::Kind::CloseArray:
                if (written != "]") fail("an array closer is not ]", token->start);
                break;
            case ContentToken::Kind::Other:
                break;
        }
        position = token->end;
    }
}

void check_parse(std::string_view bytes, orlune::ContentOperations& operations) {
    const bool parsed = orlune::parse_content_operations(bytes, operations);
    const std::string ours = parsed ? orlune::test::describe_operations(operations) : "rejected";
    const std::string reference = orlune::test::describe_reference_parse(bytes);
    if (ours != reference) {
        std::fprintf(stderr, "ours:\n%s\nreference:\n%s\n", ours.c_str(), reference.c_str());
        fail("the content parser differs from the reference", 0);
    }
}

void check_unchanged_is_borrowed(const orlune::ContentBytes& out, std::string_view in, const char* what) {
    if (out.view().size() > in.size()) fail(what, 0);
    if (!out.is_owned() && out.view().data() != in.data()) fail(what, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece_tokens = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    check_tokens(bytes);
    orlune::ContentOperations operations;
    check_parse(bytes, operations);

    orlune::InlineImageTokenization images = orlune::tokenize_inline_images(bytes);
    check_unchanged_is_borrowed(images.ordinary_content, bytes, "inline-image delimiting lengthened or copied");
    if (images.images.empty() && images.ordinary_content.is_owned()) fail("content without images was copied", 0);
    for (const orlune::InlineImage& image : images.images) {
        if (image.has_lzw && !image.has_invalid_pdfa2_filter) fail("an LZW filter counted as allowed", 0);
    }
    const std::string_view ordinary = images.ordinary_content.view();
    if (!orlune::content_syntax_is_balanced(ordinary)) return 0;

    orlune::ContentExecutionSummary summary;
    orlune::inspect_content_syntax_limits(ordinary, "page 1", std::nullopt, summary);
    const orlune::ContentBytes normalized = orlune::normalize_digit_suffixed_operators(ordinary);
    check_unchanged_is_borrowed(normalized, ordinary, "operator renaming lengthened or copied");
    if (auto pieces = orlune::split_content_operations(normalized.view(), piece_tokens, 4096)) {
        std::size_t previous = 0;
        for (std::size_t end : pieces->ends) {
            if (end <= previous && !(end == 0 && normalized.view().empty())) fail("pieces out of order", end);
            if (pieces->ends.size() > 1) check_parse(normalized.view().substr(previous, end - previous), operations);
            previous = end;
        }
        if (pieces->ends.empty() || pieces->ends.back() != normalized.view().size())
            fail("the last piece does not end at the end", previous);
    }
    return 0;
}

/*
 * Takes decoded content streams to the form the executor runs. content_op maps operator words to
 * ContentOp through a sorted table. Preparing a stream cuts out inline images, checks bracket
 * balance, records syntax-limit findings, rewrites d0/d1, and then either splits the bytes into
 * pieces or parses them whole. PreparedStreams keeps the prepared form of a stream whose object id
 * is seen a second time, if it fits the byte and token budgets, and replays its findings on every
 * later use. Decoding goes through a per-id cache and a running total checked against the
 * document-wide limit. check_content_limits walks every page's Contents ahead of execution, and
 * content_work_budget derives the execution budget from the bytes decoded.
 */
#include "orlune/content/content_streams.h"

#include <algorithm>
#include <iterator>

#include "orlune/content/content_executor.h"
#include "orlune/cos/object_resolution.h"
#include "orlune/reader/pdf_reader.h"

namespace orlune {

namespace {

struct OperatorEntry {
    std::string_view name;
    ContentOp op;
};

// The 73 operators of the PDF content-stream operator set, sorted by their
// bytes for lookup.
namespace table {
using enum ContentOp;
// Must stay sorted by the bytes of each name, because content_op binary-searches it: the quote
// characters sort before uppercase letters, and uppercase sorts before lowercase.
constexpr OperatorEntry kOperators[] = {
    {"\"", ShowText},  {"'", ShowText},          {"B", FillStroke},   {"B*", FillStroke},
    {"BDC", BeginMarkedProperties},              {"BI", InlineImage}, {"BMC", BeginMarked},
    {"BT", NoEffect},  {"BX", NoEffect},         {"CS", SetColorSpaceStroke},
    {"DP", MarkedPoint}, {"Do", Do},             {"EI", NoEffect},    {"EMC", EndMarked},
    {"ET", NoEffect},  {"EX", NoEffect},         {"F", Fill},         {"G", GrayStroke},
    {"ID", NoEffect},  {"J", NoEffect},          {"K", CmykStroke},   {"M", NoEffect},
    {"MP", NoEffect},  {"Q", RestoreState},      {"RG", RgbStroke},   {"S", Stroke},
    {"SC", NoEffect},  {"SCN", ColorNStroke},    {"T*", NoEffect},    {"TD", NoEffect},
    {"TJ", ShowText},  {"TL", NoEffect},         {"Tc", NoEffect},    {"Td", NoEffect},
    {"Tf", Font},      {"Tj", ShowText},         {"Tm", NoEffect},    {"Tr", RenderingMode},
    {"Ts", NoEffect},  {"Tw", NoEffect},         {"Tz", NoEffect},    {"W", NoEffect},
    {"W*", NoEffect},  {"b", FillStroke},        {"b*", FillStroke},  {"c", NoEffect},
    {"cm", NoEffect},  {"cs", SetColorSpaceFill}, {"d", NoEffect},    {"d0", NoEffect},
    {"d1", NoEffect},  {"f", Fill},              {"f*", Fill},        {"g", GrayFill},
    {"gs", ExtGState}, {"h", NoEffect},          {"i", NoEffect},     {"j", NoEffect},
    {"k", CmykFill},   {"l", NoEffect},          {"m", NoEffect},     {"n", NoEffect},
    {"q", SaveState},  {"re", NoEffect},         {"rg", RgbFill},     {"ri", RenderingIntent},
    {"s", Stroke},     {"sc", NoEffect},         {"scn", ColorNFill}, {"sh", Shading},
    {"v", NoEffect},   {"w", NoEffect},          {"y", NoEffect},
};
}  // namespace table
using table::kOperators;
// Makes the build fail if an entry is dropped or added without the count being changed.
static_assert(std::size(kOperators) == 73);

// Tokens parsed and held at once when a stream is executed piece by piece.
constexpr std::size_t kContentPieceTokens = 16384;
// The most tokens one operation may hold; the reader builds a large object
// for each, so a stream with a bigger operation (millions of array elements
// compress to a few kilobytes) is refused like one the parser rejects.
constexpr std::size_t kMaxOperationTokens = 131072;

// The budget of kept prepared streams.
constexpr std::uint64_t kMaxPreparedStreamSize = 256 * 1024;
// kMaxPreparedStreamSize bounds one kept stream's decoded bytes; this bounds their sum over all
// kept streams.
constexpr std::uint64_t kMaxPreparedBytes = 4 * 1024 * 1024;
// Bounds the sum of PreparedStream::tokens over all kept streams.
constexpr std::uint64_t kMaxPreparedTokens = 131072;

}  // namespace

ContentOp content_op(std::string_view name) {
    // Binary search on the byte order of the names. For "BD" the search lands on "BDC", the names
    // differ, and the result is Undefined.
    auto it = std::lower_bound(std::begin(kOperators), std::end(kOperators), name,
                               [](const OperatorEntry& e, std::string_view n) { return e.name < n; });
    if (it == std::end(kOperators) || it->name != name) return ContentOp::Undefined;
    return it->op;
}

// Afterwards ops[i] is the operator of operations[i]. Clearing first lets a caller reuse one
// vector across streams.
void content_ops(const ContentOperations& operations, std::vector<ContentOp>& ops) {
    ops.clear();
    ops.reserve(operations.size());
    for (const ContentOperation& operation : operations) ops.push_back(content_op(operation.op));
}

// --- the operand-limit recorder ---

bool OperandLimitRecorder::record_syntax_limits(std::string_view ordinary, const std::string& context,
                                                std::optional<PdfObjectId> id) {
    // Sums the lists inspect_content_syntax_limits appends to. Only growth during this call is
    // reported, so findings from earlier streams do not count.
    auto count = [this] {
        return facts_.overlong_strings.size() + facts_.strings_beyond_32767_bytes.size() +
               facts_.reals_beyond_32_bit_float.size() + facts_.reals_below_32_bit_float_minimum.size() +
               facts_.overlong_names.size();
    };
    const std::uint64_t before = count();
    inspect_content_syntax_limits(ordinary, context, id, facts_);
    return count() != before;
}

bool OperandLimitRecorder::record_operand_limits(const ContentOperations& operations,
                                                 const std::string& context, std::optional<PdfObjectId> id) {
    // The lists collect_operand_limit_findings appends to; as above, only growth during this call
    // is reported.
    auto count = [this] {
        return facts_.out_of_range_integers.size() + facts_.out_of_range_reals.size() +
               facts_.overlong_strings.size() + facts_.strings_beyond_32767_bytes.size();
    };
    const std::uint64_t before = count();
    // Each top-level operand is passed on its own; arrays and dictionaries are walked inside
    // collect_operand_limit_findings.
    for (const ContentOperation& operation : operations) {
        for (const PdfValue& operand : operation.operands) {
            collect_operand_limit_findings(operand, context, operation.op, id, facts_);
        }
    }
    return count() != before;
}

// --- prepared streams ---

std::shared_ptr<PreparedStream> PreparedStreams::prepare_new(const std::string& decoded, const std::string& context,
                                                             std::optional<PdfObjectId> id) {
    auto prepared = std::make_shared<PreparedStream>();
    // An inline image's facts record the same findings in the same stream
    // whatever the image's position (each finding is kept once per
    // context), so a stream of millions of tiny inline images keeps a few.
    InlineImageTokenization tokens = tokenize_inline_images(decoded, InlineImageRepeats::Drop);
    prepared->images = std::move(tokens.images);
    const std::string_view ordinary = tokens.ordinary_content.view();
    prepared->balanced = content_syntax_is_balanced(ordinary);
    // An unbalanced stream is returned with parsed false, before the syntax scan, the split and
    // the parse.
    if (!prepared->balanced) return prepared;
    prepared->syntax_findings = limits_.record_syntax_limits(ordinary, context, id);
    // From here on the rewritten bytes are split and parsed. The inline image data is no longer in
    // them, so image bytes never reach the parser.
    ContentBytes normalized = normalize_digit_suffixed_operators(ordinary);
    auto pieces = split_content_operations(normalized.view(), kContentPieceTokens, kMaxOperationTokens);
    // The split fails when one operation exceeds kMaxOperationTokens. The stream is then returned
    // unparsed, like one the parser rejects.
    if (!pieces) return prepared;
    // The token count is set even for piece-by-piece streams; prepare checks it against the
    // kept-token budget.
    prepared->tokens = pieces->tokens;
    if (pieces->ends.size() > 1) {
        // content must hold the exact bytes the piece ends index. Those bytes are the rewritten
        // copy if d0/d1 were replaced, otherwise the image-free copy if images were cut out,
        // otherwise the caller's decoded string, borrowed.
        if (normalized.is_owned()) prepared->content = std::move(normalized);
        else if (tokens.ordinary_content.is_owned()) prepared->content = std::move(tokens.ordinary_content);
        else prepared->content = ContentBytes::borrowed(decoded);
        prepared->piece_ends = std::move(pieces->ends);
        return prepared;
    }
    // Single piece: the whole stream is parsed at once, and its operations and operators stay in
    // the prepared stream.
    if (!parse(normalized.view(), context, id, prepared->operand_findings, prepared->operations)) return prepared;
    prepared->parsed = true;
    content_ops(prepared->operations, prepared->ops);
    return prepared;
}

bool PreparedStreams::parse(std::string_view bytes, const std::string& context, std::optional<PdfObjectId> id,
                            bool& operand_findings, ContentOperations& operations) {
    // A rejected piece records no operand findings and leaves operand_findings as it was.
    if (!parse_content_operations(bytes, operations)) return false;
    // The flag is only ever set, never cleared, so across the pieces of one stream it tells
    // whether any piece had a finding.
    if (limits_.record_operand_limits(operations, context, id)) operand_findings = true;
    return true;
}

// A later execution of a kept stream: the findings of the scans are made
// again (they name this execution's context).
void PreparedStreams::repeat_findings(const PreparedStream& prepared, const std::string& decoded,
                                      const std::string& context, std::optional<PdfObjectId> id) {
    // Syntax findings are rescanned from the decoded bytes, because the prepared stream keeps none
    // of the image-free bytes once it is parsed whole.
    if (prepared.syntax_findings) {
        InlineImageTokenization tokens = tokenize_inline_images(decoded, InlineImageRepeats::Drop);
        limits_.record_syntax_limits(tokens.ordinary_content.view(), context, id);
    }
    // Kept streams are always single-piece, so prepared.operations holds every operation of the
    // stream.
    if (prepared.operand_findings) limits_.record_operand_limits(prepared.operations, context, id);
}

// The kept stream, or a new one (kept when the stream runs for the second
// time and fits the budget).
std::shared_ptr<const PreparedStream> PreparedStreams::prepare(const std::string& decoded, const std::string& context,
                                                               std::optional<PdfObjectId> id) {
    // Without an id a stream cannot be looked up, so it is prepared afresh on every execution and
    // never kept.
    if (!id) return prepare_new(decoded, context, id);
    if (auto it = kept_.find(*id); it != kept_.end()) {
        repeat_findings(*it->second, decoded, context, id);
        return it->second;
    }
    auto prepared = prepare_new(decoded, context, id);
    // insert reports false when the id is already present. The first execution only records the
    // id, the second may keep the stream, and the third finds it in kept_.
    const bool seen_before = !executed_once_.insert(*id).second;
    // For example, with 4,000,000 bytes kept, a 200,000-byte stream would bring the total to
    // 4,200,000, above 4,194,304. It is returned but not kept, and it is prepared again on every
    // later execution.
    if (seen_before && prepared->piece_ends.empty() && decoded.size() <= kMaxPreparedStreamSize &&
        kept_bytes_ + decoded.size() <= kMaxPreparedBytes && kept_tokens_ + prepared->tokens <= kMaxPreparedTokens) {
        kept_bytes_ += decoded.size();
        kept_tokens_ += prepared->tokens;
        kept_.emplace(*id, prepared);
    }
    return prepared;
}

// --- decoding ---

Result<SharedBytes, PdfError> decode_content_stream_cached(const PdfStreamObject& stream,
                                                           std::optional<PdfObjectId> id, DecodedStreamCache& cache,
                                                           const SafetyLimits& limits, std::uint64_t& running_total) {
    if (id) {
        // A hit returns bytes already added to running_total, so the total is not raised again and
        // the limits are not checked again.
        if (SharedBytes cached = cache.find(*id)) return cached;
    }
    const std::uint64_t limit = limits.max_decoded_stream_size;
    // Called once per cache miss, before any limit is checked.
    cache.note_decode();
    DecodedStream decoded = reader_decode_stream(stream, limit);
    if (decoded.status == DecodeStatus::CapExceeded) {
        return PdfError::with_limit(PdfError::Kind::ContentDecodeLimit, limit);
    }
    std::string bytes;
    if (decoded.status == DecodeStatus::Ok) {
        bytes = std::move(decoded.bytes);
    } else {
        // Any decode failure other than the cap falls back to the stream's raw bytes. If those
        // cannot be read either, the stream goes on as zero bytes and is cached as such.
        auto raw = reader_raw_stream_bytes(stream);
        if (raw) bytes = std::move(raw).value();
    }
    // The raw-bytes fallback skips the decoder's cap, so the size is checked here.
    if (bytes.size() > limit) return PdfError::with_limit(PdfError::Kind::ContentDecodeLimit, limit);
    const std::uint64_t total_limit = limits.max_total_decoded_content_size;
    // Written so that no sum can overflow. With a limit of 100, a running total of 90 and 20 new
    // bytes, 90 > 80 gives the error, and running_total is left unchanged.
    if (bytes.size() > total_limit || running_total > total_limit - bytes.size()) {
        return PdfError::with_limit(PdfError::Kind::TotalContentDecodeLimit, total_limit);
    }
    running_total += bytes.size();
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    if (id) cache.insert(*id, shared);
    return shared;
}

std::optional<PdfError> check_content_streams(const ObjectStore& document, const PdfValue& contents,
                                              DecodedStreamCache& cache, const SafetyLimits& limits,
                                              std::uint64_t& running_total, std::uint64_t depth) {
    // Depth grows by one per array level, so nested Contents arrays stop at the smaller of the two
    // bounds.
    if (depth > std::min(limits.max_reference_depth, kMaxContentNesting)) {
        return PdfError::reference_depth(std::min(limits.max_reference_depth, kMaxContentNesting));
    }
    auto resolved = resolve_optional(document, contents, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    // A null or missing Contents value has nothing to decode and is not an error.
    if (!*resolved) return std::nullopt;
    if (const PdfArray* items = (*resolved)->as_array()) {
        for (const PdfValue& item : *items) {
            // The first failing item stops the walk, and its error is returned.
            if (auto e = check_content_streams(document, item, cache, limits, running_total, depth + 1)) return e;
        }
        return std::nullopt;
    }
    const PdfStreamObject* stream = (*resolved)->as_stream();
    // A value that is neither an array nor a stream is ignored.
    if (!stream) return std::nullopt;
    // The cache key is the reference when Contents is one; a direct stream uses its own id field.
    std::optional<PdfObjectId> id = contents.as_reference();
    if (!id) id = stream->id;
    auto bytes = decode_content_stream_cached(*stream, id, cache, limits, running_total);
    if (!bytes) return std::move(bytes).error();
    return std::nullopt;
}

std::optional<PdfError> check_content_limits(const ObjectStore& document, const std::vector<PageEntry>& pages,
                                             const SafetyLimits& limits, ContentWork* shared) {
    DecodedStreamCache cache;
    // Starting from the shared total lets several validations draw on one decoded-content budget.
    // The total is written back even when a page fails.
    std::uint64_t total = shared ? shared->decoded : 0;
    std::optional<PdfError> result;
    for (const PageEntry& page : pages) {
        const PdfDict* dict = page.resolve(document);
        if (!dict) continue;
        const PdfValue* contents = dict->get("Contents");
        if (!contents) continue;
        // Stops at the first page whose content fails a limit.
        if ((result = check_content_streams(document, *contents, cache, limits, total, 0))) break;
    }
    if (shared) shared->decoded = total;
    return result;
}

std::uint64_t content_work_budget(const SafetyLimits& limits, std::uint64_t decoded, std::uint64_t pages) {
    constexpr std::uint64_t kRunsPerDecodedByte = 64;
    constexpr std::uint64_t kBytesPerPage = 256 << 10;
    // For example, with a limit of 400 MiB the floor is 100 MiB. With 1 MiB decoded the scaled
    // value is 64 MiB, so the floor wins, and 10 pages add 2.5 MiB, for a budget of 102.5 MiB.
    const std::uint64_t floor = limits.max_total_decoded_content_size / 4;
    // Both products saturate at UINT64_MAX instead of wrapping.
    const std::uint64_t scaled =
        decoded > UINT64_MAX / kRunsPerDecodedByte ? UINT64_MAX : decoded * kRunsPerDecodedByte;
    const std::uint64_t per_page = pages > UINT64_MAX / kBytesPerPage ? UINT64_MAX : pages * kBytesPerPage;
    return saturating_add(std::max(floor, scaled), per_page);
}

}  // namespace orlune

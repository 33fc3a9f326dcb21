// The content executor: interprets every content stream of the document once,
// page by page (page content, form XObjects, images with their masks and
// alternates, tiling and shading patterns, shadings, Type 3 glyph procedures
// and annotation appearances), with a light graphics-state model, and records
// the facts other inspectors and the rules read. Nothing is rendered.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/content/content_support.h"
#include "orlune/content/decoded_streams.h"
#include "orlune/content/font_encodings.h"
#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/cos/model.h"
#include "orlune/cos/page_tree.h"

namespace orlune {

// The bytes of forms, tiling patterns, glyph procedures and appearance
// streams one execution may run, counting a stream each time it runs (a form
// drawn twice counts twice, a run skipped as a repeat of known work not at
// all): 64 times the content it decoded, and never less than a quarter of
// max_total_decoded_content_size, plus 256 KiB for each page. Real documents
// run these a few times per page (a logo on every page, the glyphs of the
// text); content that makes the same work run over and over ends with
// ContentExecutionLimit instead of running for hours.
std::uint64_t content_work_budget(const SafetyLimits& limits, std::uint64_t decoded, std::uint64_t pages);

// Executes the content of every page. The cache is shared with later users
// of decoded streams; every stream is decoded at most once per cache. With
// `shared`, the decoded and executed bytes count from (and add to) its
// totals.
Result<ContentExecutionSummary, PdfError> execute_content(const ObjectStore& document,
                                                          const std::vector<PageEntry>& pages,
                                                          DecodedStreamCache& cache,
                                                          const TaggedTextLanguage& tagged_text_language,
                                                          const SafetyLimits& limits, ContentWork* shared = nullptr);

// Decodes, without executing, one page's /Contents (a stream or an array of
// them, arrays recursing with depth + 1) so that the decoding limits apply.
std::optional<PdfError> check_content_streams(const ObjectStore& document, const PdfValue& contents,
                                              DecodedStreamCache& cache, const SafetyLimits& limits,
                                              std::uint64_t& running_total, std::uint64_t depth);

// check_content_streams over the /Contents of every page, with one cache and
// one running total (counting from, and adding to, `shared` when given).
std::optional<PdfError> check_content_limits(const ObjectStore& document, const std::vector<PageEntry>& pages,
                                             const SafetyLimits& limits, ContentWork* shared = nullptr);

// A content stream's decoded bytes, from the cache when it holds the object,
// counted against the per-stream and total limits when decoded. A stream
// whose filters fail is used with its raw bytes.
Result<SharedBytes, PdfError> decode_content_stream_cached(const PdfStreamObject& stream,
                                                           std::optional<PdfObjectId> object_id,
                                                           DecodedStreamCache& cache, const SafetyLimits& limits,
                                                           std::uint64_t& running_total);

// The nearest /Resources up the /Parent chain from a page, resolved, when it
// is a dictionary. A /Parent cycle is a ReferenceCycle error, a chain longer
// than max_reference_depth a ReferenceDepth error.
Result<std::optional<PdfValue>, PdfError> inherited_page_resources(const ObjectStore& document, const PdfDict& page,
                                                                   std::optional<PdfObjectId> page_id,
                                                                   const SafetyLimits& limits);

// The bytes of every string operand, and of every string inside an array
// operand, in operand order.
std::string collect_shown_text_bytes(std::span<const PdfValue> operands);

// The distinct glyph names the shown bytes select in a simple font's
// encoding, in ascending byte order; bytes without a name are skipped.
Result<std::vector<std::string>, PdfError> type3_glyph_names(const ObjectStore& document, const PdfDict& font,
                                                             std::string_view bytes, const SafetyLimits& limits);
// The same with the font's encoding already built.
std::vector<std::string> type3_glyph_names(const SimpleFontEncoding& encoding, std::string_view bytes);

bool is_standard_rendering_intent(std::string_view name);

// /CA or /ca below 1, a soft mask other than /None, or a blend mode other
// than Normal and Compatible.
Result<bool, PdfError> extgstate_has_transparency(const ObjectStore& document, const PdfDict& extgstate,
                                                  const SafetyLimits& limits);

// The deepest nesting of content (forms, patterns, glyph procedures,
// appearance dictionaries, colour-space chains) the executor follows,
// whatever max_reference_depth allows, so that execution never exhausts
// the stack. Deeper content ends with ReferenceDepth.
inline constexpr std::uint64_t kMaxContentNesting = 256;

}  // namespace orlune

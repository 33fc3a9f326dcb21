/*
 * Walks one object's value tree and, for each value past a size or range limit, appends the
 * object's id to the matching list in summary.object_limits, while hex-string flags go straight on
 * the summary. collect_value_findings reads the lexer's RawValue trees as written in the file;
 * collect_reader_value_findings reads the reader's PdfValue trees, judging reals on both their
 * value and their wide form. Both walk with an explicit stack, array elements in order and
 * dictionary values in key order, and push the id once per offending value, so one object can
 * appear many times in a list.
 */
#include "orlune/syntax/object_limits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "orlune/syntax/syntax.h"

namespace orlune {

namespace {

constexpr double kPdf14RealLimit = 32767.0;
constexpr double kFloatMaximum = 3.403e38;
constexpr double kFloatNormalMinimum = 1.175e-38;

// Non-finite values land in both range lists and are kept out of the minimum test, as is zero. For
// example 40000.0 fails only the first test and 1e-40 only the third.
void check_real(double v, PdfObjectId id, ObjectLimitsSummary& s) {
    const bool finite = std::isfinite(v);
    if (!finite || std::fabs(v) > kPdf14RealLimit) s.out_of_range_reals.push_back(id);
    if (!finite || std::fabs(v) > kFloatMaximum) s.reals_beyond_32_bit_float.push_back(id);
    if (finite && v != 0 && std::fabs(v) < kFloatNormalMinimum) s.reals_below_32_bit_float_minimum.push_back(id);
}

void check_string_length(std::size_t length, PdfObjectId id, ObjectLimitsSummary& s) {
    // The two lists nest: 70000 bytes goes into both, 40000 only into strings_beyond_32767_bytes,
    // 32767 into neither.
    if (length > 65535) {
        s.overlong_strings.push_back(id);
        s.strings_beyond_32767_bytes.push_back(id);
    } else if (length >= 32768) {
        s.strings_beyond_32767_bytes.push_back(id);
    }
}

}  // namespace

void collect_value_findings(const RawValue& root, PdfObjectId id, SyntaxSummary& summary) {
    ObjectLimitsSummary& s = summary.object_limits;
    // An explicit stack: the raw parser bounds the depth, but the walk does
    // not rely on it.
    std::vector<const RawValue*> stack{&root};
    // Reused by every dictionary met; its string_views point into the entries of the tree under
    // root, which lives through the whole walk.
    std::vector<std::pair<std::string_view, const RawValue*>> merged;
    while (!stack.empty()) {
        const RawValue& v = *stack.back();
        stack.pop_back();
        switch (v.kind) {
            case RawValue::Kind::Integer:
                // integer is an __int128, so values far beyond 64 bits are still compared exactly.
                if (v.integer < std::numeric_limits<std::int32_t>::min() ||
                    v.integer > std::numeric_limits<std::int32_t>::max())
                    s.out_of_range_integers.push_back(id);
                break;
            case RawValue::Kind::Real:
                check_real(v.real, id, s);
                break;
            case RawValue::Kind::Name:
                // Judged on the decoded bytes, so each #xx escape counts as one byte.
                if (v.bytes.size() >= 128) s.overlong_names.push_back(id);
                break;
            case RawValue::Kind::String:
                // decoded_length is the length after escapes, or half the hex digits rounded up.
                check_string_length(v.decoded_length, id, s);
                if (v.is_hex) {
                    if (v.hex_count % 2 == 1) summary.has_odd_hex_string = true;
                    if (!v.contains_only_hex) summary.has_non_hex_character = true;
                }
                break;
            case RawValue::Kind::Array:
                if (v.items.size() > 8191) s.oversized_arrays.push_back(id);
                // Pushed in reverse so elements are walked in order.
                for (auto it = v.items.rbegin(); it != v.items.rend(); ++it) stack.push_back(&*it);
                break;
            case RawValue::Kind::Dictionary: {
                // A repeated key keeps its last value; entries are walked in key order.
                merged.clear();
                for (const auto& [key, value] : v.entries) merged.emplace_back(key, &value);
                // stable_sort keeps file order among equal keys, so the last of each run of one
                // key is its last occurrence, and the loop below keeps just that one. With /A 1 /B
                // null /A null, values holds A's null and B's null, and non_null is 0.
                std::stable_sort(merged.begin(), merged.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                std::vector<const RawValue*> values;
                for (std::size_t i = 0; i < merged.size(); ++i) {
                    if (i + 1 < merged.size() && merged[i + 1].first == merged[i].first) continue;
                    values.push_back(merged[i].second);
                }
                std::size_t non_null = std::count_if(values.begin(), values.end(),
                                                     [](const RawValue* x) { return x->kind != RawValue::Kind::Null; });
                // Null-valued entries do not count toward the 4095 limit.
                if (non_null > 4095) s.oversized_dictionaries.push_back(id);
                for (auto it = values.rbegin(); it != values.rend(); ++it) stack.push_back(*it);
                break;
            }
            default:
                break;
        }
    }
}

void collect_reader_value_findings(const PdfValue& root, PdfObjectId id, SyntaxSummary& summary) {
    ObjectLimitsSummary& s = summary.object_limits;
    std::vector<const PdfValue*> stack{&root};
    // Unlike the raw walk, every entry is counted and pushed, with no merging of repeated keys.
    auto walk_dict = [&](const PdfDict& dict) {
        std::size_t non_null = 0;
        for (const auto& [key, value] : dict.entries()) {
            if (!value.is_null()) ++non_null;
        }
        if (non_null > 4095) s.oversized_dictionaries.push_back(id);
        std::vector<const PdfDict::Entry*> sorted;
        for (const auto& e : dict.entries()) sorted.push_back(&e);
        std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) stack.push_back(&(*it)->second);
    };
    while (!stack.empty()) {
        const PdfValue& v = *stack.back();
        stack.pop_back();
        switch (v.kind()) {
            case PdfValue::Kind::Integer: {
                // as_integer gives a 64-bit value, checked here against the 32-bit range.
                std::int64_t i = *v.as_integer();
                if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
                    s.out_of_range_integers.push_back(id);
                break;
            }
            case PdfValue::Kind::Real: {
                // The PDF/A-2/3 range lies at the edge of a float's: it is
                // judged on the number read as a 64-bit float.
                const PdfReal& real = *v.as_real();
                // The narrower value decides the 32767 range; an infinity also counts, since its
                // magnitude exceeds the limit.
                const float r = real.value;
                if (std::isnan(r) || std::fabs(r) > kPdf14RealLimit) s.out_of_range_reals.push_back(id);
                if (!std::isfinite(real.wide) || std::fabs(real.wide) > kFloatMaximum)
                    s.reals_beyond_32_bit_float.push_back(id);
                // A NaN or infinity fails the magnitude comparison, so only finite nonzero values
                // below the normal minimum are recorded.
                if (r != 0 && std::fabs(static_cast<double>(r)) < kFloatNormalMinimum)
                    s.reals_below_32_bit_float_minimum.push_back(id);
                break;
            }
            case PdfValue::Kind::Name:
                if (v.as_name()->size() >= 128) s.overlong_names.push_back(id);
                break;
            case PdfValue::Kind::String:
                // The string's stored bytes are measured; the hex-digit flags are not set on this
                // path.
                check_string_length(v.as_string()->bytes.size(), id, s);
                break;
            case PdfValue::Kind::Array: {
                const PdfArray& items = *v.as_array();
                if (items.size() > 8191) s.oversized_arrays.push_back(id);
                for (auto it = items.rbegin(); it != items.rend(); ++it) stack.push_back(&*it);
                break;
            }
            case PdfValue::Kind::Dictionary:
                walk_dict(*v.as_dict());
                break;
            case PdfValue::Kind::Stream:
                // A stream is judged by its dictionary only; its data is not walked.
                walk_dict(v.as_stream()->dict);
                break;
            default:
                break;
        }
    }
}

}  // namespace orlune

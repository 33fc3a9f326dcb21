#include "orlune/syntax/object_limits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "orlune/content/content_support.h"
#include "orlune/rules/failures.h"
#include "orlune/syntax/syntax.h"

namespace orlune {

namespace {

constexpr double kPdfa1RealLimit = 32767.0;
constexpr double kPdfa2RealLimit = 3.403e38;
constexpr double kPdfa2RealMinimum = 1.175e-38;

void check_real(double v, PdfObjectId id, ObjectLimitsSummary& s) {
    const bool finite = std::isfinite(v);
    if (!finite || std::fabs(v) > kPdfa1RealLimit) s.out_of_range_reals.push_back(id);
    if (!finite || std::fabs(v) > kPdfa2RealLimit) s.out_of_range_reals_pdfa_2.push_back(id);
    if (finite && v != 0 && std::fabs(v) < kPdfa2RealMinimum) s.underflow_reals_pdfa_2.push_back(id);
}

void check_string_length(std::size_t length, PdfObjectId id, ObjectLimitsSummary& s) {
    if (length > 65535) {
        s.overlong_strings.push_back(id);
        s.overlong_strings_pdfa_2.push_back(id);
    } else if (length >= 32768) {
        s.overlong_strings_pdfa_2.push_back(id);
    }
}

}  // namespace

void collect_value_findings(const RawValue& root, PdfObjectId id, SyntaxSummary& summary) {
    ObjectLimitsSummary& s = summary.object_limits;
    // An explicit stack: the raw parser bounds the depth, but the walk does
    // not rely on it.
    std::vector<const RawValue*> stack{&root};
    std::vector<std::pair<std::string_view, const RawValue*>> merged;
    while (!stack.empty()) {
        const RawValue& v = *stack.back();
        stack.pop_back();
        switch (v.kind) {
            case RawValue::Kind::Integer:
                if (v.integer < std::numeric_limits<std::int32_t>::min() ||
                    v.integer > std::numeric_limits<std::int32_t>::max())
                    s.out_of_range_integers.push_back(id);
                break;
            case RawValue::Kind::Real:
                check_real(v.real, id, s);
                break;
            case RawValue::Kind::Name:
                if (v.bytes.size() >= 128) s.overlong_names.push_back(id);
                break;
            case RawValue::Kind::String:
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
                std::stable_sort(merged.begin(), merged.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                std::vector<const RawValue*> values;
                for (std::size_t i = 0; i < merged.size(); ++i) {
                    if (i + 1 < merged.size() && merged[i + 1].first == merged[i].first) continue;
                    values.push_back(merged[i].second);
                }
                std::size_t non_null = std::count_if(values.begin(), values.end(),
                                                     [](const RawValue* x) { return x->kind != RawValue::Kind::Null; });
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
                std::int64_t i = *v.as_integer();
                if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
                    s.out_of_range_integers.push_back(id);
                break;
            }
            case PdfValue::Kind::Real: {
                float r = v.as_real()->value;
                if (std::isnan(r) || std::fabs(r) > kPdfa1RealLimit) s.out_of_range_reals.push_back(id);
                if (std::isnan(r)) s.out_of_range_reals_pdfa_2.push_back(id);
                if (r != 0 && std::fabs(static_cast<double>(r)) < kPdfa2RealMinimum)
                    s.underflow_reals_pdfa_2.push_back(id);
                break;
            }
            case PdfValue::Kind::Name:
                if (v.as_name()->size() >= 128) s.overlong_names.push_back(id);
                break;
            case PdfValue::Kind::String:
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
                walk_dict(v.as_stream()->dict);
                break;
            default:
                break;
        }
    }
}

void validate_object_limits(ValidationProfile profile, const ObjectLimitsSummary& limits,
                            const ContentExecutionSummary& content, ValidationFailures& out) {
    const bool pdfa1 = is_pdfa_1(profile);
    constexpr std::string_view kInteger = "PDFA1B-INTEGER-RANGE-001";
    constexpr std::string_view kReal = "PDFA1B-REAL-RANGE-001";
    constexpr std::string_view kString = "PDFA1B-STRING-LENGTH-001";
    constexpr std::string_view kName = "PDFA1B-NAME-LENGTH-001";
    constexpr std::string_view kIntegerMessage = "an integer is outside the inclusive PDF/A-1 range";
    constexpr std::string_view kRealMessage = "a real number is outside the inclusive PDF/A range";
    constexpr std::string_view kStringMessage = "a string exceeds the PDF/A string-length limit";
    constexpr std::string_view kNameMessage = "a name exceeds the 127-byte PDF/A-1 limit";

    report_object_list(limits.out_of_range_integers, kInteger, kIntegerMessage, out);
    report_object_list(pdfa1 ? limits.out_of_range_reals : limits.out_of_range_reals_pdfa_2, kReal, kRealMessage, out);
    report_object_list(pdfa1 ? limits.overlong_strings : limits.overlong_strings_pdfa_2, kString, kStringMessage, out);
    report_object_list(limits.overlong_names, kName, kNameMessage, out);
    if (pdfa1) {
        report_object_list(limits.oversized_arrays, "PDFA1B-ARRAY-LENGTH-001",
                           "an array exceeds the 8,191-entry PDF/A-1 limit", out);
        report_object_list(limits.oversized_dictionaries, "PDFA1B-DICTIONARY-LENGTH-001",
                           "a dictionary exceeds the 4,095-entry PDF/A-1 limit", out);
    }

    // Values met in content streams.
    aggregate_failures_with_location(content.out_of_range_integers, kInteger, std::nullopt, out);
    if (pdfa1) {
        aggregate_failures_with_location(content.out_of_range_reals, kReal, std::nullopt, out);
        aggregate_failures_with_location(content.overlong_strings, kString, std::nullopt, out);
        aggregate_failures_with_location(content.overlong_names, kName, std::nullopt, out);
    } else {
        aggregate_failures_with_location(content.overlong_strings_pdfa_2, kString, std::nullopt, out);
        aggregate_failures_with_location(content.overlong_names, kName, std::nullopt, out);
        const auto& objects = limits.underflow_reals_pdfa_2;
        const auto& values = content.underflow_reals_pdfa_2;
        if (!objects.empty() || !values.empty()) {
            std::optional<PdfObjectId> id;
            if (!objects.empty()) id = objects.front();
            else id = values.front().object_id;
            out.push_with_check_count(
                failure("PDFA1B-REAL-MINIMUM-001",
                        "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum", id,
                        FailureCategory::Conformance),
                objects.size() + values.size());
        }
    }
    if (limits.too_many_indirect_objects) {
        out.push(failure("PDFA1B-INDIRECT-OBJECT-COUNT-001",
                         "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit", std::nullopt,
                         FailureCategory::Conformance));
    }
}

}  // namespace orlune

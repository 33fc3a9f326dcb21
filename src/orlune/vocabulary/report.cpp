/*
 * Turns a ValidationReport into a plain-text summary or, through the JsonValidationReport
 * intermediate, into a JSON document. The JSON path takes two steps: json_report copies the fields
 * the JSON form keeps, and render_json writes them with JsonWriter in a fixed key order.
 */
#include "orlune/vocabulary/report.h"

#include "orlune/base/json.h"
#include "orlune/base/text_format.h"

namespace orlune {

std::string_view category_display(FailureCategory category) {
    // Any category other than Metadata is shown as Conformance.
    return category == FailureCategory::Metadata ? "Metadata" : "Conformance";
}

std::string quoted_text(std::string_view text) { return debug_quoted(text); }

std::string render_failure_text(const ValidationFailure& failure) {
    // A failure renders as, for example, "[PDFA1B-6.1.2] Conformance: message (object 12 0)", the
    // object part appearing only when the failure names an object.
    std::string out = format_text("[{}] {}: {}", failure.rule_id, category_display(failure.category), failure.message);
    if (failure.object_id) {
        out.append(format_text(" (object {} {})", failure.object_id->object_number, failure.object_id->generation));
    }
    return out;
}

std::string render_report_text(const ValidationReport& report) {
    std::string out;
    // The heading depends only on the profile's family: PDF/UA-1 gives "PDF/UA validation", every
    // PDF/A profile gives "PDF/A validation".
    out.append(descriptor(report.profile).family == StandardFamily::PdfUa ? "PDF/UA" : "PDF/A").append(" validation\n");
    out.append("Profile: ").append(display_name(report.profile)).push_back('\n');
    out.append("Result: ")
        .append(report.is_compliant ? "no failures in implemented checks" : "failed")
        .push_back('\n');
    out.append(format_text("Rules: {} passed, {} failed, {} total\n", report.rules.passed, report.rules.failed,
                           report.rules.total));
    out.append(format_text("Checks: {} failed\n", report.checks.failed));
    out.append(format_text("Document: PDF {}, {} page(s), {} object(s)\n", report.document.version,
                           report.document.page_count, report.document.object_count));
    for (const auto& failure : report.failures) out.append(render_failure_text(failure)).push_back('\n');
    return out;
}

JsonValidationReport json_report(const ValidationReport& report) {
    JsonValidationReport json;
    // source holds the path's raw bytes; utf8_lossy makes them text so they can go into a JSON
    // string.
    if (report.source) json.file = utf8_lossy(*report.source);
    json.profile = report.profile;
    json.compliant = report.is_compliant;
    // json_report always fills rules and checks and never sets error, so its output always carries
    // the rules and checks objects and no error object.
    json.rules = report.rules;
    json.checks = report.checks;
    json.failures.reserve(report.failures.size());
    for (const auto& f : report.failures) json.failures.push_back(JsonFailure{f.rule_id, f.message, f.object_id, f.category});
    return json;
}

std::string render_json(const JsonValidationReport& report) {
    JsonWriter w;
    w.begin_object();
    // file, rules, checks and error are left out when absent, while the profile and object_id keys
    // are always written, as null when empty.
    if (report.file) {
        w.key("file");
        w.string(*report.file);
    }
    w.key("profile");
    // The profile is written as its short code, such as "1b" or "ua1".
    if (report.profile) w.string(short_code(*report.profile));
    else w.null();
    w.key("compliant");
    w.boolean(report.compliant);
    if (report.rules) {
        w.key("rules");
        w.begin_object();
        w.key("total");
        w.number(report.rules->total);
        w.key("passed");
        w.number(report.rules->passed);
        w.key("failed");
        w.number(report.rules->failed);
        w.end_object();
    }
    if (report.checks) {
        w.key("checks");
        w.begin_object();
        w.key("failed");
        w.number(report.checks->failed);
        w.end_object();
    }
    w.key("failures");
    w.begin_array();
    for (const auto& f : report.failures) {
        w.begin_object();
        w.key("rule");
        w.string(f.rule);
        w.key("message");
        w.string(f.message);
        w.key("object_id");
        if (f.object_id) {
            w.begin_object();
            w.key("object_number");
            w.number(f.object_id->object_number);
            w.key("generation");
            w.number(f.object_id->generation);
            w.end_object();
        } else {
            w.null();
        }
        w.key("category");
        // The JSON category is lower-case, unlike the text from category_display.
        w.string(f.category == FailureCategory::Metadata ? "metadata" : "conformance");
        w.end_object();
    }
    w.end_array();
    if (report.error) {
        w.key("error");
        w.begin_object();
        w.key("kind");
        // Any error kind other than Parser is written as "operational".
        w.string(report.error->kind == JsonErrorKind::Parser ? "parser" : "operational");
        w.key("rule");
        w.string(report.error->rule);
        w.key("message");
        w.string(report.error->message);
        w.end_object();
    }
    w.end_object();
    return w.take();
}

}  // namespace orlune

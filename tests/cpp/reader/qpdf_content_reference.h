// The reader library's own content-stream parse, kept for tests only: the
// reference that parse_content_operations is compared against. It hands the
// bytes to the library as the data of a stream without filters and turns
// each parsed object into a PdfValue the way the reader converts objects.
#pragma once

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/cos/model.h"

namespace orlune::test {

struct ReferenceOperation {
    std::string op;
    std::vector<PdfValue> operands;
};

inline PdfValue reference_value(QPDFObjectHandle h) {
    switch (h.getTypeCode()) {
        case ::ot_boolean: return PdfValue::boolean(h.getBoolValue());
        case ::ot_integer: return PdfValue::integer(h.getIntValue());
        case ::ot_real: return PdfValue::real(std::strtof(h.getRealValue().c_str(), nullptr));
        case ::ot_name: return PdfValue::name(h.getName().substr(1));
        case ::ot_string: return PdfValue::string(h.getStringValue());
        case ::ot_operator: return PdfValue::name(h.getOperatorValue());
        case ::ot_inlineimage: return PdfValue::string(h.getInlineImageValue());
        case ::ot_array: {
            PdfArray items;
            for (int i = 0; i < h.getArrayNItems(); ++i) items.push_back(reference_value(h.getArrayItem(i)));
            return PdfValue::array(std::move(items));
        }
        case ::ot_dictionary: {
            std::vector<PdfDict::Entry> entries;
            for (auto& [key, value] : h.getDictAsMap()) entries.emplace_back(key.substr(1), reference_value(value));
            return PdfValue::dictionary(PdfDict(std::move(entries)));
        }
        default: return PdfValue::null();
    }
}

// The operations, or nothing when the library rejects the bytes.
inline std::optional<std::vector<ReferenceOperation>> reference_parse(std::string_view bytes) {
    struct Collector : QPDFObjectHandle::ParserCallbacks {
        void handleObject(QPDFObjectHandle h) override {
            if (h.getTypeCode() == ::ot_operator) {
                operations.push_back(ReferenceOperation{h.getOperatorValue(), std::move(operands)});
                operands.clear();
            } else {
                operands.push_back(reference_value(h));
            }
        }
        void handleEOF() override {}
        std::vector<ReferenceOperation> operations;
        std::vector<PdfValue> operands;
    };
    try {
        QPDF pdf;
        pdf.setLogger(QPDFLogger::create());
        pdf.setSuppressWarnings(true);
        pdf.emptyPDF();
        QPDFObjectHandle stream = pdf.newStream();
        auto data = std::make_shared<Buffer>(bytes.size());
        if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), data->getBuffer());
        stream.replaceStreamData(data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        Collector collector;
        QPDFObjectHandle::parseContentStream(stream, &collector);
        return std::move(collector.operations);
    } catch (...) {
        return std::nullopt;
    }
}

inline std::string escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 32 || c >= 127 || c == '\\') {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// A value as text that keeps every distinction a parse can make: integer
// against real (with the float's exact bits), name against string, entry
// order.
inline std::string describe(const PdfValue& v) {
    switch (v.kind()) {
        case PdfValue::Kind::Null: return "null";
        case PdfValue::Kind::Boolean: return *v.as_bool() ? "true" : "false";
        case PdfValue::Kind::Integer: return "i" + std::to_string(*v.as_integer());
        case PdfValue::Kind::Real: {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "r%a", static_cast<double>(v.as_real()->value));
            return buffer;
        }
        case PdfValue::Kind::Name: return "/" + escaped(*v.as_name());
        case PdfValue::Kind::String:
            return std::string(v.as_string()->hexadecimal ? "<" : "(") + escaped(v.as_string()->bytes) + ")";
        case PdfValue::Kind::Array: {
            std::string out = "[";
            for (const PdfValue& item : *v.as_array()) out += describe(item) + " ";
            return out + "]";
        }
        case PdfValue::Kind::Dictionary: {
            std::string out = "<<";
            for (const auto& [key, item] : v.as_dict()->entries()) out += "/" + escaped(key) + " " + describe(item) + " ";
            return out + ">>";
        }
        default: return "?";
    }
}

// Operations (anything with `op` and iterable `operands`) as text, one line each.
template <typename Operations>
std::string describe_operations(const Operations& operations) {
    std::string out;
    for (const auto& operation : operations) {
        for (const PdfValue& operand : operation.operands) out += describe(operand) + " ";
        out += escaped(operation.op) + "\n";
    }
    return out;
}

// The reference parse described, or "rejected".
inline std::string describe_reference_parse(std::string_view bytes) {
    auto operations = reference_parse(bytes);
    return operations ? describe_operations(*operations) : "rejected";
}

}  // namespace orlune::test

/*
 * Writes a quoted JSON string for JsonWriter, escaping byte by byte what JSON forbids raw.
 */
#include "orlune/base/json.h"

namespace orlune {

void JsonWriter::write_string(std::string_view value) {
    static const char* hex = "0123456789abcdef";
    out_.push_back('"');
    for (char ch : value) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out_.append("\\\""); break;
            case '\\': out_.append("\\\\"); break;
            case '\b': out_.append("\\b"); break;
            case '\f': out_.append("\\f"); break;
            case '\n': out_.append("\\n"); break;
            case '\r': out_.append("\\r"); break;
            case '\t': out_.append("\\t"); break;
            default:
                if (c < 0x20) {
                    out_.append("\\u00");
                    out_.push_back(hex[c >> 4]);
                    out_.push_back(hex[c & 0xF]);
                } else {
                    out_.push_back(ch);
                }
        }
    }
    out_.push_back('"');
}

}  // namespace orlune

// A compact JSON writer: no whitespace outside strings, standard escaping,
// non-ASCII text written as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orlune {

class JsonWriter {
public:
    void begin_object() { separate(); out_.push_back('{'); first_ = true; }
    void end_object() { out_.push_back('}'); first_ = false; }
    void begin_array() { separate(); out_.push_back('['); first_ = true; }
    void end_array() { out_.push_back(']'); first_ = false; }
    void key(std::string_view name) {
        separate();
        write_string(name);
        out_.push_back(':');
        first_ = true;  // the value follows without a comma
    }
    void string(std::string_view value) { separate(); write_string(value); }
    void number(std::uint64_t value) { separate(); out_.append(std::to_string(value)); }
    void boolean(bool value) { separate(); out_.append(value ? "true" : "false"); }
    void null() { separate(); out_.append("null"); }

    std::string take() { return std::move(out_); }

private:
    void separate() {
        if (!first_) out_.push_back(',');
        first_ = false;
    }
    void write_string(std::string_view value);

    std::string out_;
    bool first_ = true;
};

}  // namespace orlune

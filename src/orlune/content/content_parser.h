// The parse of decoded content bytes into operations: each operator word
// with the operands written before it.
//
// The parse follows the object syntax of PDF as the reader's object parser
// reads it, with the same recovery from damaged syntax, so that a content
// stream yields the same operations whichever of the two reads it:
//  * whitespace is NUL, TAB, LF, VT, FF, CR and SPACE;
//  * a stray ), >, }, {, ] or >>, an unterminated string, a bad hexadecimal
//    digit or a name holding #00 reads as null; a name's # not followed by
//    two hexadecimal digits is kept as a NUL byte followed by what came after
//    the #;
//  * within an array or dictionary, six such errors without four good tokens
//    between them abandon the whole object, which reads as null; so does a
//    501st level of nesting; the rest of the bytes is read on from there;
//  * an array or dictionary still open at the end of the bytes is dropped,
//    and so are operands not followed by an operator;
//  * a dictionary's entries are ordered by key, a later duplicate wins, a
//    key without a value gets null, and a value where a key should be gets
//    the key QPDFFake1, QPDFFake2, ... (skipping names the dictionary holds);
//  * an ID operator at the top level is followed by an inline image's data
//    up to the EI word (see parse_content_operations), an operand of the
//    following EI operation;
//  * an integer beyond the signed 64-bit range rejects the whole stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/cos/model.h"

namespace orlune {

// One operation: the operator as written and its operands.
struct ContentOperation {
    std::string op;
    std::span<const PdfValue> operands;  // held by the ContentOperations it belongs to
};

// The operations of some content bytes. The operands of all operations are
// held in one array, so an operation costs no allocation of its own; clearing
// keeps the capacity for the next parse. Move-only: the operations point
// into the operand array, which a move keeps in place.
class ContentOperations {
public:
    ContentOperations() = default;
    ContentOperations(ContentOperations&&) noexcept = default;
    ContentOperations& operator=(ContentOperations&&) noexcept = default;
    ContentOperations(const ContentOperations&) = delete;
    ContentOperations& operator=(const ContentOperations&) = delete;

    std::size_t size() const { return operations_.size(); }
    bool empty() const { return operations_.empty(); }
    const ContentOperation& operator[](std::size_t i) const { return operations_[i]; }
    std::vector<ContentOperation>::const_iterator begin() const { return operations_.begin(); }
    std::vector<ContentOperation>::const_iterator end() const { return operations_.end(); }

    void clear() {
        operations_.clear();
        operands_.clear();
        starts_.clear();
    }

private:
    friend class ContentOperationsBuilder;
    std::vector<ContentOperation> operations_;
    std::vector<PdfValue> operands_;
    std::vector<std::size_t> starts_;  // while parsing: where each operation's operands start
};

// Parses `bytes` into `out` (cleared first). False, with `out` empty, when
// the bytes are rejected.
//
// The data of an inline image that follows an ID operator runs from the
// second byte after ID to the first EI word (EI followed by whitespace, a
// delimiter or the end, whatever precedes it) after which the next ten
// tokens look like content: no token that cannot be read, and no word mixing
// letters with other bytes or holding a control byte or a byte of 128 or
// more. When the EI found fails that test, the search goes on after the
// token that failed it; when no EI passes, the last one found ends the data.
// With no EI at all, or EI right at the start of the data, the image runs to
// the end and yields no operand.
bool parse_content_operations(std::string_view bytes, ContentOperations& out);

}  // namespace orlune

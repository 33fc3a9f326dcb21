// File specifications (ISO 32000-1, 7.11.3) as the checks read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "orlune/vocabulary/error.h"
#include "orlune/base/result.h"
#include "orlune/cos/model.h"

namespace orlune {

// A file specification dictionary, or the dictionary of a stream written
// where one is expected. A specification read from a value keeps that
// value's node alive (copies share it); one made from a dictionary borrows
// it.
class FileSpecification {
public:
    explicit FileSpecification(const PdfDict& dict) : dict_(&dict) {}

    // The specification `value` resolves to: absent when it resolves to
    // nothing, or to neither a dictionary nor a stream.
    static Result<std::optional<FileSpecification>, PdfError> read(const ObjectStore& store, const PdfValue& value,
                                                                   std::uint64_t max_depth);

    const PdfDict& dict() const { return *dict_; }
    // Read from a value that resolves to a stream.
    bool is_stream() const { return holder_.as_stream() != nullptr; }

    // /EF is there and not null: the specification embeds files.
    bool embeds_files() const;
    // /F and /UF are both written (a null counts).
    bool writes_f_and_uf() const { return dict_->contains("F") && dict_->contains("UF"); }
    // `key` (/F or /UF) resolves to a string of at least one byte.
    Result<bool, PdfError> has_non_empty_name(const ObjectStore& store, std::string_view key,
                                              std::uint64_t max_depth) const;
    // /F and /UF both do; /UF is not read when /F does not.
    Result<bool, PdfError> has_non_empty_names(const ObjectStore& store, std::uint64_t max_depth) const;

private:
    FileSpecification(PdfValue holder, const PdfDict* dict) : holder_(std::move(holder)), dict_(dict) {}

    PdfValue holder_;  // the resolved value, when read from one
    const PdfDict* dict_;
};

}  // namespace orlune

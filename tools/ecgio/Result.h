#pragma once
// Value-or-error returned by the readers: a failure carries an English message
// naming the file and the problem, for the caller to show or log.
#include <optional>
#include <string>
#include <utility>

namespace ecgio {

template <class T>
struct Result {
    std::optional<T> value;
    std::string error;  // empty on success

    bool ok() const { return value.has_value(); }
    static Result failure(std::string message) { return {std::nullopt, std::move(message)}; }
};

}  // namespace ecgio

/*
 * Turns a KopiaError, and the chain of errors it wraps, into the program's error details. Also
 * pulls the engine's bracketed code from the last stderr line that ends with one.
 */
#include "core/kopia/kopia_error.h"

#include <algorithm>

#include "base/text.h"

namespace zelvora::kopia {

base::Error KopiaError::toError() const {
  nlohmann::json details = nlohmann::json::object();
  if (exitCode) {
    details["exitCode"] = *exitCode;
  }
  if (stdoutText) {
    details["stdout"] = *stdoutText;
  }
  if (stderrText) {
    details["stderr"] = *stderrText;
  }
  // Recursion keeps the whole chain: the inner error's details object gets its code and message
  // added. A wrapped cause wins over causeText.
  if (cause) {
    const auto inner = cause->toError();
    nlohmann::json wrapped = inner.details.is_object() ? inner.details : nlohmann::json::object();
    wrapped["code"] = inner.code;
    wrapped["message"] = inner.message;
    details["cause"] = std::move(wrapped);
  } else if (causeText) {
    details["cause"] = *causeText;
  }
  // With no exit code, streams or cause the details are null, not an empty object.
  return base::Error::local(code, message, details.empty() ? nlohmann::json(nullptr) : std::move(details));
}

std::string engineErrorCode(std::string_view stderrText) {
  std::string last;
  for (std::size_t start = 0; start < stderrText.size();) {
    std::size_t end = stderrText.find('\n', start);
    if (end == std::string_view::npos) end = stderrText.size();
    const std::string_view line = base::trim(stderrText.substr(start, end - start));
    const std::size_t open = line.rfind('[');
    // `open + 2 < size` needs at least one character between the brackets. "ERROR: failed
    // [NOT_FOUND]" gives "NOT_FOUND"; "[]" or "[Lower]" give nothing, and a later matching line
    // replaces an earlier one.
    if (line.ends_with(']') && open != std::string_view::npos && open + 2 < line.size()) {
      const std::string_view code = line.substr(open + 1, line.size() - open - 2);
      if (std::all_of(code.begin(), code.end(), [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }))
        last = code;
    }
    start = end + 1;
  }
  return last;
}

}  // namespace zelvora::kopia

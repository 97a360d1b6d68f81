/*
 * Builds I/O error values and their text: a stored message is shown as it is, otherwise the
 * system's wording followed by the error number.
 */
#include "runner/run/io_result.h"

#include <cerrno>

namespace runner {

IoError IoError::from_errno(int error_number) {
  return IoError{std::error_code(error_number, std::generic_category()), {}};
}

IoError IoError::invalid_data(std::string text) {
  return IoError{std::make_error_code(std::errc::invalid_argument), std::move(text)};
}

std::string IoError::describe() const {
  if (!message.empty()) return message;
  return code.message() + " (os error " + std::to_string(code.value()) + ")";
}

}  // namespace runner

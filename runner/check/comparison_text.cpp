#include "runner/check/comparison_text.h"

namespace runner {

std::string byte_list(std::string_view bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
  }
  text += ']';
  return text;
}

std::string comparison_failure_text(std::string_view op, std::optional<std::string_view> message,
                                    std::string_view left, std::string_view right) {
  std::string text = "assertion `left ";
  text += op;
  text += " right` failed";
  if (message) {
    text += ": ";
    text += *message;
  }
  text += "\n  left: ";
  text += left;
  text += "\n right: ";
  text += right;
  return text;
}

}  // namespace runner

#pragma once

#include <concepts>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "runner/check/comparison_text.h"

namespace runner {

template <class T>
concept Streamable = requires(std::ostream& out, const T& value) {
  { out << value } -> std::convertible_to<std::ostream&>;
};

/// How a compared value appears in a failure: through its operator<< where it has one (bool as
/// true or false, a null pointer as nullptr), else as the byte list of its object representation.
template <class T>
std::string value_text(const T& value) {
  if constexpr (std::is_pointer_v<T>) {
    // Streaming a null character pointer would read through it.
    if (value == nullptr) return "nullptr";
  }
  if constexpr (Streamable<T>) {
    std::ostringstream out;
    out << std::boolalpha << value;
    return std::move(out).str();
  } else {
    return byte_list(std::string_view(reinterpret_cast<const char*>(std::addressof(value)), sizeof(T)));
  }
}

}  // namespace runner

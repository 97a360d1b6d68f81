#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace runner {

template <class T>
concept Streamable = requires(std::ostream& out, const T& value) {
  { out << value } -> std::convertible_to<std::ostream&>;
};

/// Elements of one range that a value's text shows at most; the rest are counted.
inline constexpr std::size_t shown_elements_limit = 32;

namespace detail {

// The pieces of a value's text that need no template; each appends to `out`.
void append_quoted_text(std::string& out, std::string_view text);
void append_quoted_character(std::string& out, char32_t code_point);
void append_quoted_byte_character(std::string& out, char byte);
void append_floating(std::string& out, double value);
void append_floating(std::string& out, float value);
void append_floating(std::string& out, long double value);
void append_address(std::string& out, const volatile void* address);
void append_streamed(std::string& out, std::string_view streamed);
void append_byte_list(std::string& out, std::string_view bytes);
void append_object_size(std::string& out, std::size_t size);
void append_more_elements(std::string& out, std::size_t count);
std::string path_text(const std::filesystem::path& path);

template <class T>
inline constexpr bool is_character_v =
    std::is_same_v<T, char> || std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> ||
    std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_variant : std::false_type {};
template <class... T>
struct is_variant<std::variant<T...>> : std::true_type {};

template <class T>
concept SmartPointer = requires(const T& pointer) {
  typename T::element_type;
  { pointer.get() } -> std::convertible_to<const volatile void*>;
};

template <class T>
concept TupleLike = requires { std::tuple_size<T>::value; };

template <class T>
concept MapLike = std::ranges::range<const T> && requires {
  typename T::key_type;
  typename T::mapped_type;
};

template <class T>
concept ByteRange = std::ranges::contiguous_range<const T> &&
                    std::is_same_v<std::remove_cv_t<std::ranges::range_value_t<const T>>, std::byte>;

template <class T>
concept CharArray = std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>;

template <class T>
concept CharPointer = std::is_pointer_v<T> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>;

/// The value as text when it is one: a string, a string view, a character array (up to its
/// first NUL) or a character pointer that is not null.
template <class T>
std::optional<std::string_view> as_text(const T& value) {
  if constexpr (CharArray<T>) {
    const std::string_view whole(value, std::extent_v<T>);
    return whole.substr(0, whole.find('\0'));
  } else if constexpr (CharPointer<T>) {
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return std::nullopt;
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string_view(value);
  } else {
    return std::nullopt;
  }
}

template <class T>
inline constexpr bool is_text_v = CharArray<T> || CharPointer<T> ||
                                  (!std::is_same_v<T, std::nullptr_t> &&
                                   std::is_convertible_v<const T&, std::string_view>);

template <class T>
void append_value(std::string& out, const T& value);

template <class Range>
void append_elements(std::string& out, const Range& range) {
  std::size_t count = 0;
  out += '{';
  for (const auto& element : range) {
    if (count < shown_elements_limit) {
      out += count == 0 ? " " : ", ";
      if constexpr (MapLike<Range>) {
        append_value(out, element.first);
        out += ": ";
        append_value(out, element.second);
      } else {
        append_value(out, element);
      }
    }
    ++count;
  }
  if (count > shown_elements_limit) append_more_elements(out, count - shown_elements_limit);
  out += count == 0 ? "}" : " }";
}

template <class Tuple>
void append_tuple(std::string& out, const Tuple& tuple) {
  out += '(';
  std::apply(
      [&out](const auto&... element) {
        bool first = true;
        ((out += first ? "" : ", ", first = false, append_value(out, element)), ...);
      },
      tuple);
  out += ')';
}

template <class T>
void append_value(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    out += "nullptr";
  } else if constexpr (std::is_same_v<T, char>) {
    append_quoted_byte_character(out, value);
  } else if constexpr (is_character_v<T>) {
    append_quoted_character(out, static_cast<char32_t>(value));
  } else if constexpr (is_text_v<T>) {
    if (const auto text = as_text(value)) append_quoted_text(out, *text);
    else out += "nullptr";
  } else if constexpr (std::is_pointer_v<T> || std::is_member_pointer_v<T>) {
    if constexpr (std::is_member_pointer_v<T>) {
      out += value == nullptr ? "nullptr" : "<member pointer>";
    } else if constexpr (std::is_function_v<std::remove_pointer_t<T>>) {
      append_address(out, reinterpret_cast<const volatile void*>(value));
    } else {
      append_address(out, value);
    }
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    append_quoted_text(out, path_text(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    append_floating(out, value);
  } else if constexpr (std::is_integral_v<T>) {
    char digits[48];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(digits, written.ptr);
  } else if constexpr (std::is_same_v<T, std::byte>) {
    append_byte_list(out, std::string_view(reinterpret_cast<const char*>(&value), 1));
  } else if constexpr (ByteRange<T>) {
    append_byte_list(out, std::string_view(reinterpret_cast<const char*>(std::ranges::data(value)),
                                           std::ranges::size(value)));
  } else if constexpr (SmartPointer<T>) {
    append_address(out, value.get());
  } else if constexpr (std::is_same_v<T, std::nullopt_t>) {
    out += "none";
  } else if constexpr (is_optional<T>::value) {
    // Apart from a plain value: an engaged optional<int> must not read as the int it holds.
    if (value) {
      out += "some(";
      append_value(out, *value);
      out += ')';
    } else {
      out += "none";
    }
  } else if constexpr (Streamable<T>) {
    std::ostringstream streamed;
    streamed << std::boolalpha << value;
    append_streamed(out, std::move(streamed).str());
  } else if constexpr (is_variant<T>::value) {
    if (value.valueless_by_exception()) out += "valueless";
    else std::visit([&out](const auto& held) { append_value(out, held); }, value);
  } else if constexpr (std::ranges::range<const T>) {
    append_elements(out, value);
  } else if constexpr (TupleLike<T>) {
    append_tuple(out, value);
  } else if constexpr (std::is_enum_v<T>) {
    append_value(out, +static_cast<std::underlying_type_t<T>>(value));  // a number, also for a char
  } else {
    append_object_size(out, sizeof(T));
  }
}

}  // namespace detail

/// How a checked value appears in a failure, quoted and escaped so that nothing in it can drive
/// the terminal: texts in double quotes and characters in single quotes, escaped as a golden
/// diff escapes a tool's text; bool as true or false; floating point as the shortest text that
/// reads back to the same value; pointers as their address or nullptr; std::optional as none
/// or some(<value>); pairs and tuples as "(a, b)"; a variant as the value it holds; ranges as
/// "{ 1, 2, 3 }" and maps as "{ "a": 1 }" (at most shown_elements_limit elements, then how many
/// more); std::byte and byte ranges as byte lists "[104, 105]"; a type with an operator<< through
/// it (escaped); an enum without one as its number; anything else as "<N-byte object>".
template <class T>
std::string value_text(const T& value) {
  std::string out;
  detail::append_value(out, value);
  return out;
}

}  // namespace runner

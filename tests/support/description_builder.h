#pragma once

// Builds compiled terminal descriptions byte by byte for tests and seed corpora, so that every
// header field can be set to a value a real compiler would never write.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runner/terminal/capability_names.h"

namespace runner::test_support {

inline void append_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

inline void append_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift & 0xFF));
}

/// Overwrites the little-endian 16-bit value at `offset`.
inline void put_u16(std::string& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

/// Header field offsets in a compiled description.
namespace field {
inline constexpr std::size_t magic = 0;
inline constexpr std::size_t names_size = 2;
inline constexpr std::size_t boolean_count = 4;
inline constexpr std::size_t number_count = 6;
inline constexpr std::size_t offset_count = 8;
inline constexpr std::size_t table_size = 10;
}  // namespace field

inline constexpr std::uint16_t magic_16bit = 0432;
inline constexpr std::uint16_t magic_32bit = 01036;

template <std::size_t N>
std::size_t position_of(const std::array<CapabilityName, N>& table, std::string_view short_name) {
  for (std::size_t i = 0; i < N; ++i)
    if (table[i].short_name == short_name) return i;
  throw std::invalid_argument("no capability " + std::string(short_name));
}

/// A compiled description with the counts it needs and no more, as a compiler writes it.
struct DescriptionBuilder {
  std::uint16_t magic = magic_16bit;
  std::string names = "fixture|a terminal made by a test";
  std::vector<std::uint8_t> booleans;                 ///< raw byte per position
  std::vector<std::optional<std::uint32_t>> numbers;  ///< nullopt: absent (all bits set)
  std::vector<std::optional<std::string>> strings;    ///< nullopt: absent (offset 0xFFFF)
  std::string extended;                               ///< bytes after the string table

  DescriptionBuilder& boolean(std::string_view short_name) {
    const auto i = position_of(boolean_capabilities, short_name);
    if (booleans.size() <= i) booleans.resize(i + 1, 0);
    booleans[i] = 1;
    return *this;
  }
  DescriptionBuilder& number(std::string_view short_name, std::uint32_t value) {
    const auto i = position_of(number_capabilities, short_name);
    if (numbers.size() <= i) numbers.resize(i + 1);
    numbers[i] = value;
    return *this;
  }
  DescriptionBuilder& string(std::string_view short_name, std::string value) {
    const auto i = position_of(string_capabilities, short_name);
    if (strings.size() <= i) strings.resize(i + 1);
    strings[i] = std::move(value);
    return *this;
  }

  std::string bytes() const {
    std::string table;
    std::vector<std::uint16_t> offsets;
    for (const auto& value : strings) {
      if (!value) {
        offsets.push_back(0xFFFF);
        continue;
      }
      offsets.push_back(static_cast<std::uint16_t>(table.size()));
      table += *value;
      table.push_back('\0');
    }
    std::string out;
    append_u16(out, magic);
    append_u16(out, static_cast<std::uint16_t>(names.size() + 1));
    append_u16(out, static_cast<std::uint16_t>(booleans.size()));
    append_u16(out, static_cast<std::uint16_t>(numbers.size()));
    append_u16(out, static_cast<std::uint16_t>(offsets.size()));
    append_u16(out, static_cast<std::uint16_t>(table.size()));
    out += names;
    out.push_back('\0');
    for (const auto b : booleans) out.push_back(static_cast<char>(b));
    if ((names.size() + 1 + booleans.size()) % 2 != 0) out.push_back('\0');
    for (const auto& n : numbers) {
      if (magic == magic_32bit)
        append_u32(out, n.value_or(0xFFFFFFFF));
      else
        append_u16(out, static_cast<std::uint16_t>(n.value_or(0xFFFF)));
    }
    for (const auto offset : offsets) append_u16(out, offset);
    out += table;
    out += extended;
    return out;
  }

  /// Where the numbers section starts in `bytes()`.
  std::size_t numbers_offset() const {
    const std::size_t end_of_booleans = 12 + names.size() + 1 + booleans.size();
    return end_of_booleans + end_of_booleans % 2;
  }
  /// Where the string offsets start in `bytes()`.
  std::size_t offsets_offset() const {
    return numbers_offset() + numbers.size() * (magic == magic_32bit ? 4 : 2);
  }
};

}  // namespace runner::test_support

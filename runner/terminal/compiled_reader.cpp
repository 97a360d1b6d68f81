/*
 * Decodes one compiled terminfo entry from a byte stream into a TerminalDescription. The sections
 * carry no markers, so they must be consumed strictly in file order: magic, five header fields,
 * names, booleans, a possible padding byte, numbers, string offsets, string table. Reader does the
 * fetching and remembers the text of its last shortfall, which the parser returns as soon as a
 * read comes back empty. A value's position in its section is the index into the matching
 * capability table, and that entry's key() becomes the map key.
 */
#include "runner/terminal/compiled_reader.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "platform/utf8.h"
#include "runner/terminal/capability_names.h"

namespace runner {
namespace {

// Written in octal, as the rejection message prints them; 0432 is 0x011A, so such a file begins
// with the bytes 1A 01.
constexpr std::uint16_t magic_16bit_numbers = 0432;
constexpr std::uint16_t magic_32bit_numbers = 01036;
// Header sizes never exceed 32767, so neither marker can collide with an offset inside the string
// table.
constexpr std::uint16_t absent_offset = 0xFFFF;
constexpr std::uint16_t cancelled_offset = 0xFFFE;

ErrorText reject(std::string text) { return ErrorText{std::move(text)}; }

// Reads through an istream and turns every shortfall into the error text the caller returns.
class Reader {
 public:
  explicit Reader(std::istream& in) : in_(in) {}

  /// Exactly `count` bytes into `out`, or false with `failure()` set.
  bool read_exact(char* out, std::size_t count) {
    in_.read(out, static_cast<std::streamsize>(count));
    if (static_cast<std::size_t>(in_.gcount()) == count) return true;
    // A stream that merely ends sets eofbit and failbit; badbit is what tells an I/O failure
    // apart.
    failure_ = in_.bad() ? "read error" : "unexpected end of file";
    return false;
  }

  /// Up to `count` bytes; fewer only when the stream ends.
  std::optional<std::string> read_up_to(std::size_t count) {
    std::string bytes(count, '\0');
    in_.read(bytes.data(), static_cast<std::streamsize>(count));
    if (in_.bad()) {
      failure_ = "read error";
      return std::nullopt;
    }
    // A short result is not a failure here, so callers must detect it: the names section through
    // its missing terminator, the string table by comparing sizes.
    bytes.resize(static_cast<std::size_t>(in_.gcount()));
    return bytes;
  }

  std::optional<std::uint8_t> read_byte() {
    char byte = 0;
    if (read_exact(&byte, 1)) return static_cast<std::uint8_t>(byte);
    // A missing single byte gets its own wording; "read error" passes through unchanged.
    if (failure_ == "unexpected end of file") failure_ = "end of file";
    return std::nullopt;
  }

  std::optional<std::uint16_t> read_u16() {
    std::array<char, 2> b{};
    if (!read_exact(b.data(), b.size())) return std::nullopt;
    // Each char goes through uint8_t first, since a negative char would sign-extend and set the
    // high bits. Bytes 1A 01 give 0x1A | 0x01 << 8 = 0x011A.
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[0]) | static_cast<std::uint8_t>(b[1]) << 8);
  }

  std::optional<std::uint32_t> read_u32() {
    std::array<char, 4> b{};
    if (!read_exact(b.data(), b.size())) return std::nullopt;
    std::uint32_t value = 0;
    // Little-endian: starting from the last byte leaves b[0] in the low eight bits.
    for (int i = 3; i >= 0; --i)
      value = value << 8 | static_cast<std::uint8_t>(b[static_cast<std::size_t>(i)]);
    return value;
  }

  // Meaningful only straight after a failed read, because a successful one does not clear the
  // text.
  ErrorText failure() const { return reject(failure_); }

 private:
  std::istream& in_;
  std::string failure_;
};

std::string octal(unsigned value) {
  std::array<char, 16> digits{};
  // A 32-bit value needs at most 11 octal digits, so the buffer cannot run out and the error code
  // is not checked.
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, 8).ptr;
  return std::string(digits.data(), end);
}

// Empty pieces are kept: "a||b" gives "a", "" and "b", and empty text gives one empty name.
std::vector<std::string> split_names(std::string_view text) {
  std::vector<std::string> names;
  for (;;) {
    const auto bar = text.find('|');
    names.emplace_back(text.substr(0, bar));
    if (bar == std::string_view::npos) return names;
    text.remove_prefix(bar + 1);
  }
}

}  // namespace

TextResult<TerminalDescription> read_compiled_description(std::istream& in) {
  Reader reader(in);

  const auto magic = reader.read_u16();
  if (!magic) return reader.failure();
  if (*magic != magic_16bit_numbers && *magic != magic_32bit_numbers)
    return reject("invalid magic number, found " + octal(*magic));
  const bool wide_numbers = *magic == magic_32bit_numbers;

  // names size, boolean count, number count, string-offset count, string-table size
  std::array<std::size_t, 5> header{};
  for (auto& field : header) {
    const auto raw = reader.read_u16();
    if (!raw) return reader.failure();
    // Read as signed so that 0xFFFF becomes -1, which counts as an empty section. This also caps
    // each size at 32767, which bounds the buffers allocated below.
    const auto value = static_cast<std::int16_t>(*raw);
    if (value == -1)
      field = 0;
    else if (value < 0)
      return reject("incompatible file: length fields must be  >= -1");
    else
      field = static_cast<std::size_t>(value);
  }
  const auto [names_size, boolean_count, number_count, offset_count, table_size] = header;
  // Zero would make names_size - 1 wrap around below.
  if (names_size == 0) return reject("incompatible file: names field must be at least 1 byte wide");
  // These three limits keep the later indexing inside the capability tables and the offsets array.
  if (boolean_count > boolean_capability_count)
    return reject("incompatible file: more booleans than expected");
  if (number_count > number_capability_count) return reject("incompatible file: more numbers than expected");
  if (offset_count > string_capability_count)
    return reject("incompatible file: more string offsets than expected");

  TerminalDescription description;

  // The declared size includes the closing NUL, which is read and checked separately.
  const auto names_text = reader.read_up_to(names_size - 1);
  if (!names_text) return reader.failure();
  if (!platform::is_valid_utf8(*names_text)) return reject("input not utf-8");
  description.names = split_names(*names_text);
  const auto terminator = reader.read_byte();
  if (!terminator) return reader.failure();
  if (*terminator != 0) return reject("incompatible file: missing null terminator for names section");

  for (std::size_t i = 0; i < boolean_count; ++i) {
    const auto value = reader.read_byte();
    if (!value) return reader.failure();
    // Any byte other than 1 leaves the capability out of the map instead of storing false.
    if (*value == 1) description.booleans.emplace(boolean_capabilities[i].key(), true);
  }
  // Numbers start on an even offset; the header is 12 bytes, so only these two fields decide.
  if ((names_size + boolean_count) % 2 != 0 && !reader.read_byte()) return reader.failure();

  for (std::size_t i = 0; i < number_count; ++i) {
    std::optional<std::uint32_t> value;
    if (wide_numbers) {
      value = reader.read_u32();
      if (!value) return reader.failure();
      // All bits set marks an absent number; the 16-bit form below uses 0xFFFF likewise.
      if (*value == 0xFFFFFFFF) continue;
    } else {
      const auto narrow = reader.read_u16();
      if (!narrow) return reader.failure();
      if (*narrow == 0xFFFF) continue;
      value = *narrow;
    }
    description.numbers.emplace(number_capabilities[i].key(), *value);
  }

  if (offset_count == 0) return description;
  // Offsets are buffered because the table they point into comes after all of them.
  std::array<std::uint16_t, string_capability_count> offsets{};
  for (std::size_t i = 0; i < offset_count; ++i) {
    const auto offset = reader.read_u16();
    if (!offset) return reader.failure();
    offsets[i] = *offset;
  }
  const auto table = reader.read_up_to(table_size);
  if (!table) return reader.failure();
  if (table->size() < table_size) return reject("invalid file: string table shorter than its declared size");
  const std::string_view table_view(*table);
  for (std::size_t i = 0; i < offset_count; ++i) {
    const std::uint16_t offset = offsets[i];
    if (offset == absent_offset) continue;
    const auto key = string_capabilities[i].key();
    // A cancelled string is stored as an empty entry, while an absent one gets no entry.
    if (offset == cancelled_offset) {
      description.strings.insert_or_assign(std::string(key), std::string());
      continue;
    }
    // An offset equal to table_size passes here, but the search for a NUL then finds nothing and
    // rejects it.
    if (offset > table_size) return reject("invalid file: string offset beyond the string table");
    const auto nul = table_view.find('\0', offset);
    if (nul == std::string_view::npos) return reject("invalid file: missing NUL in string_table");
    // Copied out because the table dies with this call. In "ab\0cd\0", offset 3 finds the NUL at 5
    // and yields "cd".
    description.strings.insert_or_assign(std::string(key),
                                         std::string(table_view.substr(offset, nul - offset)));
  }
  return description;
}

TextResult<TerminalDescription> read_compiled_description(std::string_view bytes) {
  std::istringstream in{std::string(bytes)};
  return read_compiled_description(in);
}

}  // namespace runner

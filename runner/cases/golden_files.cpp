/*
 * Reads the golden files that hold a case's expected exit code and standard output, and turns
 * problems with them into failure texts. Paths are built from a directory and a case name, and the
 * contents come in through read_golden_file, which reports errors as values. The read_golden
 * functions raise those errors at the caller's source location, while exitcode_file_holds answers
 * some of them with false. Exit codes then pass through a UTF-8 check, trim_white_space and
 * parse_int32, in that order, because trimming decodes code points without validating them.
 * Standard output is returned as raw bytes.
 */
#include "runner/cases/golden_files.h"

#include <limits>

#include "platform/files.h"
#include "platform/utf8.h"
#include "runner/run/failure.h"
#include "runner/cases/paths.h"
#include "runner/cases/sandbox_home.h"

namespace runner::cases {
namespace {

// Works on whole code points, independent of the locale. The range from U+2000 stops at U+200A, so
// the zero width space U+200B is not trimmed.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Bytes of the form 10xxxxxx, which never start a UTF-8 sequence.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point of the valid UTF-8 sequence of `length` bytes at `at`.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  if (length == 1) return byte(0);
  // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four. For C2 A0 that gives 2, and the loop makes it (2 << 6) | 0x20 = 0xA0, the
  // no-break space.
  char32_t c = byte(0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3F);
  return c;
}

// Expects the first byte of a valid sequence; a continuation byte such as 0x85 would be taken for
// a two-byte lead.
std::size_t sequence_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// An empty reason stands for success. The UTF-8 check runs only after a successful read and only
// if asked for, so output files may hold arbitrary bytes.
std::string read_golden_text(const std::string& path, bool as_utf8, runner::SourceLocation where) {
  std::string bytes;
  std::string reason;
  if (auto error = read_golden_file(path, bytes))
    reason = std::move(error->reason);
  else if (as_utf8 && !platform::is_valid_utf8(bytes))
    reason = "stream did not contain valid UTF-8";
  if (!reason.empty()) runner::fail("Failed to read " + display_path(path) + ": " + reason, where);
  return bytes;
}

std::string size_limit_text(std::size_t limit) {
  // Only exact multiples are shortened: 1 << 30 gives "1 GiB", while 1536 stays "1536 bytes".
  if (limit % (std::size_t{1} << 30) == 0) return std::to_string(limit >> 30) + " GiB";
  return std::to_string(limit) + " bytes";
}

}  // namespace

std::string golden_read_reason(const platform::SystemError& error) {
  // The platform's invalid-input error for a file that is there: a FIFO, a device, a socket.
  if (error.kind() == "InvalidInput")
    return "not a regular file (a FIFO, a device or a socket is never read as a golden file)";
  return error.display();
}

bool names_nothing(const platform::SystemError& error) {
  return error.kind() == "NotFound" || error.kind() == "NotADirectory";
}

std::optional<GoldenReadError> read_golden_file(const std::string& path, std::string& out,
                                                std::size_t limit) {
  const auto read = platform::read_regular_file_within(path, out, limit);
  if (const auto* error = std::get_if<platform::SystemError>(&read))
    return GoldenReadError{golden_read_reason(*error), names_nothing(*error)};
  // The read yields either a system error or a flag, and a false flag means that the file is over
  // the limit. Such a file exists, so missing keeps its default of false.
  if (!std::get<bool>(read))
    return GoldenReadError{"larger than " + size_limit_text(limit) + ", the limit for a golden file"};
  return std::nullopt;
}

std::string describe(IntParseError error) {
  switch (error) {
    case IntParseError::empty: return "integer parse error (kind: empty)";
    case IntParseError::invalid_digit: return "integer parse error (kind: invalid digit)";
    case IntParseError::positive_overflow: return "integer parse error (kind: positive overflow)";
    case IntParseError::negative_overflow: return "integer parse error (kind: negative overflow)";
  }
  return "integer parse error";
}

// Returns a view into the caller's text, so that text must outlive the result. Text of nothing but
// white space gives an empty view, which parse_int32 reports as empty.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(text[begin]));
    if (begin + length > text.size() || !is_white_space(decode_at(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Walks back from the last byte to the lead byte of its sequence, since a code point can be
    // decoded only from its start. The bound at begin keeps the walk out of what was already
    // trimmed.
    std::size_t start = end - 1;
    while (start > begin && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    if (!is_white_space(decode_at(text, start, end - start))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::variant<std::int32_t, IntParseError> parse_int32(std::string_view text) {
  if (text.empty()) return IntParseError::empty;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
    // A sign alone is an invalid digit, not an empty text.
    if (text.empty()) return IntParseError::invalid_digit;
  }
  // Digits are taken from the left; the first problem met decides the error.
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return IntParseError::invalid_digit;
    // Negative numbers are built downwards, so -2147483648 is reached without passing through
    // 2147483648, which would count as an overflow. The range checks after each digit keep the
    // next multiplication far inside 64 bits. They also mean that "99999999999x" reports positive
    // overflow, as the x is never reached.
    value = value * 10 + (negative ? -(c - '0') : (c - '0'));
    if (value > std::numeric_limits<std::int32_t>::max()) return IntParseError::positive_overflow;
    if (value < std::numeric_limits<std::int32_t>::min()) return IntParseError::negative_overflow;
  }
  return static_cast<std::int32_t>(value);
}

std::string exitcode_path(const std::string& dir, std::string_view case_name) {
  return join_path(dir, std::string(case_name) + ".exitcode");
}

std::string stdout_path(const std::string& dir, std::string_view case_name) {
  return join_path(dir, std::string(case_name) + ".stdout");
}

// Compares the number and not the bytes, so a file with "+3" and a line feed holds 3.
bool exitcode_file_holds(const std::string& path, std::int32_t code, runner::SourceLocation where) {
  std::string text;
  if (auto error = read_golden_file(path, text)) {
    // Only a missing file counts as not holding the code; other read errors are raised, so they
    // cannot pass for a mere difference.
    if (error->missing) return false;
    runner::fail("Failed to read " + display_path(path) + ": " + error->reason, where);
  }
  if (!platform::is_valid_utf8(text)) return false;
  const auto parsed = parse_int32(trim_white_space(text));
  return std::holds_alternative<std::int32_t>(parsed) && std::get<std::int32_t>(parsed) == code;
}

std::int32_t read_golden_exitcode_in(const std::string& dir, std::string_view case_name,
                                     runner::SourceLocation where) {
  const std::string path = exitcode_path(dir, case_name);
  // Asks for the UTF-8 check because trim_white_space below requires valid text.
  const std::string text = read_golden_text(path, true, where);
  const auto parsed = parse_int32(trim_white_space(text));
  if (const auto* error = std::get_if<IntParseError>(&parsed))
    runner::fail(std::string(unexpected_error_text) + ": " + describe(*error), where);
  return std::get<std::int32_t>(parsed);
}

std::int32_t read_golden_exitcode(std::string_view case_name, runner::SourceLocation where) {
  return read_golden_exitcode_in(golden_dir(), case_name, where);
}

std::string read_golden_stdout_in(const std::string& dir, std::string_view case_name,
                                  runner::SourceLocation where) {
  // Nothing is trimmed or decoded here, so a closing line feed remains part of the expectation.
  return read_golden_text(stdout_path(dir, case_name), false, where);
}

std::string read_golden_stdout(std::string_view case_name, runner::SourceLocation where) {
  return read_golden_stdout_in(golden_dir(), case_name, where);
}

}  // namespace runner::cases

/*
 * Expands terminal capability strings with a state machine that takes one byte per step and works
 * on a stack of 32-bit integers. Plain bytes are copied to the output; a percent sign starts a
 * directive that pushes a value, combines values, or pops one and prints it through format_number.
 * Conditionals need no parse tree: a branch not taken is skipped by two seek states that count
 * nesting. An error returns at once, but variables set before it keep their new values, because
 * they belong to the caller.
 */
#include "runner/terminal/capability_expansion.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

namespace runner {
namespace {

ErrorText error(std::string text) { return ErrorText{std::move(text)}; }

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }
std::uint32_t digit_value(char byte) { return static_cast<std::uint32_t>(byte - '0'); }

// Two's-complement wrapping without signed overflow.
std::int32_t wrap(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }
std::uint32_t bits_of(std::int32_t value) { return static_cast<std::uint32_t>(value); }

std::string digits(std::uint32_t value, int base, bool upper = false) {
  // Sixteen characters are enough for the bases used here: the longest case, octal, needs 11
  // digits for a 32-bit value.
  std::array<char, 16> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value, base).ptr;
  std::string result(text.data(), end);
  // std::to_chars writes lower-case letters, so upper-case hex is made afterwards.
  if (upper)
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
  return result;
}

// The byte read as the code point of the same value, in UTF-8, so that error texts stay text.
std::string as_character(char byte) {
  const auto value = static_cast<std::uint8_t>(byte);
  if (value < 0x80) return std::string(1, byte);
  // Two-byte UTF-8: 0xE9 becomes 0xC3 0xA9, the top two bits going into the first byte and the low
  // six into the second.
  return {static_cast<char>(0xC0 | value >> 6), static_cast<char>(0x80 | (value & 0x3F))};
}

// `first` before `rest`, spelled out because g++ 12 at -O3 misreads `"-" + std::string` as an
// overlapping copy (-Wrestrict).
std::string prefixed(char first, const std::string& rest) {
  std::string text(1, first);
  text += rest;
  return text;
}

// The minimum is not a limit: "42" with minimum 5 becomes "00042", while a longer text passes
// unchanged.
std::string zero_padded(std::string text, std::size_t minimum) {
  if (text.size() < minimum) text.insert(0, minimum - text.size(), '0');
  return text;
}

// What the next byte means. States that span several bytes keep their progress in locals of
// expand_capability.
enum class ExpansionState {
  plain,
  percent,
  parameter,
  set_variable,
  get_variable,
  character,
  character_close,
  integer,
  format,
  seek,          // skipping a branch, looking for "%"
  seek_percent,  // skipping a branch, just after "%"
};

// Phases move forward only, so a flag that follows a width digit is refused.
enum class FormatPhase { flags, width, precision };

class Stack {
 public:
  void push(std::int32_t value) { values_.push_back(value); }
  // Leaves value untouched when the stack is empty; %P relies on this when it pops straight into a
  // variable.
  bool pop(std::int32_t& value) {
    if (values_.empty()) return false;
    value = values_.back();
    values_.pop_back();
    return true;
  }
  bool empty() const { return values_.empty(); }

 private:
  std::vector<std::int32_t> values_;
};

// Serves both a bare directive such as %d and the letter that ends a longer format such as %:-5d.
std::optional<Conversion> conversion_of(char byte) {
  switch (byte) {
    case 'd': return Conversion::decimal;
    case 'o': return Conversion::octal;
    case 'x': return Conversion::hex;
    case 'X': return Conversion::upper_hex;
    case 's': return Conversion::string;
    default: return std::nullopt;
  }
}

// The two-operand operators: pops y then x and pushes x op y; nullopt for any other byte.
std::optional<TextResult<std::int32_t>> binary_operation(char op, std::int32_t x, std::int32_t y) {
  const auto truth = [](bool b) -> TextResult<std::int32_t> { return b ? 1 : 0; };
  switch (op) {
    case '+': return TextResult<std::int32_t>(wrap(bits_of(x) + bits_of(y)));
    case '-': return TextResult<std::int32_t>(wrap(bits_of(x) - bits_of(y)));
    case '*': return TextResult<std::int32_t>(wrap(bits_of(x) * bits_of(y)));
    case '/':
    case 'm':
      if (y == 0) return TextResult<std::int32_t>(error("division by zero"));
      // The quotient 2147483648 does not fit, and in C++ the remainder is undefined for this pair
      // as well.
      if (x == std::numeric_limits<std::int32_t>::min() && y == -1)
        return TextResult<std::int32_t>(error("division overflow"));
      // C++ division truncates toward zero: -7 and 2 give -3, with remainder -1.
      return TextResult<std::int32_t>(op == '/' ? x / y : x % y);
    case '&': return TextResult<std::int32_t>(x & y);
    case '^': return TextResult<std::int32_t>(x ^ y);
    case '|': return TextResult<std::int32_t>(x | y);
    case '=': return truth(x == y);
    case '<': return truth(x < y);
    case '>': return truth(x > y);
    // Both logical operators count a value as true when it is above zero, so -1 is false here.
    case 'A': return truth(x > 0 && y > 0);
    case 'O': return truth(x > 0 || y > 0);
    default: return std::nullopt;
  }
}

}  // namespace

// Builds the number with its sign or prefix first, padded with zeros to the precision, and then
// pads the whole with spaces to the width. Values are plain integers, so %s has nothing it could
// print and is refused.
TextResult<std::string> format_number(std::int32_t value, Conversion conversion, const FormatFlags& flags) {
  if (conversion == Conversion::string) return error("non-number on stack with %s");
  if (flags.precision > max_format_padding) return error("format precision too large");
  if (flags.width > max_format_padding) return error("format width too large");
  const std::size_t precision = flags.precision;
  std::string text;
  switch (conversion) {
    case Conversion::decimal: {
      // Negating in unsigned arithmetic also handles the smallest value, whose magnitude
      // 2147483648 has no signed form.
      const std::uint32_t magnitude = value < 0 ? 0u - bits_of(value) : bits_of(value);
      // With the sign flag the sign counts toward the precision: 42 at precision 5 gives "+0042".
      // Without it a minus comes on top, so -42 gives "-00042". The test for zero keeps precision
      // - 1 from wrapping to a huge count.
      if (flags.sign) {
        text = prefixed(value < 0 ? '-' : '+',
                        zero_padded(digits(magnitude, 10), precision > 0 ? precision - 1 : 0));
      } else if (value < 0) {
        text = prefixed('-', zero_padded(digits(magnitude, 10), precision));
      } else if (flags.space) {
        text = prefixed(' ', zero_padded(digits(magnitude, 10), precision));
      } else {
        text = zero_padded(digits(magnitude, 10), precision);
      }
      break;
    }
    case Conversion::octal:
      // The leading 0 counts as one digit of the precision: 8 at precision 4 is "10", padded to
      // "010", then "0010".
      if (flags.alternate)
        text = prefixed('0', zero_padded(digits(bits_of(value), 8), precision > 0 ? precision - 1 : 0));
      else
        text = zero_padded(digits(bits_of(value), 8), precision);
      break;
    case Conversion::hex:
    case Conversion::upper_hex: {
      const bool upper = conversion == Conversion::upper_hex;
      // Negative values print as their two's-complement bits, so -1 gives ffffffff.
      text = zero_padded(digits(bits_of(value), 16, upper), precision);
      // Unlike the octal prefix, this one is not counted in the precision: 255 at precision 4
      // gives "0x00ff". Zero gets no prefix.
      if (flags.alternate && value != 0) text.insert(0, upper ? "0X" : "0x");
      break;
    }
    case Conversion::string: break;
  }
  // Width is a minimum and is filled with spaces, outside sign and prefix: "+42" at width 6 gets
  // three spaces in front, or behind with the left flag.
  if (flags.width > text.size()) {
    const std::size_t fill = flags.width - text.size();
    if (flags.left)
      text.append(fill, ' ');
    else
      text.insert(0, fill, ' ');
  }
  return text;
}

// For example, "%i%p1%d;%p2%d" with parameters 4 and 9 gives "5;10": %i raises both, %p1 pushes 5,
// %d pops and prints it, the semicolon is copied, and the second pair prints 10.
TextResult<std::string> expand_capability(std::string_view capability,
                                          std::span<const std::int32_t> parameters,
                                          CapabilityVariables& variables) {
  // A local copy, so that %i does not change the caller's parameters.
  std::array<std::int32_t, max_capability_parameters> params{};
  std::copy_n(parameters.begin(), std::min(parameters.size(), params.size()), params.begin());

  std::string output;
  Stack stack;
  ExpansionState state = ExpansionState::plain;
  // These locals carry a directive or a skip from one byte to the next, and are set afresh where
  // the format, integer and seek states are entered.
  FormatFlags format;
  FormatPhase phase = FormatPhase::flags;
  std::int32_t integer = 0;
  std::size_t seek_depth = 0;
  bool seek_stops_at_else = false;
  const auto stack_is_empty = [] { return error("stack is empty"); };

  for (const char byte : capability) {
    switch (state) {
      case ExpansionState::plain:
        if (byte == '%')
          state = ExpansionState::percent;
        else
          output.push_back(byte);
        break;

      case ExpansionState::percent: {
        // Most directives end with this byte, so plain is the default; those that need more bytes
        // override it below.
        state = ExpansionState::plain;
        std::int32_t x = 0;
        std::int32_t y = 0;
        if (const auto conversion = conversion_of(byte)) {
          if (!stack.pop(x)) return stack_is_empty();
          auto text = format_number(x, *conversion, FormatFlags{});
          if (!text) return ErrorText{text.error()};
          output += text.value();
          break;
        }
        // Each operator listed here must be known to binary_operation, because its optional result
        // is dereferenced without a check.
        if (byte == '+' || byte == '-' || byte == '*' || byte == '/' || byte == 'm' || byte == '&' ||
            byte == '^' || byte == '|' || byte == '=' || byte == '<' || byte == '>' || byte == 'A' ||
            byte == 'O') {
          // The right operand was pushed last and comes off first: "%p1%p2%-" with 9 and 4 leaves
          // 5.
          if (!stack.pop(y) || !stack.pop(x)) return stack_is_empty();
          auto result = *binary_operation(byte, x, y);
          if (!result) return ErrorText{result.error()};
          stack.push(result.value());
          break;
        }
        switch (byte) {
          case '%': output.push_back('%'); break;
          case 'c':
            if (!stack.pop(x)) return stack_is_empty();
            // A NUL would end the string in C terminals' hands; 0x80 is the agreed stand-in.
            output.push_back(x == 0 ? static_cast<char>(0x80) : static_cast<char>(bits_of(x) & 0xFF));
            break;
          case 'p': state = ExpansionState::parameter; break;
          case 'P': state = ExpansionState::set_variable; break;
          case 'g': state = ExpansionState::get_variable; break;
          case '\'': state = ExpansionState::character; break;
          case '{':
            integer = 0;
            state = ExpansionState::integer;
            break;
          // %l needs a string, and the stack holds integers, so both outcomes are errors that
          // differ in their text.
          case 'l': return error(stack.empty() ? "stack is empty" : "a non-str was used with %l");
          case '!':
            if (!stack.pop(x)) return stack_is_empty();
            stack.push(x > 0 ? 0 : 1);
            break;
          case '~':
            if (!stack.pop(x)) return stack_is_empty();
            stack.push(~x);
            break;
          // Turns positions counted from 0 into positions counted from 1, for the first two
          // parameters. It affects later %p directives, not values already pushed.
          case 'i':
            params[0] = wrap(bits_of(params[0]) + 1);
            params[1] = wrap(bits_of(params[1]) + 1);
            break;
          // Right after the percent sign, '+' and '-' are arithmetic, so using them as flags takes
          // a leading colon, as in %:-5d. The colon itself sets no flag.
          case ':':
          case '#':
          case ' ':
          case '.':
            format = FormatFlags{};
            format.alternate = byte == '#';
            format.space = byte == ' ';
            phase = byte == '.' ? FormatPhase::precision : FormatPhase::flags;
            state = ExpansionState::format;
            break;
          // Nothing to do while expanding: %? just opens a conditional, and %; is met here after
          // the branch that was taken.
          case '?':
          case ';': break;
          case 't':
            if (!stack.pop(x)) return stack_is_empty();
            // Zero skips to the matching %e or %;, whichever comes first; other values, negative
            // ones included, carry on into the branch.
            if (x == 0) {
              state = ExpansionState::seek;
              seek_depth = 0;
              seek_stops_at_else = true;
            }
            break;
          // Met while expanding, %e means that the branch before it has just run. The skip goes on
          // to the matching %; and passes further %e on the way, which is what makes else-if
          // chains work.
          case 'e':
            state = ExpansionState::seek;
            seek_depth = 0;
            seek_stops_at_else = false;
            break;
          default:
            if (is_digit(byte)) {
              format = FormatFlags{};
              // This byte is already the first digit of the width, so it has to be stored before
              // the format state sees the next one.
              format.width = digit_value(byte);
              phase = FormatPhase::width;
              state = ExpansionState::format;
              break;
            }
            return error("unrecognized format option " + as_character(byte));
        }
        break;
      }

      case ExpansionState::parameter:
        if (byte < '1' || byte > '9') return error("bad param number");
        stack.push(params[static_cast<std::size_t>(byte - '1')]);
        state = ExpansionState::plain;
        break;

      case ExpansionState::set_variable: {
        std::int32_t* target = nullptr;
        if (byte >= 'A' && byte <= 'Z')
          target = &variables.static_variables[static_cast<std::size_t>(byte - 'A')];
        else if (byte >= 'a' && byte <= 'z')
          target = &variables.dynamic_variables[static_cast<std::size_t>(byte - 'a')];
        else
          return error("bad variable name in %P");
        // Pops directly into the variable; on an empty stack the old value stays.
        if (!stack.pop(*target)) return stack_is_empty();
        state = ExpansionState::plain;
        break;
      }

      case ExpansionState::get_variable:
        if (byte >= 'A' && byte <= 'Z')
          stack.push(variables.static_variables[static_cast<std::size_t>(byte - 'A')]);
        else if (byte >= 'a' && byte <= 'z')
          stack.push(variables.dynamic_variables[static_cast<std::size_t>(byte - 'a')]);
        else
          return error("bad variable name in %g");
        state = ExpansionState::plain;
        break;

      case ExpansionState::character:
        // Takes whatever byte stands here, even a quote or a percent sign. Going through an
        // unsigned type keeps bytes from 0x80 up at 128 to 255 instead of negative.
        stack.push(static_cast<std::uint8_t>(byte));
        state = ExpansionState::character_close;
        break;

      case ExpansionState::character_close:
        if (byte != '\'') return error("malformed character constant");
        state = ExpansionState::plain;
        break;

      case ExpansionState::integer:
        // Without digits, %{} pushes 0. A minus sign is not accepted, so a negative number has to
        // be computed, for example by subtraction.
        if (byte == '}') {
          stack.push(integer);
          state = ExpansionState::plain;
        } else if (is_digit(byte)) {
          // Computed in 64 bits so the limit can be tested before narrowing: 214748364 followed by
          // 8 gives 2147483648, one too many.
          const std::int64_t next = std::int64_t{integer} * 10 + digit_value(byte);
          if (next > std::numeric_limits<std::int32_t>::max()) return error("int constant too large");
          integer = static_cast<std::int32_t>(next);
        } else {
          return error("bad int constant");
        }
        break;

      case ExpansionState::format: {
        // Tested ahead of the phases, so a conversion letter may end the format in each of them,
        // and a width or precision never given stays 0.
        if (const auto conversion = conversion_of(byte)) {
          std::int32_t x = 0;
          if (!stack.pop(x)) return stack_is_empty();
          auto text = format_number(x, *conversion, format);
          if (!text) return ErrorText{text.error()};
          output += text.value();
          state = ExpansionState::plain;
          break;
        }
        // Checked rather than wrapped: a wrapped width could come out larger and go unnoticed.
        const auto append_digit = [byte](std::uint32_t& field) {
          const std::uint64_t next = std::uint64_t{field} * 10 + digit_value(byte);
          if (next > std::numeric_limits<std::uint32_t>::max()) return false;
          field = static_cast<std::uint32_t>(next);
          return true;
        };
        if (phase == FormatPhase::flags) {
          if (byte == '#')
            format.alternate = true;
          else if (byte == '-')
            format.left = true;
          else if (byte == '+')
            format.sign = true;
          else if (byte == ' ')
            format.space = true;
          else if (is_digit(byte)) {
            format.width = digit_value(byte);
            phase = FormatPhase::width;
          } else if (byte == '.')
            phase = FormatPhase::precision;
          else
            return error("invalid format specifier");
        } else if (phase == FormatPhase::width) {
          if (is_digit(byte)) {
            if (!append_digit(format.width)) return error("format width overflow");
          } else if (byte == '.')
            phase = FormatPhase::precision;
          else
            return error("invalid format specifier");
        } else {
          // Digits extend the precision until a conversion letter arrives; a second dot is an
          // error.
          if (!is_digit(byte)) return error("invalid format specifier");
          if (!append_digit(format.precision)) return error("format precision overflow");
        }
        break;
      }

      case ExpansionState::seek:
        if (byte == '%') state = ExpansionState::seek_percent;
        break;

      case ExpansionState::seek_percent:
        // The byte after a percent sign is consumed as a pair with it, so "%%;" in a skipped
        // branch does not look like the closing %;.
        state = ExpansionState::seek;
        if (byte == ';') {
          if (seek_depth == 0)
            state = ExpansionState::plain;
          else
            --seek_depth;
        } else if (byte == 'e' && seek_depth == 0 && seek_stops_at_else) {
          state = ExpansionState::plain;
        } else if (byte == '?') {
          ++seek_depth;
        }
        break;
    }
  }
  // Reaching the end inside a directive or a skipped branch is not an error; the text expanded so
  // far is returned.
  return output;
}

}  // namespace runner

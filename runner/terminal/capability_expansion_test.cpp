#include "runner/terminal/capability_expansion.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace runner {
namespace {

struct ExpansionCase {
  std::string_view capability;
  std::vector<std::int32_t> parameters;
  std::string_view expected;  ///< the output, or the error text when `fails`
  bool fails = false;
};

std::string describe(const ExpansionCase& c) {
  std::string params;
  for (auto p : c.parameters) {
    params += ' ';
    params += std::to_string(p);
  }
  return testing::PrintToString(std::string(c.capability)) + " with" + params;
}

void expect_expansions(const std::vector<ExpansionCase>& cases) {
  for (const auto& c : cases) {
    CapabilityVariables variables;
    const auto result = expand_capability(c.capability, c.parameters, variables);
    if (c.fails) {
      ASSERT_FALSE(result.ok()) << describe(c) << " gave " << testing::PrintToString(result.value());
      EXPECT_EQ(result.error(), c.expected) << describe(c);
    } else {
      ASSERT_TRUE(result.ok()) << describe(c) << " failed: " << result.error();
      EXPECT_EQ(result.value(), c.expected) << describe(c);
    }
  }
}

constexpr bool fails = true;

TEST(CapabilityExpansion, PlainTextAndParameters) {
  expect_expansions({
      {"\x1b[3%p1%dm", {3}, "\x1b[33m"},
      {"\x1b[38;5;%p1%dm", {196}, "\x1b[38;5;196m"},
      {"no escapes", {}, "no escapes"},
      {"%%", {}, "%"},
      {"%p9%d", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "9"},
      {"%p2%d", {7}, "0"},                              // missing parameters are 0
      {"%p1%d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "1"},  // a tenth cannot be named; it is ignored
      {"%i%p1%d;%p2%d", {4, 9}, "5;10"},                // %i: one-based cursor addresses
      {"%i%i%p1%d", {0}, "2"},
      {"%p3%i%d", {0, 0, 7}, "7"},  // %i leaves p3 alone
      {"abc%", {}, "abc"},          // the bytes end mid-state: the output so far
      {"x%p", {}, "x"},
  });
}

TEST(CapabilityExpansion, CharactersAndConstants) {
  expect_expansions({
      {"%p1%c", {0}, "\x80"},
      {"%p1%c", {65}, "A"},
      {"%p1%c", {0x141}, "A"},  // only the low eight bits
      {"%p1%c", {-1}, "\xff"},
      {"%{65}%c", {}, "A"},
      {"%{0}%d", {}, "0"},
      {"%{2147483647}%d", {}, "2147483647"},
      {"%'x'%c", {}, "x"},
      {"%'\xe9'%d", {}, "233"},  // a character constant is its unsigned byte value
      {"%p1%' '%+%c", {33}, "A"},
  });
}

TEST(CapabilityExpansion, ArithmeticWrapsInThirtyTwoBits) {
  expect_expansions({
      {"%p1%{1}%+%d", {9}, "10"},
      {"%p1%p2%-%d", {3, 10}, "-7"},
      {"%p1%p2%*%d", {6, 7}, "42"},
      {"%p1%p2%/%d", {-7, 2}, "-3"},  // truncated toward zero
      {"%p1%p2%m%d", {-7, 2}, "-1"},
      {"%p1%p2%&%d", {12, 10}, "8"},
      {"%p1%p2%|%d", {12, 10}, "14"},
      {"%p1%p2%^%d", {12, 10}, "6"},
      {"%p1%~%d", {0}, "-1"},
      {"%{2147483647}%{1}%+%d", {}, "-2147483648"},
      {"%p1%{1}%-%d", {INT_MIN}, "2147483647"},
      {"%{65536}%{65536}%*%d", {}, "0"},
      {"%p1%{8}%/%{6}%*%{16}%+%p1%{8}%m%+%d", {13}, "27"},
  });
}

TEST(CapabilityExpansion, ComparisonsAndLogic) {
  expect_expansions({
      {"%p1%p2%=%d", {4, 4}, "1"},
      {"%p1%p2%=%d", {4, 5}, "0"},
      {"%p1%p2%<%d", {-1, 0}, "1"},
      {"%p1%p2%>%d", {-1, 0}, "0"},
      {"%p1%p2%A%d", {1, 2}, "1"},
      {"%p1%p2%A%d", {1, -2}, "0"},  // "and" and "or" count only positive values as true
      {"%p1%p2%O%d", {-1, 2}, "1"},
      {"%p1%p2%O%d", {-1, 0}, "0"},
      {"%p1%!%d", {5}, "0"},
      {"%p1%!%d", {0}, "1"},
      {"%p1%!%d", {-5}, "1"},
  });
}

TEST(CapabilityExpansion, Conditionals) {
  expect_expansions({
      {"%p1%t1%e2%;", {5}, "1"},
      {"%p1%t1%e2%;", {0}, "2"},
      {"%?%p1%t1%;x", {0}, "x"},
      {"%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;", {3}, "33"},
      {"%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;", {12}, "94"},
      // else-if chains: "%e" after a skipped branch starts the next test
      {"%?%p1%{1}%=%ta%e%p1%{2}%=%tb%ec%;", {1}, "a"},
      {"%?%p1%{1}%=%ta%e%p1%{2}%=%tb%ec%;", {2}, "b"},
      {"%?%p1%{1}%=%ta%e%p1%{2}%=%tb%ec%;", {3}, "c"},
      // a nested conditional inside a skipped branch is skipped whole, with its own %e and %;
      {"%?%p1%t%?%p2%tA%eB%;%eC%;D", {0, 1}, "CD"},
      {"%?%p1%t%?%p2%tA%eB%;%eC%;D", {1, 0}, "BD"},
      {"%?%p1%t%?%p2%tA%eB%;%eC%;D", {1, 1}, "AD"},
      {"%p1%tA%%e%eB%;", {0}, "B"},  // "%%" inside a skipped branch is not a marker
      {"%p1%tA%eB", {0}, "B"},
      {"%p1%tA%eB", {1}, "A"},  // the skip to the end runs off the bytes: output so far
  });
}

TEST(CapabilityExpansion, Variables) {
  expect_expansions({
      {"%p1%PA%gA%gA%+%d", {21}, "42"},
      {"%p1%Pz%gz%d", {-3}, "-3"},
      {"%gB%gb%+%d", {}, "0"},  // variables start at 0
  });
  // An expansion writes through to the variables it is given; callers start each from zero.
  CapabilityVariables variables;
  std::vector<std::int32_t> seven{7};
  ASSERT_TRUE(expand_capability("%p1%PM%p1%Pm", seven, variables).ok());
  EXPECT_EQ(variables.static_variables['M' - 'A'], 7);
  EXPECT_EQ(variables.dynamic_variables['m' - 'a'], 7);
}

TEST(CapabilityExpansion, FormattedConversions) {
  expect_expansions({
      {"%p1%.2d", {7}, "07"},
      {"%p1%02d", {7}, " 7"},  // a leading 0 is a width digit, not a flag
      {"%p1%03d", {7}, "  7"},
      {"%p1%0d", {7}, "7"},
      {"%p1%#x", {255}, "0xff"},
      {"%p1%#x", {0}, "0"},
      {"%p1%#X", {255}, "0XFF"},
      {"%p1%x", {-1}, "ffffffff"},
      {"%p1%X", {3054}, "BEE"},
      {"%p1%o", {8}, "10"},
      {"%p1%o", {-1}, "37777777777"},
      {"%p1%#o", {8}, "010"},
      {"%p1%#o", {0}, "00"},
      {"%p1%#.4o", {8}, "0010"},
      {"%p1%5d", {42}, "   42"},
      {"%p1%:-5d", {42}, "42   "},
      {"%p1%:+d", {42}, "+42"},
      {"%p1%:+d", {0}, "+0"},
      {"%p1%:+.3d", {5}, "+05"},  // with the sign flag the precision counts the sign
      {"%p1%:+.3d", {-5}, "-05"},
      {"%p1%.3d", {-5}, "-005"},  // without it the sign comes on top
      {"%p1% d", {5}, " 5"},
      {"%p1% .2d", {5}, " 05"},
      {"%p1% d", {-5}, "-5"},
      {"%p1%:#-8.3x|", {10}, "0x00a   |"},
      {"%p1%:- +#5d|", {3}, "+3   |"},
      {"%p1%d", {INT_MIN}, "-2147483648"},
      {"%p1%.12d", {INT_MIN}, "-002147483648"},
      {"%p1%10.4X", {255}, "      00FF"},
  });
}

TEST(CapabilityExpansion, ErrorTexts) {
  expect_expansions({
      {"%d", {}, "stack is empty", fails},
      {"%c", {}, "stack is empty", fails},
      {"%{1}%+", {}, "stack is empty", fails},  // a binary operator needs two values
      {"%+", {}, "stack is empty", fails},
      {"%!", {}, "stack is empty", fails},
      {"%~", {}, "stack is empty", fails},
      {"%t", {}, "stack is empty", fails},
      {"%PA", {}, "stack is empty", fails},
      {"%:5d", {}, "stack is empty", fails},
      {"%p1%-5d", {42}, "stack is empty", fails},  // "-" after "%" is subtraction
      {"%l", {}, "stack is empty", fails},
      {"%p1%l", {3}, "a non-str was used with %l", fails},
      {"%z", {}, "unrecognized format option z", fails},
      {"%\xe9", {}, "unrecognized format option \xc3\xa9", fails},
      {"%px", {}, "bad param number", fails},
      {"%P1", {}, "bad variable name in %P", fails},
      {"%g{", {}, "bad variable name in %g", fails},
      {"%'ab'", {}, "malformed character constant", fails},
      {"%{2147483648}", {}, "int constant too large", fails},
      {"%{99999999999}", {}, "int constant too large", fails},
      {"%{1a}", {}, "bad int constant", fails},
      {"%{-1}", {}, "bad int constant", fails},
      {"%p1%s", {1}, "non-number on stack with %s", fails},
      {"%p1%:5s", {1}, "non-number on stack with %s", fails},
      {"%s", {}, "stack is empty", fails},
      {"%p1%:5#d", {1}, "invalid format specifier", fails},  // flags come before the width
      {"%p1%.5.d", {1}, "invalid format specifier", fails},
      {"%p1%:q", {1}, "invalid format specifier", fails},
      {"%p1%:c", {1}, "invalid format specifier", fails},
      {"%p1%:99999999999d", {1}, "format width overflow", fails},
      {"%p1%4294967295d", {1}, "format width too large", fails},  // fits, but too wide to pad
      {"%p1%.99999999999d", {1}, "format precision overflow", fails},
      {"%p1%.4294967296d", {1}, "format precision overflow", fails},
      {"ok%p1%d%z", {1}, "unrecognized format option z", fails},  // no partial output
  });
}

// Inputs that a real description never holds but a hostile one may: each stops the expansion
// with an error rather than undefined behaviour or an unbounded allocation.
TEST(CapabilityExpansion, MalformedInputsFailInOrder) {
  expect_expansions({
      {"%p0", {}, "bad param number", fails},
      {"%p1%{0}%/", {5}, "division by zero", fails},
      {"%p1%{0}%m", {5}, "division by zero", fails},
      {"%{7}%p1%p2%-%/", {3, 3}, "division by zero", fails},
      {"%p1%p2%/", {INT_MIN, -1}, "division overflow", fails},
      {"%p1%p2%m", {INT_MIN, -1}, "division overflow", fails},
      {"%p1%.65536d", {1}, "format precision too large", fails},
      {"%p1%65536d", {1}, "format width too large", fails},
  });
  expect_expansions({
      {"%p1%p2%/%d", {INT_MIN, 1}, "-2147483648"},
      {"%p1%p2%m%d", {INT_MIN, 3}, "-2"},
  });
  CapabilityVariables variables;
  std::vector<std::int32_t> one{1};
  const auto widest = expand_capability("%p1%.65535d", one, variables);
  ASSERT_TRUE(widest.ok()) << widest.error();
  EXPECT_EQ(widest.value().size(), 65535u);
}

TEST(FormatNumber, AppliesFlagsWidthAndPrecision) {
  struct Case {
    std::int32_t value;
    Conversion conversion;
    FormatFlags flags;
    std::string_view expected;
  };
  const Case cases[] = {
      {42, Conversion::decimal, {}, "42"},
      {42, Conversion::decimal, {.sign = true, .width = 6}, "   +42"},
      {42, Conversion::decimal, {.left = true, .sign = true, .width = 6}, "+42   "},
      {-42, Conversion::decimal, {.space = true, .precision = 4}, "-0042"},
      {42, Conversion::decimal, {.space = true, .width = 2}, " 42"},  // width below length: no padding
      {8, Conversion::octal, {.alternate = true, .precision = 1}, "010"},
      {8, Conversion::octal, {.alternate = true, .precision = 3}, "010"},
      {0, Conversion::hex, {.alternate = true, .precision = 2}, "00"},
      {26, Conversion::upper_hex, {.alternate = true, .precision = 4}, "0X001A"},
      {26, Conversion::hex, {.sign = true, .space = true}, "1a"},  // sign and space only affect %d
  };
  for (const auto& c : cases) {
    const auto result = format_number(c.value, c.conversion, c.flags);
    ASSERT_TRUE(result.ok()) << c.value << " " << static_cast<char>(c.conversion) << ": " << result.error();
    EXPECT_EQ(result.value(), c.expected) << c.value << " " << static_cast<char>(c.conversion);
  }
  const auto text = format_number(1, Conversion::string, {});
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "non-number on stack with %s");
}

}  // namespace
}  // namespace runner

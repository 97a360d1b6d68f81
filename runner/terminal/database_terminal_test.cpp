/*
 * Runs DatabaseTerminal against descriptions made by hand and compares the exact bytes that reach
 * a StringSink. The tests keep two outcomes apart: a result that is ok but holds false means the
 * terminal cannot do it and nothing was written, while a failed result carries an expansion or
 * sink error. The last test goes through open_database_terminal instead, with a real file in a
 * scratch directory and the environment set to lead there.
 */
#include "runner/terminal/database_terminal.h"

#include <gtest/gtest.h>

#include "tests/support/description_builder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_directory.h"

namespace runner {
namespace {

// Picks one of three forms by the value of the parameter: below 8 it gives 3N, below 16 it gives 9
// followed by N - 8, and otherwise 38;5;N. So 2 yields 32, 10 yields 92 and 200 yields 38;5;200,
// which lets a test see from the output whether a colour was dimmed.
constexpr std::string_view setaf_256 = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";

// Builds a description in which colors, setaf and setab can each be left out, while sgr0 is always
// there, so a reset works whatever the colour support.
TerminalDescription description(std::optional<std::uint32_t> colors, bool setaf, bool setab) {
  TerminalDescription d;
  d.names = {"fixture"};
  if (colors) d.numbers.emplace("colors", *colors);
  if (setaf) d.strings.emplace("setaf", setaf_256);
  if (setab) d.strings.emplace("setab", "\x1b[4%p1%dm");
  d.strings.emplace("sgr0", "\x1b(B\x1b[m");
  return d;
}

TEST(DatabaseTerminal, ColoursAWordWithSetafAndResetsWithSgr0) {
  StringSink sink;
  DatabaseTerminal terminal(description(8, true, true), sink);
  EXPECT_EQ(terminal.colour_count(), 8u);
  auto coloured = terminal.set_foreground(colour::green);
  ASSERT_TRUE(coloured.ok());
  EXPECT_TRUE(coloured.value());
  ASSERT_TRUE(terminal.write("ok").ok());
  auto reset = terminal.reset_attributes();
  ASSERT_TRUE(reset.ok());
  EXPECT_TRUE(reset.value());
  EXPECT_EQ(sink.text(), "\x1b[32mok\x1b(B\x1b[m");
}

TEST(DatabaseTerminal, CountsColoursOnlyWithBothSetafAndSetab) {
  struct Case {
    std::optional<std::uint32_t> colors;
    bool setaf, setab;
    Colour count;
  };
  for (const auto& c : {Case{8, true, true, 8}, Case{8, true, false, 0}, Case{8, false, true, 0},
                        Case{std::nullopt, true, true, 0}, Case{0x1000000, true, true, 0x1000000}}) {
    StringSink sink;
    DatabaseTerminal terminal(description(c.colors, c.setaf, c.setab), sink);
    EXPECT_EQ(terminal.colour_count(), c.count) << c.colors.value_or(0) << c.setaf << c.setab;
  }
}

// The description has a colors number and setaf, but without setab the count is 0, so even red is
// refused. Resetting does not depend on the count.
TEST(DatabaseTerminal, WithoutColoursWritesNothingButStillResets) {
  StringSink sink;
  DatabaseTerminal terminal(description(8, true, false), sink);
  const auto coloured = terminal.set_foreground(colour::red);
  ASSERT_TRUE(coloured.ok());
  EXPECT_FALSE(coloured.value());
  EXPECT_EQ(sink.text(), "");
  const auto reset = terminal.reset_attributes();
  ASSERT_TRUE(reset.ok());
  EXPECT_TRUE(reset.value());
  EXPECT_EQ(sink.text(), "\x1b(B\x1b[m");
}

// Dimming applies only when the colour is beyond the count: 10 stays 10 with 16 colours but
// becomes 2 with 8. With 4 colours, 9 becomes 1 and is written.
TEST(DatabaseTerminal, DimsBrightColoursBeyondTheCount) {
  struct Case {
    std::uint32_t colors;
    Colour colour;
    std::string_view written;  ///< empty: nothing written, false returned
  };
  const Case cases[] = {
      {8, 10, "\x1b[32m"},  // bright green dimmed to green
      {8, 15, "\x1b[37m"},   {8, 8, "\x1b[30m"},
      {16, 10, "\x1b[92m"},  // used as it is
      {256, 15, "\x1b[97m"}, {256, 200, "\x1b[38;5;200m"},
      {8, 16, ""},  // only 8..15 have a dim counterpart
      {8, 7, "\x1b[37m"},    {4, 6, ""},
      {4, 14, ""},  // dimmed to 6, then still checked against the count
      {4, 10, "\x1b[32m"},   {4, 9, "\x1b[31m"},
  };
  for (const auto& c : cases) {
    StringSink sink;
    DatabaseTerminal terminal(description(c.colors, true, true), sink);
    const auto applied = terminal.set_foreground(c.colour);
    ASSERT_TRUE(applied.ok());
    EXPECT_EQ(applied.value(), !c.written.empty()) << c.colors << " colours, colour " << c.colour;
    EXPECT_EQ(sink.text(), c.written) << c.colors << " colours, colour " << c.colour;
  }
}

TEST(DatabaseTerminal, ResetsWithTheFirstOfSgr0SgrAndOp) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> strings;
    std::string_view written;  ///< empty: nothing written, false returned
  };
  const Case cases[] = {
      {{{"sgr0", "\x1b[0m"}, {"sgr", "X"}, {"op", "Y"}}, "\x1b[0m"},
      // sgr takes nine parameters, all 0 here
      {{{"sgr", "\x1b[0%?%p1%t;7%;%?%p2%t;4%;m"}, {"op", "Y"}}, "\x1b[0m"},
      {{{"op", "\x1b[39;49m"}}, "\x1b[39;49m"},
      {{{"sgr0", ""}, {"op", "Y"}}, ""},  // present but empty still counts
      {{{"bold", "\x1b[1m"}}, ""},
  };
  for (const auto& c : cases) {
    TerminalDescription d;
    for (const auto& [name, value] : c.strings) d.strings.emplace(name, value);
    // An empty written text cannot tell the two silent cases apart: an empty sgr0 returns true, a
    // description with none of the three returns false. The latter is the case whose only string
    // is bold.
    const bool present = !(c.strings.size() == 1 && c.strings[0].first == "bold");
    StringSink sink;
    DatabaseTerminal terminal(d, sink);
    const auto reset = terminal.reset_attributes();
    ASSERT_TRUE(reset.ok());
    EXPECT_EQ(reset.value(), present) << c.strings[0].first;
    EXPECT_EQ(sink.text(), c.written) << c.strings[0].first;
  }
}

TEST(DatabaseTerminal, ExpansionErrorsAreInvalidDataIoErrors) {
  TerminalDescription d;
  d.numbers.emplace("colors", 8);
  // The format pops a value that was never pushed, as %p1 is left out. Both setaf and setab exist,
  // so the count is 8 and red gets as far as the expansion.
  d.strings.emplace("setaf", "\x1b[3%dm");
  d.strings.emplace("setab", "\x1b[4%p1%dm");
  d.strings.emplace("sgr0", "%p1%{0}%/");
  StringSink sink;
  DatabaseTerminal terminal(d, sink);
  const auto coloured = terminal.set_foreground(colour::red);
  ASSERT_FALSE(coloured.ok());
  EXPECT_EQ(coloured.error().code, IoError::invalid_data("").code);
  EXPECT_EQ(coloured.error().describe(), "stack is empty");
  const auto reset = terminal.reset_attributes();
  ASSERT_FALSE(reset.ok());
  EXPECT_EQ(reset.error().describe(), "division by zero");
  EXPECT_EQ(sink.text(), "");  // nothing of a failed expansion is written
}

// Write and flush fail with different codes, so a test can tell which of the two calls an error
// came from.
class FailingSink final : public ByteSink {
 public:
  IoStatus write(std::string_view) override { return IoError::from_errno(EPIPE); }
  IoStatus flush() override { return IoError::from_errno(EIO); }
};

TEST(DatabaseTerminal, PassesWriteErrorsThrough) {
  FailingSink sink;
  DatabaseTerminal terminal(description(8, true, true), sink);
  const auto coloured = terminal.set_foreground(colour::red);
  ASSERT_FALSE(coloured.ok());
  EXPECT_EQ(coloured.error().code, std::error_code(EPIPE, std::generic_category()));
  const auto reset = terminal.reset_attributes();
  ASSERT_FALSE(reset.ok());
  EXPECT_EQ(reset.error().code, std::error_code(EPIPE, std::generic_category()));
  EXPECT_EQ(terminal.flush().error().code, std::error_code(EIO, std::generic_category()));
}

using ::test_support::ScopedEnv;

// The file lies under f, the first character of its name, which is where the search looks inside
// the TERMINFO directory. Its capabilities are plain text without escape bytes, so the output
// reads directly as the calls made, with 3 for yellow.
TEST(OpenDatabaseTerminal, UsesTheDescriptionThatTermNamesElseNone) {
  platform::test_support::ScratchDirectory scratch;
  test_support::DescriptionBuilder builder;
  builder.number("colors", 8)
      .string("setaf", "<fg %p1%d>")
      .string("setab", "<bg %p1%d>")
      .string("sgr0", "<reset>");
  scratch.write("f/fixture-term", builder.bytes());
  ScopedEnv terminfo("TERMINFO", scratch.str());
  ScopedEnv terminfo_dirs("TERMINFO_DIRS", "");
  // MSYSCON has to be absent: were it mintty.exe, the unknown TERM below would get the built-in
  // description instead of null.
  ScopedEnv msyscon("MSYSCON", std::nullopt);
  {
    ScopedEnv term("TERM", "fixture-term");
    StringSink sink;
    auto terminal = open_database_terminal(sink);
    ASSERT_NE(terminal, nullptr);
    ASSERT_TRUE(terminal->set_foreground(colour::yellow).ok());
    ASSERT_TRUE(terminal->write("ignored").ok());
    ASSERT_TRUE(terminal->reset_attributes().ok());
    EXPECT_EQ(sink.text(), "<fg 3>ignored<reset>");
  }
  // The two failures end at different points: an unset TERM stops before any search, while the
  // unknown name is searched for and not found. Both give null.
  for (const auto& term : {std::optional<std::string>{}, std::optional<std::string>{"no-such-term"}}) {
    ScopedEnv unset("TERM", term);
    StringSink sink;
    EXPECT_EQ(open_database_terminal(sink), nullptr) << term.value_or("(unset)");
  }
}

}  // namespace
}  // namespace runner

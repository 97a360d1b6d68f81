/*
 * Checks the meta line from both sides: the exact text written, and what the parser accepts or
 * refuses, word for word in its messages. Most refusals start from one valid sample record and
 * spoil a single thing, so the message can be traced to one rule. The path rule is also tested
 * directly, without a line around it.
 */
#include "runner/golden/proposal_meta.h"

#include <gtest/gtest.h>

namespace runner::golden {
namespace {

const std::string digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Valid as it stands: `change` goes with a real digest, and the path is a plain relative one. The
// tests that spoil one field depend on this.
ProposalMeta sample_proposal_meta() {
  return {"golden_list_empty", "tests/golden/zix/list_empty.stdout", ProposalAction::change, digest, "linux",
          "golden_zix"};
}

// Success gives "<parsed>", which is no error message, so one comparison covers both outcomes.
std::string meta_error(std::string_view line) {
  const auto parsed = parse_meta_line(line);
  if (const auto* error = std::get_if<std::string>(&parsed)) return *error;
  return "<parsed>";
}

TEST(MetaLine, IsOneJsonLineWithItsKeysInOrder) {
  // Compared with literal text, as a round trip alone would miss a change made alike in writer and
  // reader.
  EXPECT_EQ(meta_line(sample_proposal_meta()),
            "{\"case\": \"golden_list_empty\", \"golden\": \"tests/golden/zix/list_empty.stdout\", \"action\": "
            "\"change\", \"sha256\": \"" +
                digest + "\", \"platform\": \"linux\", \"suite\": \"golden_zix\"}\n");
}

TEST(MetaLine, ReadsBackWhatItWrote) {
  ProposalMeta meta = sample_proposal_meta();
  // The quote, backslash, tab and bell all have to be escaped on the way out, since the reader
  // refuses raw control characters; the two bytes of the accented letter may pass unchanged.
  meta.case_name = "quote \" backslash \\ tab \t bell \x07 \xC3\xA9";
  meta.action = ProposalAction::remove;
  const auto parsed = parse_meta_line(meta_line(meta));
  // The message after `<<` is evaluated only when the assertion fails, so `std::get` does not
  // throw on success.
  ASSERT_TRUE(std::holds_alternative<ProposalMeta>(parsed)) << std::get<std::string>(parsed);
  EXPECT_EQ(std::get<ProposalMeta>(parsed), meta);
}

TEST(MetaLine, AcceptsAnyKeyOrderUnknownKeysBlanksAndUnicodeEscapes) {
  // Blanks stand around the object but not within it, and the line ends in "\r\n", which the
  // reader skips as blanks. The action is `create` because "absent" fits no other.
  const auto parsed = parse_meta_line(
      " {\"suite\":\"s\",\"extra\":\"x\",\"platform\":\"windows\",\"sha256\":\"absent\",\"action\":\"create\","
      "\"golden\":\"a\\/b.txt\",\"case\":\"caf\\u00e9 \\ud83d\\ude00\"}\r\n");
  ASSERT_TRUE(std::holds_alternative<ProposalMeta>(parsed)) << std::get<std::string>(parsed);
  const ProposalMeta& meta = std::get<ProposalMeta>(parsed);
  EXPECT_EQ(meta.case_name, "caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(meta.golden, "a/b.txt");
  EXPECT_EQ(meta.action, ProposalAction::create);
  EXPECT_EQ(meta.golden_sha256, "absent");
  EXPECT_EQ(meta.platform, "windows");
}

TEST(MetaLine, RefusesWhatIsNotAMetaLineSayingWhy) {
  std::string line = meta_line(sample_proposal_meta());
  EXPECT_EQ(meta_error(""), "not a JSON object");
  EXPECT_EQ(meta_error("[1]"), "not a JSON object");
  // The first 45 characters end after `"golden": "test`, inside the value.
  EXPECT_EQ(meta_error(line.substr(0, 45)), "an unfinished string in the value of \"golden\" (every value is a string)");
  // `line` already ends with a line feed, so the reader skips that and then stops at the second
  // `{`.
  EXPECT_EQ(meta_error(line + "{}"), "text after the JSON object");
  EXPECT_EQ(meta_error("{\"case\": 1}"), "no string in the value of \"case\" (every value is a string)");
  // A repeated key is refused while reading, before the missing keys are looked for.
  EXPECT_EQ(meta_error("{\"case\": \"a\", \"case\": \"b\"}"), "the key \"case\" is given twice");
  EXPECT_EQ(meta_error("{\"case\": \"a\"}"), "the key \"golden\" is missing");
  EXPECT_EQ(meta_error("{\"case\": \"\\q\"}"), "an unknown escape in the value of \"case\" (every value is a string)");
  EXPECT_EQ(meta_error("{\"case\": \"\\ud800\"}"), "a lone surrogate in the value of \"case\" (every value is a string)");
  EXPECT_EQ(meta_error("{\"case\" \"a\"}"), "no `:` after the key \"case\"");
}

TEST(MetaLine, RefusesValuesThatCannotBeCarriedOut) {
  // Applies one change to the valid sample and sends it through writer and parser, returning the
  // parser's verdict.
  const auto with = [](auto change) {
    ProposalMeta meta = sample_proposal_meta();
    change(meta);
    return meta_error(meta_line(meta));
  };
  // Written by hand, because `meta_line` can only write the names of the three actions.
  EXPECT_EQ(meta_error(std::string("{\"case\": \"c\", \"golden\": \"g\", \"action\": \"rename\", \"sha256\": \"absent\", "
                                    "\"platform\": \"p\", \"suite\": \"s\"}")),
            "unknown action \"rename\" (create, change or delete)");
  EXPECT_EQ(with([](ProposalMeta& m) { m.case_name.clear(); }),
            "the case is empty (only a deletion is proposed by no case)");
  // The sample's digest is kept, which a deletion needs; only the empty case is on trial.
  EXPECT_EQ(with([](ProposalMeta& m) {
              m.case_name.clear();
              m.action = ProposalAction::remove;
            }),
            "<parsed>");
  EXPECT_EQ(with([](ProposalMeta& m) { m.golden = "../outside.txt"; }),
            "the golden file \"../outside.txt\" is not a path inside the project");
  EXPECT_EQ(with([](ProposalMeta& m) { m.golden_sha256 = "ABC"; }),
            "the sha256 \"ABC\" is neither 64 lowercase hexadecimal digits nor \"absent\"");
  EXPECT_EQ(with([](ProposalMeta& m) { m.golden_sha256 = "absent"; }),
            "the action change does not fit the sha256 \"absent\"");
  EXPECT_EQ(with([](ProposalMeta& m) { m.action = ProposalAction::create; }),
            "the action create does not fit the sha256 \"" + digest + "\"");
}

TEST(StaysInsideProject, OnlyPlainRelativePaths) {
  // Dots are refused only as a whole component, so `a..b` and `.hidden` pass.
  for (const char* inside : {"a", "a/b.txt", "tests/golden/zix/list_empty.stdout", "a..b/c", ".hidden/x"})
    EXPECT_TRUE(stays_inside_project(inside)) << inside;
  for (const char* outside : {"", "/etc/passwd", "../x", "a/../../x", "a/./b", "a//b", "a/", "C:/x", "c:x", "a\\b",
                              "\\\\server\\share"})
    EXPECT_FALSE(stays_inside_project(outside)) << outside;
  // The length is given so that the NUL is part of the view rather than its end.
  EXPECT_FALSE(stays_inside_project(std::string_view("a\0b", 3)));
}

}  // namespace
}  // namespace runner::golden

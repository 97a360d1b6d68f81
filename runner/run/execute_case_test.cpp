/*
 * Checks how the ending of a case becomes an outcome and a completion record. The SettleOutcome
 * tests call settle_outcome directly with hand-built descriptors and payloads, and the QuotedForm
 * test covers the escaping used in its messages. The ExecuteCase tests run whole cases on the
 * test's own thread and collect what execute_case hands to its send callback. Some of them also
 * check that the capture or the failure collector is gone from the thread afterwards.
 */
#include "runner/run/execute_case.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "runner/run/capture.h"
#include "runner/run/skip.h"

namespace runner {
namespace {

using std::chrono::milliseconds;

// The path, line and column reappear in the expected text "tests/sample.cpp:12:13", and the case
// kind is what the time check receives, so changing these values changes what the tests below must
// expect.
CaseDescriptor describe(ShouldPanic expectation) {
  CaseDescriptor desc;
  desc.name = "sample";
  desc.should_panic = expectation;
  desc.source_path = "tests/sample.cpp";
  desc.start_line = 12;
  desc.start_col = 13;
  desc.case_kind = CaseKind::integration;
  return desc;
}

// One row of the table: the inputs for settle_outcome, the kind and message it must produce, and a
// label that names the row when a check fails. An empty message means the outcome carries none.
struct SettleCase {
  const char* label;
  ShouldPanic expectation;
  std::optional<FailurePayload> failure;
  OutcomeKind kind;
  std::string message;
};

TEST(SettleOutcome, ByExpectedFailureMode) {
  const ShouldPanic not_expected{};
  const ShouldPanic expected{ShouldPanic::Form::expected, {}};
  const ShouldPanic needle{ShouldPanic::Form::expected_with_text, "needle"};
  // The "text missing" payload holds a real tab, two quotes and a backslash, all of which must
  // come out escaped in the message. The payloads made from the number 3 are not text: they
  // satisfy a plain expectation, but not one that asks for a text.
  const std::vector<SettleCase> cases = {
      {"passes", not_expected, std::nullopt, OutcomeKind::ok, ""},
      {"fails", not_expected, FailurePayload::text("x"), OutcomeKind::failed, ""},
      {"expected and raised", expected, FailurePayload::value(3), OutcomeKind::ok, ""},
      {"expected, not raised", expected, std::nullopt, OutcomeKind::failed_with_message,
       "test did not panic as expected at tests/sample.cpp:12:13"},
      {"text expected, not raised", needle, std::nullopt, OutcomeKind::failed_with_message,
       "test did not panic as expected at tests/sample.cpp:12:13"},
      {"text found", needle, FailurePayload::text("a needle here"), OutcomeKind::ok, ""},
      {"text missing", needle, FailurePayload::text("tab\there \"q\"\\"), OutcomeKind::failed_with_message,
       "panic did not contain expected string\n      panic message: \"tab\\there \\\"q\\\"\\\\\"\n"
       " expected substring: \"needle\""},
      {"not text", needle, FailurePayload::value(3), OutcomeKind::failed_with_message,
       "expected panic with string value,\n found non-string value: `int`\n     expected substring: \"needle\""},
  };
  for (const SettleCase& c : cases) {
    // No limits and no time are passed, so only the mode and the payload decide.
    const CaseOutcome outcome = settle_outcome(describe(c.expectation), c.failure, std::nullopt, std::nullopt);
    EXPECT_EQ(outcome.kind, c.kind) << c.label;
    EXPECT_EQ(outcome.message, c.message) << c.label;
  }
}

// An empty path drops the whole location from the message, although line and column are still set
// to 12 and 13.
TEST(SettleOutcome, NotRaisedMessageHasNoLocationWithoutSourcePath) {
  CaseDescriptor desc = describe({ShouldPanic::Form::expected, {}});
  desc.source_path = "";
  EXPECT_EQ(settle_outcome(desc, std::nullopt, std::nullopt, std::nullopt).message, "test did not panic as expected");
}

// For this case kind the default limits accept 999 ms and reject 1000 ms, so reaching the limit
// already counts as exceeding it. At 5000 ms a plain failure stays failed, while a should-panic
// case that failed as expected counts as a pass and so becomes a time-limit failure.
TEST(SettleOutcome, TimeCheckTurnsOnlyPassesIntoTimeLimitFailures) {
  TimeLimits limits;
  limits.fail_on_excess = true;
  const CaseDescriptor plain = describe({});
  const CaseDescriptor expected = describe({ShouldPanic::Form::expected, {}});
  const auto at = [](long ms) { return std::optional<Duration>(milliseconds(ms)); };

  EXPECT_EQ(settle_outcome(plain, std::nullopt, limits, at(999)).kind, OutcomeKind::ok);
  EXPECT_EQ(settle_outcome(plain, std::nullopt, limits, at(1000)).kind, OutcomeKind::time_limit_exceeded);
  EXPECT_EQ(settle_outcome(plain, FailurePayload::text("x"), limits, at(5000)).kind, OutcomeKind::failed);
  EXPECT_EQ(settle_outcome(expected, FailurePayload::text("x"), limits, at(5000)).kind,
            OutcomeKind::time_limit_exceeded);
  // With this flag off, even 5000 ms leaves a pass as it is.
  limits.fail_on_excess = false;
  EXPECT_EQ(settle_outcome(plain, std::nullopt, limits, at(5000)).kind, OutcomeKind::ok);
}

TEST(QuotedForm, EscapesLikeADebugString) {
  EXPECT_EQ(quoted_form(""), "\"\"");
  EXPECT_EQ(quoted_form("plain 'text'"), "\"plain 'text'\"");
  // The explicit length of 6 keeps the final NUL in the string; without it the constructor would
  // stop there and the NUL escape would go untested.
  EXPECT_EQ(quoted_form(std::string("\"\\\n\r\t\0", 6)), "\"\\\"\\\\\\n\\r\\t\\0\"");
  EXPECT_EQ(quoted_form("\x1b[0m\x7f"), "\"\\u{1b}[0m\\u{7f}\"");
  // C3 A9 decodes to 0xE9 and is copied as its own bytes, while C2 85 decodes to 0x85, which lies
  // among the control characters up to 0x9F and is escaped.
  EXPECT_EQ(quoted_form("caf\xC3\xA9 \xC2\x85"), "\"caf\xC3\xA9 \\u{85}\"");
}

TEST(ExecuteCase, CapturesOutputAndReturnedFailureText) {
  CaseDescriptor desc = describe({});
  desc.case_function.test = [] {
    // Goes straight to the installed buffer. The returned text is written while that buffer is
    // still in place, so it follows this line in the record.
    current_capture()->append("printed\n");
    return CaseResult("gave up");
  };
  std::vector<CompletionRecord> sent;
  // The callback runs before execute_case returns, so it may refer to the local vector.
  execute_case(7, desc, true, std::nullopt, [&](CompletionRecord r) { sent.push_back(std::move(r)); });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].case_id, 7u);
  EXPECT_EQ(sent[0].outcome.kind, OutcomeKind::failed);
  EXPECT_EQ(sent[0].stdout_bytes, "printed\nError: gave up\n");
  EXPECT_FALSE(sent[0].exec_time.has_value());
  EXPECT_EQ(current_capture(), nullptr);
}

// Passing limits, even default ones, is what starts the clock; the test above passes none and
// expects no time.
TEST(ExecuteCase, MeasuresTimeOnlyWithTimeLimits) {
  CaseDescriptor desc = describe({});
  desc.case_function.test = [] { return CaseResult(); };
  std::optional<CompletionRecord> sent;
  execute_case(0, desc, false, TimeLimits{}, [&](CompletionRecord r) { sent = std::move(r); });
  ASSERT_TRUE(sent);
  EXPECT_TRUE(sent->exec_time.has_value());
  EXPECT_EQ(sent->outcome.kind, OutcomeKind::ok);
}

// How a case that skips ends: on its own thread, on threads it started, whatever it expected,
// and against failures elsewhere in the case, which always win (in either order).
TEST(ExecuteCase, ASkipEndsTheCaseAsIgnoredUnlessAnythingInItFailed) {
  struct Ending {
    const char* label;
    ShouldPanic expectation;
    TestFunction body;
    OutcomeKind kind;
    const char* reported = "";  ///< what the output of a failed case holds
  };
  const ShouldPanic expected{ShouldPanic::Form::expected, {}};
  // Bodies that end in skip or fail have no return statement, so they name CaseResult as their
  // return type; the lambda would otherwise be deduced to return void.
  const std::vector<Ending> endings = {
      {"the body skips after printing", {}, [] () -> CaseResult {
         current_capture()->append("not shown\n");
         skip("no bash here");
       }, OutcomeKind::ignored},
      {"a spawned thread skips, the body goes on", {}, [] {
         // The join puts the thread's end before the body's, so the skip is known when the endings
         // are merged.
         spawn_thread([] { skip("no bash here"); }).join();
         current_capture()->append("after the join\n");
         return CaseResult();
       }, OutcomeKind::ignored},
      {"an async task skips, its future rethrows", {}, [] {
         // get() rethrows the Skip on the case's own thread, where the case boundary catches it
         // like one raised by the body itself.
         std::async(std::launch::async, [] { skip("no bash here"); }).get();
         return CaseResult();
       }, OutcomeKind::ignored},
      {"a should-panic case skips", expected, [] () -> CaseResult { skip("no bash here"); }, OutcomeKind::ignored},
      {"a thread skips, then the body fails", {}, [] () -> CaseResult {
         spawn_thread([] { skip("no bash here"); }).join();
         fail("checked after the skip");
       }, OutcomeKind::failed, "checked after the skip\n"},
      {"a thread fails, then the body skips", {}, [] () -> CaseResult {
         spawn_thread([] { fail("checked on a thread"); }).join();
         skip("no bash here");
       }, OutcomeKind::failed, "checked on a thread\n"},
      {"one thread skips, another fails", {}, [] {
         spawn_thread([] { skip("no bash here"); }).join();
         spawn_thread([] { fail("checked on a thread"); }).join();
         return CaseResult();
       }, OutcomeKind::failed, "checked on a thread\n"},
      {"a thread skips, the body returns a failure text", {}, [] {
         spawn_thread([] { skip("no bash here"); }).join();
         return CaseResult("gave up");
       }, OutcomeKind::failed, "Error: gave up\n"},
  };
  for (const Ending& ending : endings) {
    CaseDescriptor desc = describe(ending.expectation);
    desc.case_function.test = ending.body;
    std::vector<CompletionRecord> sent;
    // Limits are passed so that the clock does run; the missing time of an ignored case then shows
    // that the skip dropped it.
    execute_case(3, desc, true, TimeLimits{}, [&](CompletionRecord r) { sent.push_back(std::move(r)); });
    ASSERT_EQ(sent.size(), 1u) << ending.label;
    const CompletionRecord& record = sent[0];
    EXPECT_EQ(record.outcome.kind, ending.kind) << ending.label;
    if (ending.kind == OutcomeKind::ignored) {
      EXPECT_EQ(record.desc.ignore_message, std::optional<std::string_view>("no bash here")) << ending.label;
      EXPECT_EQ(record.stdout_bytes, "") << ending.label;
      EXPECT_FALSE(record.exec_time) << ending.label;
    } else {
      // Only a part is searched for, because a report puts a line with the thread id and position
      // before the message.
      EXPECT_NE(record.stdout_bytes.find(ending.reported), std::string::npos) << record.stdout_bytes;
    }
    EXPECT_EQ(current_thread_failures(), nullptr) << ending.label;
  }
}

// An empty reason is still a skip: execute_case asks whether skip_reason is set, not whether it
// holds any text.
TEST(ExecuteCase, AnEmptySkipReasonIsShownAsAnEmptyIgnoreMessage) {
  CaseDescriptor desc = describe({});
  desc.case_function.test = [] () -> CaseResult { skip(""); };
  std::optional<CompletionRecord> sent;
  execute_case(0, desc, false, std::nullopt, [&](CompletionRecord r) { sent = std::move(r); });
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->outcome.kind, OutcomeKind::ignored);
  EXPECT_EQ(sent->desc.ignore_message, std::optional<std::string_view>(""));
}

// Both reasons are compared only after both cases have ended. At 100 characters they are too long
// for the in-object storage of the usual std::string implementations, so a record that pointed
// into a finished case's string would refer to freed memory.
TEST(ExecuteCase, SkipReasonsOutliveTheirCases) {
  std::vector<CompletionRecord> sent;
  // The plus turns each lambda into a plain function pointer; two lambdas have different types,
  // and the loop could not deduce one element type from the list.
  for (const TestFunction body : {+[] () -> CaseResult { skip(std::string(100, 'a')); },
                                  +[] () -> CaseResult { skip(std::string(100, 'b')); }}) {
    CaseDescriptor desc = describe({});
    desc.case_function.test = body;
    execute_case(0, desc, false, std::nullopt, [&](CompletionRecord r) { sent.push_back(std::move(r)); });
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].desc.ignore_message, std::optional<std::string_view>(std::string(100, 'a')));
  EXPECT_EQ(sent[1].desc.ignore_message, std::optional<std::string_view>(std::string(100, 'b')));
}

}  // namespace
}  // namespace runner

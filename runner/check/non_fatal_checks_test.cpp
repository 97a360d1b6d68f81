// Checks that let their case go on, run in real cases: how the case ends, what its output and
// its outcome hold.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runner/check/assertions.h"
#include "runner/check/exception_checks.h"
#include "runner/check/matchers.h"
#include "runner/run/capture.h"
#include "runner/run/context.h"
#include "runner/run/execute_case.h"
#include "runner/run/skip.h"

namespace runner {
namespace {

// Runs tiny cases through execute_case from inside a GoogleTest case and examines the completion
// record each one sends. run_checked_case builds a descriptor around a body, optionally with an
// expected failure, and hands back the record; the outer EXPECT and ASSERT macros then judge its
// outcome kind, its joined failures text and its captured output. Many RUNNER_ checks inside the
// bodies are meant to fail, so it is the outer macros that decide whether a test passes. Bodies
// capture nothing and report progress through file-level or static variables, which the tests that
// read them set afresh.
CompletionRecord run_checked_case(TestFunction body, ShouldPanic expectation = {}) {
  CaseDescriptor desc;
  desc.name = "checks";
  desc.should_panic = std::move(expectation);
  desc.case_function.test = body;
  std::optional<CompletionRecord> sent;
  // The callback holds sent by reference, so the record has to arrive before execute_case returns.
  execute_case(0, desc, true, std::nullopt, [&](CompletionRecord r) { sent = std::move(r); });
  EXPECT_TRUE(sent);
  // With no record the EXPECT above has already failed the test; a default record avoids reading
  // an empty optional.
  return sent ? std::move(*sent) : CompletionRecord{};
}

// Where this file's checks report from.
std::string check_line(int line) { return std::string(__FILE__) + ":" + std::to_string(line) + ":"; }

int first_check_line = 0;
int reached_the_end = 0;

TEST(NonFatalChecks, EveryFailureIsShownInOrderAndTheCaseFailsOnce) {
  reached_the_end = 0;
  const CompletionRecord record = run_checked_case([] {
    // __LINE__ + 1 names the check directly below, and the second check is looked up one line
    // after that, so these three lines must stay adjacent.
    first_check_line = __LINE__ + 1;
    RUNNER_EXPECT_EQ(1 + 1, 3);
    RUNNER_EXPECT_EQ(std::string("a"), "b", "second");
    // Passes, and must leave no trace: the failures text is later required to end with the second
    // failure.
    RUNNER_EXPECT_EQ(2, 2);
    reached_the_end = 1;
    return CaseResult();
  });
  EXPECT_EQ(reached_the_end, 1);
  EXPECT_EQ(record.outcome.kind, OutcomeKind::failed);
  // The heading quotes the operands as written, 1 + 1, while left and right give their values, 2
  // and 3.
  const std::string first = "assertion `left == right` failed: 1 + 1 == 3\n  left: 2\n right: 3";
  const std::string second = "assertion `left == right` failed: std::string(\"a\") == \"b\": second\n"
                             "  left: \"a\"\n right: \"b\"";
  // The report of each, in the case's output, in order.
  const std::string& out = record.stdout_bytes;
  const std::size_t first_at = out.find(") failed a check at " + check_line(first_check_line));
  const std::size_t second_at = out.find(") failed a check at " + check_line(first_check_line + 1));
  // A missing report must stop the test here: npos is the largest size_t, so without the second
  // report the order comparison below would still hold.
  ASSERT_NE(first_at, std::string::npos) << out;
  ASSERT_NE(second_at, std::string::npos) << out;
  EXPECT_LT(first_at, second_at);
  EXPECT_NE(out.find(first + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find(second + "\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("panicked"), std::string::npos) << out;
  // Every failure in one text, for reports that name failures so.
  const std::string prefix = check_line(first_check_line);
  EXPECT_TRUE(record.outcome.failures.starts_with(prefix)) << record.outcome.failures;
  // Each entry reads file:line:column: message and ends in a newline, so the leading colon and
  // space pin the start of the message.
  EXPECT_NE(record.outcome.failures.find(": " + first + "\n"), std::string::npos) << record.outcome.failures;
  EXPECT_TRUE(record.outcome.failures.ends_with(": " + second + "\n")) << record.outcome.failures;
}

TEST(NonFatalChecks, AFatalFailureAfterThemShowsThemAll) {
  reached_the_end = 0;
  const CompletionRecord record = run_checked_case([] {
    RUNNER_EXPECT(1 > 2);
    RUNNER_EXPECT_THAT(std::string("SENT:x"), runner::contains("NO_PERCH"));
    // Ends the body, so reached_the_end stays 0, yet its failure joins the two recorded before it.
    RUNNER_ASSERT_EQ(3, 4);
    reached_the_end = 1;
    return CaseResult();
  });
  EXPECT_EQ(reached_the_end, 0);
  EXPECT_EQ(record.outcome.kind, OutcomeKind::failed);
  const std::string& failures = record.outcome.failures;
  const std::size_t condition = failures.find(": assertion failed: 1 > 2\n");
  const std::size_t match = failures.find(": assertion `value matches` failed: std::string(\"SENT:x\")\n");
  const std::size_t fatal = failures.find(": assertion `left == right` failed: 3 == 4\n");
  ASSERT_NE(condition, std::string::npos) << failures;
  ASSERT_NE(match, std::string::npos) << failures;
  ASSERT_NE(fatal, std::string::npos) << failures;
  EXPECT_LT(condition, match);
  EXPECT_LT(match, fatal);
  // The fatal check is reported as a panic, unlike the checks that let the body go on.
  EXPECT_NE(record.stdout_bytes.find(") panicked at "), std::string::npos) << record.stdout_bytes;
}

TEST(NonFatalChecks, ACaseThatEndsAtItsFirstFailureNamesNoOther) {
  const CompletionRecord record = run_checked_case([] {
    RUNNER_ASSERT_EQ(3, 4);
    return CaseResult();
  });
  EXPECT_EQ(record.outcome.kind, OutcomeKind::failed);
  // A lone fatal failure leaves the joined text empty; in the test above, where other checks had
  // failed before it, the text holds the fatal one too.
  EXPECT_EQ(record.outcome.failures, "");
  const CompletionRecord passed = run_checked_case([] {
    RUNNER_EXPECT_EQ(4, 4);
    return CaseResult();
  });
  EXPECT_EQ(passed.outcome.kind, OutcomeKind::ok);
  EXPECT_EQ(passed.stdout_bytes, "");
}

TEST(NonFatalChecks, FailuresOnThreadsTheCaseStartedCountForIt) {
  const CompletionRecord record = run_checked_case([] {
    // Joined at once, so the failure is recorded before the body returns and the two threads run
    // one after the other.
    spawn_thread([] { RUNNER_EXPECT_EQ(1, 2, "on a spawned thread"); }).join();
    // The expression throws nothing, which is itself the failure.
    spawn_thread([] { RUNNER_EXPECT_THROWS(static_cast<void>(0), std::exception); }).join();
    return CaseResult();
  });
  EXPECT_EQ(record.outcome.kind, OutcomeKind::failed);
  EXPECT_NE(record.outcome.failures.find("on a spawned thread"), std::string::npos) << record.outcome.failures;
  EXPECT_NE(record.outcome.failures.find("throws std::exception"), std::string::npos) << record.outcome.failures;
}

TEST(NonFatalChecks, ASkipAfterThemDoesNotHideThem) {
  // The return type is spelled out because the body has no return statement and would otherwise
  // deduce void.
  const CompletionRecord record = run_checked_case([]() -> CaseResult {
    RUNNER_EXPECT(false);
    skip("no bash here");
  });
  EXPECT_EQ(record.outcome.kind, OutcomeKind::failed);
  EXPECT_NE(record.outcome.failures.find("assertion failed: false"), std::string::npos);
}

TEST(NonFatalChecks, AnExpectedFailureIsMetByThem) {
  const CompletionRecord expected = run_checked_case(
      [] {
        RUNNER_EXPECT_EQ(1, 2, "first");
        RUNNER_EXPECT_EQ(1, 3, "second");
        return CaseResult();
      },
      {ShouldPanic::Form::expected_with_text, "second"});
  // The expected text stands only in the second failure, so the match has to look past the first.
  EXPECT_EQ(expected.outcome.kind, OutcomeKind::ok);
  const CompletionRecord other_text = run_checked_case(
      [] {
        RUNNER_EXPECT_EQ(1, 2, "first");
        return CaseResult();
      },
      {ShouldPanic::Form::expected_with_text, "second"});
  // Failing is not enough: the sole failure says first, not second, so the expectation is unmet,
  // and the failure stays listed.
  EXPECT_EQ(other_text.outcome.kind, OutcomeKind::failed_with_message);
  EXPECT_NE(other_text.outcome.failures.find("first"), std::string::npos);
}

TEST(RecordFailure, IsThePublicWayToReportSeveralMismatchesOfOneCase) {
  const CompletionRecord record = run_checked_case([] {
    for (int row = 0; row < 3; ++row)
      if (row != 1) record_failure("row " + std::to_string(row) + " differs", SourceLocation{"rows.txt", 10u + row, 1});
    return CaseResult();
  });
  EXPECT_EQ(record.outcome.kind, OutcomeKind::failed);
  EXPECT_EQ(record.outcome.failures, "rows.txt:10:1: row 0 differs\nrows.txt:12:1: row 2 differs\n");
  EXPECT_NE(record.stdout_bytes.find(") failed a check at rows.txt:12:1:\nrow 2 differs\n"), std::string::npos)
      << record.stdout_bytes;
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

// A tear-down that fails a fatal check: no failure may leave a destructor, so the check records
// its failure against the case and the destructor goes on, after a passing body and while a
// failure of the body unwinds alike. The case fails with every failure; nothing ends the process.
struct ClosesItsHandles {
  ~ClosesItsHandles() {
    // open_handles starts at 1 and nothing changes it, so this check fails in every run of the
    // destructor.
    RUNNER_ASSERT_EQ(open_handles, 0, "every handle closed");
    // Counted only if the failed check lets control come back.
    ++destructors_finished;
  }
  int open_handles = 1;
  // Shared by both cases of the test, which therefore resets it first and expects 2 at the end.
  static inline int destructors_finished = 0;
};

TEST(NonFatalChecks, AFatalCheckInADestructorFailsTheCase) {
  ClosesItsHandles::destructors_finished = 0;
  const CompletionRecord after_passing = run_checked_case([] {
    ClosesItsHandles handles;
    return CaseResult();
  });
  EXPECT_EQ(after_passing.outcome.kind, OutcomeKind::failed);
  EXPECT_NE(after_passing.outcome.failures.find("failed: open_handles == 0: every handle closed"), std::string::npos)
      << after_passing.outcome.failures;
  const CompletionRecord while_unwinding = run_checked_case([] {
    // The check below fails first; unwinding then destroys handles, and the destructor adds its
    // own failure.
    ClosesItsHandles handles;
    RUNNER_ASSERT_EQ(2 + 2, 5);
    return CaseResult();
  });
  EXPECT_EQ(while_unwinding.outcome.kind, OutcomeKind::failed);
  EXPECT_NE(while_unwinding.stdout_bytes.find("every handle closed"), std::string::npos) << while_unwinding.stdout_bytes;
  EXPECT_NE(while_unwinding.stdout_bytes.find("2 + 2 == 5"), std::string::npos) << while_unwinding.stdout_bytes;
  EXPECT_EQ(ClosesItsHandles::destructors_finished, 2);
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

// A context names the round of each failure recorded while it lives, the outer context first,
// and is gone once its scope ends.
TEST(NonFatalChecks, AContextIsShownUnderEveryFailureWhileItLives) {
  const CompletionRecord record = run_checked_case([] {
    RUNNER_CONTEXT("the rounds of ", "a ledger");
    for (int round = 0; round < 3; ++round) {
      // Built anew in each round and destroyed at its end, so it cannot label a later failure.
      RUNNER_CONTEXT("round ", round);
      // Fails in round 1 alone, since 0 and 2 differ from 1.
      RUNNER_EXPECT_NE(round, 1);
    }
    {
      // Its scope closes before the next failure, so its text must not show up anywhere.
      RUNNER_CONTEXT("never shown");
    }
    // Only the outer context is still alive here.
    runner::fail("after the loop");
    return CaseResult();
  });
  EXPECT_EQ(record.outcome.kind, OutcomeKind::failed);
  const std::string& out = record.stdout_bytes;
  EXPECT_NE(out.find("  left: 1\n right: 1\n  context: the rounds of a ledger\n  context: round 1\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("after the loop\n  context: the rounds of a ledger\n"), std::string::npos) << out;
  // Round 0 passed, and a context is printed only beneath a failure.
  EXPECT_EQ(out.find("round 0"), std::string::npos) << out;
  EXPECT_EQ(out.find("never shown"), std::string::npos) << out;
  EXPECT_NE(record.outcome.failures.find("context: round 1"), std::string::npos) << record.outcome.failures;
}

}  // namespace
}  // namespace runner

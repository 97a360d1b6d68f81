/*
 * Runs small bodies as a case's worker would and checks what text reached the buffer and how
 * helper threads ended. run_as_case routes the streams, gives the calling thread a buffer and a
 * failure record, runs the body, undoes the set-up and only then returns results to compare.
 * Bodies join their threads before returning, because taking the text closes the buffer. The other
 * tests drive the buffer, the routing or the stream reset directly.
 */
#include "runner/run/capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "runner/run/case_threads.h"
#include "runner/run/failure.h"
#include "runner/run/skip.h"

namespace runner {
namespace {

// Captures what `body` and the threads it starts print, as a case's worker would. The capture
// target is cleared before anything is checked, so the test's own messages reach the console.
struct CaseRun {
  std::string output;
  std::optional<FailurePayload> thread_failure;
  std::optional<std::string> thread_skip;
};

CaseRun run_as_case(const std::function<void()>& body) {
  install_stream_capture();
  auto buffer = std::make_shared<CaptureBuffer>();
  auto failures = std::make_shared<ThreadFailures>();
  set_current_capture(buffer);
  set_current_thread_failures(failures);
  body();
  set_current_capture(nullptr);
  set_current_thread_failures(nullptr);
  remove_stream_capture();
  return CaseRun{buffer->take(), failures->first(), failures->first_skip()};
}

TEST(Capture, CStdioAndCppStreamsShareTheThreadsTargetInWriteOrder) {
  const CaseRun run = run_as_case([] {
    std::printf("printf %d\n", 1);
    std::cout << "cout\n";
    std::puts("puts");
    // The count includes the newline: six letters and '\n' make 7.
    std::fwrite("fwrite\n", 1, 7, stdout);
    std::fputs("fputs to stderr\n", stderr);
    std::cerr << "cerr\n";
    // No newline follows, so the '!' shows that an unfinished line is in the buffer too once the
    // body has returned.
    std::putchar('!');
  });
  EXPECT_EQ(run.output, "printf 1\ncout\nputs\nfwrite\nfputs to stderr\ncerr\n!");
}

TEST(Capture, ThreadsStartedByAnyMeansInheritTheTarget) {
  const CaseRun run = run_as_case([] {
    // Each thread is joined before the next one starts, which fixes the order of the expected
    // lines.
    std::thread([] {
      std::printf("plain thread\n");
      // Started by a thread that itself only inherited its target, so the target must pass on
      // through a second generation.
      std::thread([] { std::cout << "its own thread\n"; }).join();
    }).join();
    std::async(std::launch::async, [] { std::puts("async"); }).get();
    spawn_thread([] { std::cerr << "spawned\n"; }).join();
  });
  EXPECT_EQ(run.output, "plain thread\nits own thread\nasync\nspawned\n");
  EXPECT_FALSE(run.thread_failure);
}

TEST(Capture, AFailureOrExceptionEndsOnlyItsThreadAndIsRecorded) {
  struct Ending {
    std::function<void()> body;
    const char* message;
  };
  for (const Ending& ending :
       {Ending{[] { fail("checked on a thread"); }, "checked on a thread"},
        Ending{[] { throw std::runtime_error("thrown"); }, "uncaught exception of type std::runtime_error: thrown"}}) {
    const CaseRun run = run_as_case([&] {
      std::thread(ending.body).join();
      // Printed only if the failure stayed inside the joined thread and the calling thread still
      // writes to the same buffer.
      std::cout << "after\n";
    });
    ASSERT_TRUE(run.thread_failure) << ending.message;
    EXPECT_EQ(run.thread_failure->display_text(), ending.message);
    // The search stops at the parenthesis, so the test does not depend on what the report prints
    // after it.
    EXPECT_NE(run.output.find("\nthread '<unnamed>' ("), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(std::string(ending.message) + "\n"), std::string::npos) << run.output;
    EXPECT_TRUE(run.output.ends_with("after\n")) << run.output;
  }
}

TEST(Capture, ASkipOnAPlainThreadEndsOnlyThatThreadAndIsRecordedApartFromFailures) {
  const CaseRun run = run_as_case([] {
    std::thread([] {
      std::puts("the thread looks for bash");
      skip("no bash here");
    }).join();
    // Starts after the first thread has been joined, so its reason comes second and must not
    // replace the recorded one.
    std::thread([] { skip("a later reason"); }).join();
    std::cout << "after the joins\n";
  });
  EXPECT_EQ(run.thread_skip, std::optional<std::string>("no bash here"));
  EXPECT_FALSE(run.thread_failure);
  EXPECT_EQ(run.output, "the thread looks for bash\nafter the joins\n");
}

// Only a case can be skipped: a thread of no case that skips is reported as a failure would be.
TEST(Capture, ASkipOnAThreadOfNoCaseIsReportedAsAMisuse) {
  // Set up by hand because run_as_case would also set a failure record. Without one, the new
  // thread counts as belonging to no case, while the buffer still catches its report.
  install_stream_capture();
  auto buffer = std::make_shared<CaptureBuffer>();
  set_current_capture(buffer);
  spawn_thread([] { skip("no bash here"); }).join();
  set_current_capture(nullptr);
  remove_stream_capture();
  const std::string output = buffer->take();
  EXPECT_NE(output.find("runner::skip outside a case: no bash here\n"), std::string::npos) << output;
}

TEST(Capture, ATakenBufferSendsLaterOutputOnToTheConsole) {
  CaptureBuffer buffer;
  EXPECT_TRUE(buffer.append("kept"));
  EXPECT_EQ(buffer.take(), "kept");
  EXPECT_FALSE(buffer.append("late"));
  EXPECT_EQ(buffer.contents(), "");
}

TEST(Capture, ResetPutsTheStandardStreamsBackAsTheyWereInstalled) {
  install_stream_capture();
  const std::ios_base::fmtflags flags = std::cout.flags();
  const std::locale locale = std::cout.getloc();
  std::cout << std::hex << std::uppercase;
  std::cout.fill('*');
  std::cout.precision(2);
  std::cout.width(9);
  // A locale built with a replaced facet has no name and so compares unequal to the saved one. The
  // locale owns the new facet and deletes it.
  std::cout.imbue(std::locale(std::locale::classic(), new std::numpunct<char>));
  std::cerr.setstate(std::ios_base::badbit);
  std::clog.setstate(std::ios_base::failbit);
  reset_standard_streams();
  EXPECT_EQ(std::cout.flags(), flags);
  // A space, precision 6 and width 0 are the values a standard stream starts with, so these checks
  // need no saved copy.
  EXPECT_EQ(std::cout.fill(), ' ');
  EXPECT_EQ(std::cout.precision(), 6);
  EXPECT_EQ(std::cout.width(), 0);
  EXPECT_TRUE(std::cout.getloc() == locale);
  EXPECT_TRUE(std::cerr.good());
  EXPECT_TRUE(std::clog.good());
  remove_stream_capture();
}

}  // namespace
}  // namespace runner

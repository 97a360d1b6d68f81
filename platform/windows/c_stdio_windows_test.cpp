/*
 * Checks that what C stdio writes to stdout and stderr reaches a writer function whole and in
 * order, that other FILE streams are left alone, and that wide output to a routed stream is
 * refused. Each test hands a lambda to a helper that installs the recorder, runs the lambda, puts
 * the streams back and returns the recorded writes. Assertions come after that, because a failure
 * message printed while routed would be recorded too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/c_stdio.h"
#include "platform/fd_io.h"

namespace platform {
namespace {

struct Write {
  int fd;
  std::string bytes;
  // The thread the writer ran on; comparing it with the calling thread shows that output is not
  // handed to another one.
  std::thread::id thread;
  bool operator==(const Write&) const = default;
};

std::mutex writes_mutex;
std::vector<Write> writes;

bool record(int fd, std::string_view bytes) {
  std::lock_guard lock(writes_mutex);
  writes.push_back(Write{fd, std::string(bytes), std::this_thread::get_id()});
  return true;
}

/// Runs `body` with the C streams routed to `record`, and returns what reached it. Nothing
/// inside may report to the console: the test framework writes with C stdio itself.
std::vector<Write> routed_writes(const std::function<void()>& body) {
  writes.clear();
  // A failed setup comes back as one entry with fd -1, so it trips both the size check and the
  // checks for an empty list.
  if (!route_c_stdio(&record)) return {Write{-1, "route_c_stdio failed", {}}};
  body();
  restore_c_stdio();
  std::lock_guard lock(writes_mutex);
  return writes;
}

TEST(CStdioWindows, EachCallReachesTheWriterWholeOnTheWritingThread) {
  std::thread::id helper;
  const std::vector<Write> got = routed_writes([&] {
    std::printf("printf %d and %s\n", 42, "text");  // MinGW's own printf, one character at a time
    __ms_printf("runtime printf %d\n", 7);            // the C runtime's printf
    __ms_fprintf(stderr, "runtime fprintf %s\n", "to stderr");
    std::puts("puts");
    std::fputs("fputs", stdout);
    std::fwrite("fwrite", 1, 6, stdout);
    std::putchar('c');
    std::fprintf(stderr, "fprintf %s\n", "to stderr");
    std::putc('p', stderr);
    std::thread thread([] { std::printf("from %s thread\n", "another"); });
    // The id has to be read before join(), after which the thread object no longer has one.
    helper = thread.get_id();
    thread.join();
  });
  const std::thread::id self = std::this_thread::get_id();
  const std::vector<Write> want = {
      {stdout_fd, "printf 42 and text\n", self},   {stdout_fd, "runtime printf 7\n", self},
      {stderr_fd, "runtime fprintf to stderr\n", self}, {stdout_fd, "puts\n", self},
      {stdout_fd, "fputs", self},                  {stdout_fd, "fwrite", self},
      {stdout_fd, "c", self},                      {stderr_fd, "fprintf to stderr\n", self},
      {stderr_fd, "p", self},                      {stdout_fd, "from another thread\n", helper}};
  // Stops the test on a mismatch, since the loop below indexes `got` by positions in `want`.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].fd, want[i].fd) << i;
    EXPECT_EQ(got[i].bytes, want[i].bytes) << i;
    EXPECT_EQ(got[i].thread, want[i].thread) << i << ": " << want[i].bytes;
  }
}

TEST(CStdioWindows, OtherStreamsKeepTheirOwnWay) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::vector<Write> got = routed_writes([&] {
    std::fprintf(file, "fprintf %d,", 1);
    __ms_fprintf(file, "runtime fprintf %d,", 2);
    std::fputs("fputs,", file);
    std::fwrite("fwrite,", 1, 7, file);
    std::fputc('c', file);
  });
  // The message is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(got.empty()) << got.front().bytes;
  std::rewind(file);
  char text[128] = {};
  const std::size_t size = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(text, size), "fprintf 1,runtime fprintf 2,fputs,fwrite,c");
}

// MinGW's wprintf ignores what each character's write returns, so its output is only lost.
TEST(CStdioWindows, WideOutputToARoutedStreamFails) {
  // Both start at 0, which is neither WEOF nor EOF, so the test also fails if the calls are never
  // made.
  wint_t wide_put = 0;
  int wide_string = 0;
  const std::vector<Write> got = routed_writes([&] {
    wide_put = std::fputwc(L'x', stdout);
    wide_string = std::fputws(L"text", stderr);
    (void)std::wprintf(L"%d", 1);
  });
  EXPECT_EQ(wide_put, WEOF);
  EXPECT_EQ(wide_string, EOF);
  EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace platform

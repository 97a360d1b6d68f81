/*
 * Captures the calling thread's stack as numbered text lines, demangling C++ names where the
 * symbol text has one. Any frame that cannot be parsed or demangled is shown as backtrace_symbols
 * wrote it, so no frame is dropped.
 */
#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/backtrace.h"

namespace platform {
namespace {

// backtrace_symbols gives "module(mangled+offset) [address]"; show the demangled name.
std::string readable_frame(const char* symbol) {
  std::string line(symbol);
  const auto open = line.find('(');
  const auto plus = line.find('+', open == std::string::npos ? 0 : open);
  // "app(_Z3foov+0x1a) [0x55]" yields "_Z3foov" and ends as "foo()  [app]"; "app(+0x1a) [0x55]"
  // holds no name and stays whole.
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return line;
  const std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !demangled) return line;
  return std::string(demangled.get()) + "  [" + line.substr(0, open) + "]";
}

}  // namespace

std::string capture_backtrace(bool full) {
  constexpr int max_frames = 128;
  void* frames[max_frames];
  const int count = ::backtrace(frames, max_frames);
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), std::free);
  std::string out = "stack backtrace:\n";
  // A short trace leaves out the frames of the failure machinery itself.
  const int first = full ? 0 : std::min(count, 3);
  // Numbering restarts at 0 after the skipped frames; a trace of three frames or fewer leaves a
  // short one empty.
  for (int i = first; i < count; ++i) {
    out += "  " + std::to_string(i - first) + ": ";
    out += symbols ? readable_frame(symbols.get()[i]) : std::string("<unknown>");
    out += '\n';
  }
  return out;
}

}  // namespace platform

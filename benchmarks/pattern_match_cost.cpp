// The cost of judging texts against golden texts with placeholders, for
// benchmarks/pattern_match_cost.sh: one case a run, so that its peak memory is its own.
//
//   pattern_match_cost long-line <bytes>   one line against `[..]` + 4000 a + `[..]`
//   pattern_match_cost long-line-miss <bytes>   the same, never matching
//   pattern_match_cost dot-run <lines>     lines against `...`, 1000 `x [..]` lines, `y`, `...`
//   pattern_match_cost dot-plain <lines>   lines against `...`, 1000 `x` lines, `y`, `...`
//   pattern_match_cost update <lines>      what update mode writes for lines that replace one
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runner/golden/pattern_match.h"

namespace {

// A line of about `bytes` bytes that holds no run of 4000 a but almost: a plain search would
// compare thousands of bytes at every place. With `matching`, such a run ends it.
std::string long_line(std::size_t bytes, bool matching) {
  std::string line;
  line.reserve(bytes + 4000);
  while (line.size() < bytes) (line += std::string(3999, 'a')) += 'b';
  if (matching) line += std::string(4000, 'a');
  return line + "\n";
}

std::string repeated(std::string_view line, std::size_t count) {
  std::string text;
  text.reserve(line.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += line;
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: pattern_match_cost long-line|long-line-miss|dot-run|dot-plain|update <size>\n",
               stderr);
    return 2;
  }
  const std::string_view which = argv[1];
  const auto size = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
  std::string golden, actual;
  if (which == "long-line" || which == "long-line-miss") {
    golden = "[..]" + std::string(4000, 'a') + "[..]\n";
    actual = long_line(size, which == "long-line");
  } else if (which == "dot-run") {
    golden = "...\n" + repeated("x [..]\n", 1000) + "y\n...\n";
    actual = repeated("x 1\n", size);
  } else if (which == "dot-plain") {
    golden = "...\n" + repeated("x\n", 1000) + "y\n...\n";
    actual = repeated("x\n", size);
  } else if (which == "update") {
    golden = "header [..]\nend\n";
    actual = "header 1\n" + repeated("line [..] ...\n", size);
  } else {
    std::fprintf(stderr, "unknown case %s\n", argv[1]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::string result;
  if (which == "update") {
    std::size_t written = 0;
    runner::golden::write_updated(runner::golden::align_lines(golden, actual, {}), {},
                          [&](std::string_view piece) { written += piece.size(); });
    result = "wrote " + std::to_string(written) + " bytes";
  } else {
    result = runner::golden::text_matches(golden, actual, {}) ? "matches" : "does not match";
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s %zu: %s in %.2fs (golden %zu bytes, actual %zu bytes)\n", argv[1], size, result.c_str(),
              seconds, golden.size(), actual.size());
  return 0;
}

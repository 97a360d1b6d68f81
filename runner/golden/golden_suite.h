#pragma once

#include <string>
#include <string_view>

namespace runner::golden {

/// Where a suite keeps its golden files, fixed when it is built.
struct GoldenSuite {
  std::string project_dir;  ///< failure texts name golden files relative to it
  std::string golden_dir;   ///< RUNNER_ASSERT_GOLDEN's file names are relative to it
  bool crlf_as_lf = false;  ///< text checks read CR LF as LF unless a check says otherwise
};

/// Declares the calling suite's directories; runner_add_suite(... GOLDEN_DIR) does so at static
/// initialisation, a suite that computes them itself before runner_main. The last call wins.
bool declare_golden_suite(std::string project_dir, std::string golden_dir, bool crlf_as_lf = false);

/// The declared directories; empty when the suite declared none.
GoldenSuite golden_suite();

/// Whether the suite declared a golden directory.
bool has_golden_suite();

/// Joins two path pieces with a forward slash, which every platform accepts.
std::string join_golden_path(std::string_view base, std::string_view relative);

/// The path relative to the suite's project directory when it lies inside it, else the path.
std::string suite_relative(std::string_view path);

/// The path's display text: invalid UTF-8 shown as U+FFFD, nothing else changed.
std::string display_text(std::string_view path);

/// What a check says of a golden file that is not there, whatever its kind: "golden file
/// <path relative to the project> does not exist (GOLDEN_UPDATE=1 writes it)".
std::string missing_golden_text(std::string_view path);

}  // namespace runner::golden

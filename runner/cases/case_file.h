#pragma once

// A golden case written as data: `<stem>.case.toml` in a suite's golden directory, with the
// tool's arguments, environment, standard input and working directory per step, and what is
// judged after each. README "Cases as files" lists the fields.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "runner/cases/tool_timeout.h"

namespace runner::cases {

/// Where something stands in a case file (1-based).
struct FilePosition {
  std::size_t line = 1;
  std::size_t column = 1;
};

/// A condition of `requires` or `unsupported`: `windows`, `posix`, `exec:<program>` or
/// `env:<VAR>`, each negated by a leading `!`.
struct Condition {
  std::string text;  ///< as written, `!` included
  FilePosition where;
};

/// What a step compares with golden files.
enum class Stream { exitcode, stdout_stream, stderr_stream };

struct CaseStep {
  FilePosition where;  ///< of its `[[step]]`
  std::optional<std::string> name;
  std::vector<std::string> args;
  std::optional<std::string> shell;  ///< a bash command line instead of `args`
  std::optional<std::string> stdin_text;
  std::optional<std::string> stdin_file;  ///< beside the case file
  FilePosition stdin_file_where;
  std::optional<std::vector<Stream>> check;
  std::vector<std::string> stdout_has;
  std::vector<std::string> stderr_has;
  std::vector<std::string> exists;
  FilePosition exists_where;
  std::vector<std::string> absent;
  FilePosition absent_where;
  bool ignore_result = false;
};

/// A `[patterns]` entry: `[NAME]` stands for what `expression` matches.
struct CasePattern {
  std::string name;
  std::string expression;
  FilePosition where;  ///< of its value
};

struct CaseFile {
  std::vector<Condition> requires_all;
  std::vector<Condition> unsupported;
  std::optional<ToolTimeout> timeout;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> env_remove;
  std::vector<CasePattern> patterns;
  std::optional<std::string> cwd;
  FilePosition cwd_where;  ///< of the value, as for each path below: it is checked again as the case runs
  std::vector<std::string> out_ignore;
  std::vector<CaseStep> steps;
};

/// The largest case file read: a case, not a data set.
inline constexpr std::size_t case_file_size_limit = std::size_t{1} << 20;

/// The deepest nesting read: brackets and braces within each other, or the parts of one dotted
/// key. A case needs a handful; the TOML reader recurses once per level, so a deeper file is
/// refused before it is handed over, and the stack it takes stays bounded.
inline constexpr std::size_t case_file_nesting_limit = 32;

/// A case file that cannot be used: "<file>:<line>:<column>: <what is wrong>".
struct CaseFileError {
  std::string text;
};

/// Reads the case from TOML text; `shown_path` names the file in errors. A NUL byte is refused
/// in every string but `step.stdin`, `step.stdout_has` and `step.stderr_has` (and in every
/// name): the others reach a process as an argument, a variable or a path, which cannot hold one.
std::variant<CaseFile, CaseFileError> parse_case_file(std::string_view text, std::string_view shown_path);

/// Whether a path relative to a case's folder or home stays inside it as written: not absolute,
/// no `..` component, not empty. Where its links lead is known only as the case runs
/// (leads_inside, paths.h).
bool stays_inside(std::string_view relative);

}  // namespace runner::cases

/*
 * Holds the one golden suite declaration of the process behind a mutex and builds the paths and
 * texts that depend on it. Declaring also attaches the run hooks; readers get a copy, so a later
 * declaration does not change what they hold.
 */
#include "runner/golden/golden_suite.h"

#include <mutex>

#include "platform/utf8.h"
#include "runner/golden/golden_part.h"

namespace runner::golden {
namespace {

struct Declared {
  std::mutex mutex;
  GoldenSuite suite;
  bool present = false;
};

// Reached from static initialisers of other files, so it is made on first use.
Declared& declared() {
  static Declared instance;
  return instance;
}

}  // namespace

bool declare_golden_suite(std::string project_dir, std::string golden_dir, bool crlf_as_lf) {
  Declared& d = declared();
  const std::lock_guard lock(d.mutex);
  d.suite = {std::move(project_dir), std::move(golden_dir), crlf_as_lf};
  d.present = true;
  // Runs with the non-recursive mutex held, so attaching must not call back into golden_suite() or
  // has_golden_suite().
  attach_golden_part();
  return true;
}

GoldenSuite golden_suite() {
  Declared& d = declared();
  const std::lock_guard lock(d.mutex);
  return d.suite;
}

bool has_golden_suite() {
  Declared& d = declared();
  const std::lock_guard lock(d.mutex);
  return d.present;
}

std::string join_golden_path(std::string_view base, std::string_view relative) {
  std::string joined(base);
  if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined += '/';
  joined += relative;
  return joined;
}

std::string suite_relative(std::string_view path) {
  // Joining with an empty piece ends the prefix in a slash: with project "/p", "/p/a" becomes "a"
  // while "/p2/a" stays whole. An undeclared suite gives an empty prefix, which the size test
  // rules out.
  const std::string prefix = join_golden_path(golden_suite().project_dir, "");
  if (prefix.size() > 1 && path.starts_with(prefix) && path.size() > prefix.size())
    return std::string(path.substr(prefix.size()));
  return std::string(path);
}

std::string display_text(std::string_view path) { return platform::decode_utf8_lossy(path); }

std::string missing_golden_text(std::string_view path) {
  std::string text = "golden file ";
  text += display_text(suite_relative(path));
  text += " does not exist (GOLDEN_UPDATE=1 writes it)";
  return text;
}

}  // namespace runner::golden

/*
 * Turns the TOML text of a case file into a CaseFile, or into one error message that starts with
 * path, line and column. parse_case_file first scans the raw text for deep nesting, then has
 * toml++ parse it, and last lets CaseFileReader walk the tables and check keys and values. The
 * scan must come before the parse, because the parser recurses on what the scan counts. A refusal
 * is thrown as Unusable from whatever depth finds it and caught in parse_case_file, so reading
 * ends at the first one and the caller receives it as a variant.
 */
#include "runner/cases/case_file.h"

#include <toml++/toml.h>

#include <charconv>
#include <initializer_list>
#include <system_error>
#include <vector>

#include "runner/golden/line_pattern.h"
#include "runner/text/linear_regex.h"

namespace runner::cases {
namespace {

// Ends reading at the first thing wrong with the file.
struct Unusable {
  CaseFileError error;
};

FilePosition position_of(const toml::source_region& region) {
  if (region.begin.line == 0) return {};
  return {region.begin.line, region.begin.column};
}

// The article is part of each name, because callers append it directly after "must be a string,
// not ".
std::string type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::array: return "an array";
    case toml::node_type::table: return "a table";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date-time";
    case toml::node_type::none: break;
  }
  return "nothing";
}

// Where `text` nests deeper than case_file_nesting_limit: brackets and braces outside strings
// and comments, each with the dots of the key that leads into it, and the dots of the key being
// read (a run of dots with no bracket, brace, comma or line end between them). Only what the
// TOML reader recurses on is counted, so the count is exact for a file it reads; one it refuses
// stops it before anything deep anyway.
std::optional<FilePosition> too_deep_at(std::string_view text) {
  FilePosition at;
  // A key's dots stay counted while the bracket it leads into is open. In `a.b = [[` the first
  // bracket stores 1 and makes the level 2; the second stores 0 and makes it 3.
  std::vector<std::size_t> opened;  // per open bracket or brace: the dots of the key before it
  std::size_t opened_dots = 0;      // their sum
  std::size_t dots = 0;
  const auto level = [&] { return opened.size() + opened_dots + dots; };
  std::size_t i = 0;
  const auto advance = [&](std::size_t count) {
    // The bound is tested for every byte, so asking for two at the end of the text moves by only
    // one.
    for (; count > 0 && i < text.size(); --count, ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte == '\n') {
        ++at.line;
        at.column = 1;
      } else if ((byte & 0xC0) != 0x80) {
        ++at.column;  // columns count characters, as the reader's do
      }
    }
  };
  // Skips a string that starts at `i` with `quote` (one or three of them).
  const auto skip_string = [&](char quote) {
    // An empty string `""` is not three quotes, so it opens with one quote and closes at the next.
    const bool multi_line = text.substr(i, 3) == std::string(3, quote);
    advance(multi_line ? 3 : 1);
    while (i < text.size()) {
      if (multi_line ? text.substr(i, 3) == std::string(3, quote) : text[i] == quote) {
        advance(multi_line ? 3 : 1);
        // A multi-line string may end in up to two more quotes of its own.
        while (multi_line && i < text.size() && text[i] == quote) advance(1);
        return;
      }
      // An unterminated string ends here without consuming the line end, so the main loop still
      // sees it and resets `dots`.
      if (!multi_line && text[i] == '\n') return;
      // In double quotes a backslash takes the next byte with it, so `\"` does not close the
      // string. In single quotes TOML has no escapes and a backslash is an ordinary byte.
      advance(quote == '"' && text[i] == '\\' ? 2 : 1);
    }
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      skip_string(c);
      // skip_string has already moved `i` past the string; the `advance(1)` at the end of the loop
      // would swallow the byte after it.
      continue;
    }
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') advance(1);
      continue;
    }
    if (c == '[' || c == '{') {
      opened.push_back(dots);
      opened_dots += dots;
      dots = 0;
      // Compares with `>` where the dot branch uses `>=`, since a key has one more part than dots.
      // Were the limit 3, `[[[` and `a.b.c` (two dots) would pass, while `[[[[` and `a.b.c.d`
      // (three dots) would be refused.
      if (level() > case_file_nesting_limit) return at;
    } else if (c == ']' || c == '}') {
      // A closing bracket without an opening one is passed over here; the parser reports it.
      if (!opened.empty()) {
        // Gives back the dots of the key that led into the bracket now closed.
        opened_dots -= opened.back();
        opened.pop_back();
      }
      dots = 0;
    } else if (c == ',' || c == '\n') {
      dots = 0;
    } else if (c == '.') {
      ++dots;  // a key has one part more than it has dots
      if (level() >= case_file_nesting_limit) return at;
    }
    advance(1);
  }
  return std::nullopt;
}

// Converts the parsed tables to the case types. Each helper takes the node and the name of its
// field, and either returns a checked value or leaves through fail_at, so its callers need no
// error handling.
class CaseFileReader {
 public:
  explicit CaseFileReader(std::string_view shown_path) : shown_path_(shown_path) {}

  // Being [[noreturn]], it lets a helper that returns a value end in a call to it. It is public
  // because parse_case_file reports nesting and syntax errors through it, which gives all messages
  // the same `path:line:column: ` start.
  [[noreturn]] void fail_at(FilePosition where, const std::string& what) const {
    throw Unusable{{std::string(shown_path_) + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) +
                    ": " + what}};
  }

  CaseFile read(const toml::table& top) {
    CaseFile file;
    // toml::table keeps its keys sorted, so when several are wrong, the one reported follows key
    // order and not the order in the file.
    for (auto&& [key, node] : top) {
      const std::string_view name = key.str();
      const std::string field(name);
      if (name == "requires") {
        file.requires_all = conditions(node, field);
      } else if (name == "unsupported") {
        file.unsupported = conditions(node, field);
      } else if (name == "timeout") {
        file.timeout = seconds(node, field);
      } else if (name == "env") {
        file.env = string_table(node, field);
      } else if (name == "env_remove") {
        file.env_remove = strings(node, field);
      } else if (name == "patterns") {
        file.patterns = patterns(node, field);
      } else if (name == "cwd") {
        file.cwd = inside_path(node, field);
        file.cwd_where = position_of(node.source());
      } else if (name == "out_ignore") {
        file.out_ignore = strings(node, field);
      } else if (name == "step") {
        steps(node, file);
      } else {
        // Refusing unknown keys makes a misspelt `timeout` an error instead of a limit that
        // silently does not apply.
        fail_at(position_of(key.source()), "unknown key `" + field + "`");
      }
    }
    // Checked after the loop, when every key has been seen. No node exists to point at, so the
    // default position is used.
    if (file.steps.empty()) fail_at({}, "no [[step]]: a case runs the tool at least once");
    check_step_names(file);
    return file;
  }

 private:
  // `field` is the label in messages and also decides whether NUL bytes are allowed. step() builds
  // it as `step.` plus the key and strings() appends `[]`, so renaming a key there means changing
  // the comparison here too.
  std::string string_value(const toml::node& node, const std::string& field) const {
    const auto* text = node.as_string();
    if (text == nullptr) fail_at(position_of(node.source()), "`" + field + "` must be a string, not " + type_name(node));
    // Bytes written to standard input or looked for in output may be anything.
    const bool bytes_only = field == "step.stdin" || field == "step.stdout_has[]" || field == "step.stderr_has[]";
    if (!bytes_only) refuse_nul(text->get(), node.source(), "`" + field + "`");
    return text->get();
  }

  // A NUL byte ends a C string: an argument, a variable or a path holding one would reach the
  // process cut short, or shift what follows it.
  void refuse_nul(std::string_view text, const toml::source_region& where, const std::string& what) const {
    if (text.find('\0') != std::string_view::npos)
      fail_at(position_of(where), what + " holds a NUL byte (\\u0000), which no argument, variable or path can carry");
  }

  bool bool_value(const toml::node& node, const std::string& field) const {
    if (const auto* flag = node.as_boolean()) return flag->get();
    fail_at(position_of(node.source()), "`" + field + "` must be a boolean, not " + type_name(node));
  }

  std::vector<std::string> strings(const toml::node& node, const std::string& field) const {
    const auto* array = node.as_array();
    if (array == nullptr)
      fail_at(position_of(node.source()), "`" + field + "` must be an array of strings, not " + type_name(node));
    std::vector<std::string> values;
    // One element of the wrong type refuses the whole array; its label reads like `step.args[]`,
    // without an index.
    for (const toml::node& element : *array) values.push_back(string_value(element, field + "[]"));
    return values;
  }

  std::vector<std::pair<std::string, std::string>> string_table(const toml::node& node, const std::string& field) const {
    const auto* table = node.as_table();
    if (table == nullptr)
      fail_at(position_of(node.source()), "`" + field + "` must be a table of strings, not " + type_name(node));
    std::vector<std::pair<std::string, std::string>> values;
    for (auto&& [key, value] : *table) {
      // string_value checks only the value, so the key needs its own check for NUL.
      refuse_nul(key.str(), key.source(), "a name in `" + field + "`");
      values.emplace_back(std::string(key.str()), string_value(value, field + "." + std::string(key.str())));
    }
    return values;
  }

  // Each a name that `[NAME]` reads one way and an expression the engine takes.
  std::vector<CasePattern> patterns(const toml::node& node, const std::string& field) const {
    // Runs first because it proves that the node is a table of strings. The two dereferences below
    // rely on that.
    const std::vector<std::pair<std::string, std::string>> read = string_table(node, field);
    const toml::table& table = *node.as_table();
    std::vector<CasePattern> found;
    for (const auto& [name, pattern] : read) {
      const toml::node& value = *table.get(name);
      if (!runner::golden::valid_placeholder_name(name))
        fail_at(position_of(value.source()), "`" + field + "." + name + "`: a name is not empty, not `..`, and holds no `[` or `]`");
      // Compiled only to learn whether the engine accepts it; the pattern is stored as text,
      // together with its position.
      const auto compiled = runner::text::LinearRegex::compile(pattern);
      if (const auto* error = std::get_if<std::string>(&compiled))
        fail_at(position_of(value.source()), "`" + field + "." + name + "` is not a regular expression: " + *error);
      found.push_back({name, pattern, position_of(value.source())});
    }
    return found;
  }

  // Read as GOLDEN_TOOL_TIMEOUT is, from the number's shortest decimal form: no form of it is
  // longer than the buffer once it lies within a day, the limit.
  ToolTimeout seconds(const toml::node& node, const std::string& field) const {
    const FilePosition where = position_of(node.source());
    double value = 0;
    if (const auto* whole = node.as_integer()) value = static_cast<double>(whole->get());
    else if (const auto* real = node.as_floating_point()) value = real->get();
    else fail_at(where, "`" + field + "` must be a number of seconds, not " + type_name(node));
    // Written as a negation so that NaN, which TOML can express, is refused as well: every
    // comparison with it is false, and `value <= 0` would let it through.
    if (!(value > 0)) fail_at(where, "`" + field + "` must be more than 0 seconds");
    // Also stops infinity, before the number is turned into text.
    if (!(value <= static_cast<double>(max_tool_timeout_seconds)))
      fail_at(where, "`" + field + "` must be at most " + std::to_string(max_tool_timeout_seconds) + " seconds");
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // Fixed notation of a tiny value such as 1e-70 needs more than 64 characters, and
    // std::to_chars then reports an error instead of cutting the text.
    if (written.ec != std::errc()) fail_at(where, "`" + field + "` must have at most 9 decimal places (nanoseconds)");
    // std::to_chars writes no terminating NUL, so the length comes from the end pointer.
    auto parsed = parse_timeout_seconds(std::string_view(buffer, static_cast<std::size_t>(written.ptr - buffer)));
    if (const auto* reason = std::get_if<std::string>(&parsed)) {
      std::string message = "`" + field + "` ";
      // Rewords a reason to fit after the field name: "should be ..." becomes "must be ...", as
      // "should " is 7 characters long. Other reasons are used as they are.
      message += reason->starts_with("should ") ? "must " + reason->substr(7) : *reason;
      fail_at(where, message);
    }
    return std::get<ToolTimeout>(std::move(parsed));
  }

  // Checks only the form of each condition; whether it holds is not decided here.
  std::vector<Condition> conditions(const toml::node& node, const std::string& field) const {
    const auto* array = node.as_array();
    if (array == nullptr)
      fail_at(position_of(node.source()), "`" + field + "` must be an array of conditions, not " + type_name(node));
    std::vector<Condition> found;
    for (const toml::node& element : *array) {
      Condition condition{string_value(element, field + "[]"), position_of(element.source())};
      std::string_view text = condition.text;
      // Drops a single `!`, so `!posix` is known and `!!posix` is not. The stored text and the
      // message keep the mark.
      if (text.starts_with('!')) text.remove_prefix(1);
      const bool known = text == "windows" || text == "posix" ||
                         (text.starts_with("exec:") && text.size() > 5) || (text.starts_with("env:") && text.size() > 4);
      // The size tests above refuse a bare `exec:` or `env:`, which names no program or variable.
      if (!known)
        fail_at(condition.where, "unknown condition `" + condition.text +
                                     "` in `" + field + "` (windows, posix, exec:<program>, env:<VAR>, each with an optional !)");
      found.push_back(std::move(condition));
    }
    return found;
  }

  std::string inside_path(const toml::node& node, const std::string& field) const {
    std::string path = string_value(node, field);
    if (!stays_inside(path))
      fail_at(position_of(node.source()), "`" + field + "` leaves its folder: `" + path + "`");
    return path;
  }

  std::vector<std::string> inside_paths(const toml::node& node, const std::string& field) const {
    std::vector<std::string> paths = strings(node, field);
    // strings() returns values without positions, so the error points at the array and quotes the
    // offending path.
    for (const std::string& path : paths)
      if (!stays_inside(path)) fail_at(position_of(node.source()), "`" + field + "` leaves its folder: `" + path + "`");
    return paths;
  }

  // Keeps the order and any repetition of the names; an empty array gives an empty list.
  std::vector<Stream> streams(const toml::node& node, const std::string& field) const {
    std::vector<Stream> found;
    const auto* array = node.as_array();
    if (array == nullptr)
      fail_at(position_of(node.source()), "`" + field + "` must be an array of strings, not " + type_name(node));
    for (const toml::node& element : *array) {
      const std::string name = string_value(element, field + "[]");
      if (name == "exitcode") found.push_back(Stream::exitcode);
      else if (name == "stdout") found.push_back(Stream::stdout_stream);
      else if (name == "stderr") found.push_back(Stream::stderr_stream);
      else fail_at(position_of(element.source()), "`" + field + "` names `" + name + "`, not exitcode, stdout or stderr");
    }
    return found;
  }

  void steps(const toml::node& node, CaseFile& file) const {
    const auto* array = node.as_array();
    // Requiring that every element is a table is what allows `as_table()` to be dereferenced
    // below.
    if (array == nullptr || !array->is_array_of_tables())
      fail_at(position_of(node.source()), "`step` must be written as [[step]] tables, not " + type_name(node));
    for (const toml::node& element : *array) file.steps.push_back(step(*element.as_table()));
  }

  CaseStep step(const toml::table& table) const {
    CaseStep step;
    step.where = position_of(table.source());
    // Records that the key was present, so `args = []` beside `shell` is still a conflict.
    bool has_args = false;
    for (auto&& [key, node] : table) {
      const std::string_view name = key.str();
      const std::string field = "step." + std::string(name);
      if (name == "args") {
        step.args = strings(node, field);
        has_args = true;
      } else if (name == "shell") {
        step.shell = string_value(node, field);
      } else if (name == "stdin") {
        step.stdin_text = string_value(node, field);
      } else if (name == "stdin_file") {
        step.stdin_file = inside_path(node, field);
        step.stdin_file_where = position_of(node.source());
      } else if (name == "name") {
        step.name = string_value(node, field);
        // Both separators are refused on every platform, so a name accepted on one is accepted on
        // the others.
        if (step.name->empty() || step.name->find_first_of("/\\") != std::string::npos)
          fail_at(position_of(node.source()), "`" + field + "` must be a plain file name part: `" + *step.name + "`");
      } else if (name == "check") {
        step.check = streams(node, field);
      } else if (name == "stdout_has") {
        step.stdout_has = strings(node, field);
      } else if (name == "stderr_has") {
        step.stderr_has = strings(node, field);
      } else if (name == "exists") {
        step.exists = inside_paths(node, field);
        step.exists_where = position_of(node.source());
      } else if (name == "absent") {
        step.absent = inside_paths(node, field);
        step.absent_where = position_of(node.source());
      } else if (name == "ignore_result") {
        step.ignore_result = bool_value(node, field);
      } else {
        fail_at(position_of(key.source()), "unknown key `" + field + "`");
      }
    }
    // The exclusive pairs are tested after the loop, since either key of a pair may come first.
    if (has_args && step.shell) fail_at(step.where, "a step has both `args` and `shell`; it takes one of them");
    if (step.stdin_text && step.stdin_file) fail_at(step.where, "a step has both `stdin` and `stdin_file`; it takes one of them");
    return step;
  }

  // Several judged steps name their golden files apart.
  void check_step_names(const CaseFile& file) const {
    std::size_t judged = 0;
    // Steps with `ignore_result` do not count: of three steps with one ignored, the other two need
    // different names, while a single judged step needs none.
    for (const CaseStep& step : file.steps) judged += step.ignore_result ? 0 : 1;
    if (judged < 2) return;
    std::vector<std::string> names;
    for (const CaseStep& step : file.steps) {
      if (step.ignore_result) continue;
      if (!step.name) fail_at(step.where, "`step.name` is needed: more than one step is judged");
      // Compares with the judged steps before it, so the error points at the later of two equal
      // names.
      for (const std::string& seen : names)
        if (seen == *step.name) fail_at(step.where, "two judged steps are named `" + seen + "`");
      names.push_back(*step.name);
    }
  }

  std::string_view shown_path_;
};

}  // namespace

// Judges the text alone and never asks the file system. Any `..` part is refused, even in
// `a/../b`, which would end up inside again. Both slashes separate parts on every platform, and an
// empty path is refused.
bool stays_inside(std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.front() == '\\') return false;
  if (relative.size() >= 2 && relative[1] == ':') return false;  // a drive
  std::size_t start = 0;
  // `start` may equal the size: after the final slash of `a/` one empty part is still looked at,
  // and it is accepted. A part like `..x` also passes, as only an exact `..` is refused.
  while (start <= relative.size()) {
    const std::size_t end = relative.find_first_of("/\\", start);
    const std::string_view part = relative.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

std::variant<CaseFile, CaseFileError> parse_case_file(std::string_view text, std::string_view shown_path) {
  const CaseFileReader reader(shown_path);
  if (const auto deep = too_deep_at(text)) {
    try {
      reader.fail_at(*deep, "nested more than " + std::to_string(case_file_nesting_limit) +
                                " levels deep (brackets, braces or the parts of a dotted key): a case needs a few");
    } catch (const Unusable& unusable) {
      return unusable.error;
    }
  }
  // Testing the result and asking it for an error requires toml++ to be built without exceptions;
  // otherwise parse returns a plain table and throws on a syntax error.
  toml::parse_result parsed = toml::parse(text, std::string_view(shown_path));
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    try {
      // Goes through fail_at and straight into the catch below, so a syntax error gets the same
      // layout as any other refusal.
      reader.fail_at(position_of(error.source()), std::string(error.description()));
    } catch (const Unusable& unusable) {
      return unusable.error;
    }
  }
  try {
    CaseFileReader reading(shown_path);
    return reading.read(parsed.table());
  } catch (const Unusable& unusable) {
    return unusable.error;
  }
}

}  // namespace runner::cases

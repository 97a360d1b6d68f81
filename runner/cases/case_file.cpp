#include "runner/cases/case_file.h"

#include <toml++/toml.h>

#include <initializer_list>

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

class CaseFileReader {
 public:
  explicit CaseFileReader(std::string_view shown_path) : shown_path_(shown_path) {}

  [[noreturn]] void fail_at(FilePosition where, const std::string& what) const {
    throw Unusable{{std::string(shown_path_) + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) +
                    ": " + what}};
  }

  CaseFile read(const toml::table& top) {
    CaseFile file;
    for (auto&& [key, node] : top) {
      const std::string_view name = key.str();
      const std::string field(name);
      if (name == "requires") {
        file.requires_all = conditions(node, field);
      } else if (name == "unsupported") {
        file.unsupported = conditions(node, field);
      } else if (name == "timeout") {
        file.timeout_seconds = seconds(node, field);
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
        fail_at(position_of(key.source()), "unknown key `" + field + "`");
      }
    }
    if (file.steps.empty()) fail_at({}, "no [[step]]: a case runs the tool at least once");
    check_step_names(file);
    return file;
  }

 private:
  std::string string_value(const toml::node& node, const std::string& field) const {
    if (const auto* text = node.as_string()) return text->get();
    fail_at(position_of(node.source()), "`" + field + "` must be a string, not " + type_name(node));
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
    for (const toml::node& element : *array) values.push_back(string_value(element, field + "[]"));
    return values;
  }

  std::vector<std::pair<std::string, std::string>> string_table(const toml::node& node, const std::string& field) const {
    const auto* table = node.as_table();
    if (table == nullptr)
      fail_at(position_of(node.source()), "`" + field + "` must be a table of strings, not " + type_name(node));
    std::vector<std::pair<std::string, std::string>> values;
    for (auto&& [key, value] : *table)
      values.emplace_back(std::string(key.str()), string_value(value, field + "." + std::string(key.str())));
    return values;
  }

  // Each a name that `[NAME]` reads one way and an expression the engine takes.
  std::vector<std::pair<std::string, std::string>> patterns(const toml::node& node, const std::string& field) const {
    std::vector<std::pair<std::string, std::string>> found = string_table(node, field);
    const toml::table& table = *node.as_table();
    for (const auto& [name, pattern] : found) {
      const toml::node& value = *table.get(name);
      if (!runner::golden::valid_placeholder_name(name))
        fail_at(position_of(value.source()), "`" + field + "." + name + "`: a name is not empty, not `..`, and holds no `[` or `]`");
      const auto compiled = runner::text::LinearRegex::compile(pattern);
      if (const auto* error = std::get_if<std::string>(&compiled))
        fail_at(position_of(value.source()), "`" + field + "." + name + "` is not a regular expression: " + *error);
    }
    return found;
  }

  double seconds(const toml::node& node, const std::string& field) const {
    double value = 0;
    if (const auto* whole = node.as_integer()) value = static_cast<double>(whole->get());
    else if (const auto* real = node.as_floating_point()) value = real->get();
    else fail_at(position_of(node.source()), "`" + field + "` must be a number of seconds, not " + type_name(node));
    if (!(value > 0)) fail_at(position_of(node.source()), "`" + field + "` must be more than 0 seconds");
    return value;
  }

  std::vector<Condition> conditions(const toml::node& node, const std::string& field) const {
    const auto* array = node.as_array();
    if (array == nullptr)
      fail_at(position_of(node.source()), "`" + field + "` must be an array of conditions, not " + type_name(node));
    std::vector<Condition> found;
    for (const toml::node& element : *array) {
      Condition condition{string_value(element, field + "[]"), position_of(element.source())};
      std::string_view text = condition.text;
      if (text.starts_with('!')) text.remove_prefix(1);
      const bool known = text == "windows" || text == "posix" ||
                         (text.starts_with("exec:") && text.size() > 5) || (text.starts_with("env:") && text.size() > 4);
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
    for (const std::string& path : paths)
      if (!stays_inside(path)) fail_at(position_of(node.source()), "`" + field + "` leaves its folder: `" + path + "`");
    return paths;
  }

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
    if (array == nullptr || !array->is_array_of_tables())
      fail_at(position_of(node.source()), "`step` must be written as [[step]] tables, not " + type_name(node));
    for (const toml::node& element : *array) file.steps.push_back(step(*element.as_table()));
  }

  CaseStep step(const toml::table& table) const {
    CaseStep step;
    step.where = position_of(table.source());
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
    if (has_args && step.shell) fail_at(step.where, "a step has both `args` and `shell`; it takes one of them");
    if (step.stdin_text && step.stdin_file) fail_at(step.where, "a step has both `stdin` and `stdin_file`; it takes one of them");
    return step;
  }

  // Several judged steps name their golden files apart.
  void check_step_names(const CaseFile& file) const {
    std::size_t judged = 0;
    for (const CaseStep& step : file.steps) judged += step.ignore_result ? 0 : 1;
    if (judged < 2) return;
    std::vector<std::string> names;
    for (const CaseStep& step : file.steps) {
      if (step.ignore_result) continue;
      if (!step.name) fail_at(step.where, "`step.name` is needed: more than one step is judged");
      for (const std::string& seen : names)
        if (seen == *step.name) fail_at(step.where, "two judged steps are named `" + seen + "`");
      names.push_back(*step.name);
    }
  }

  std::string_view shown_path_;
};

}  // namespace

bool stays_inside(std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.front() == '\\') return false;
  if (relative.size() >= 2 && relative[1] == ':') return false;  // a drive
  std::size_t start = 0;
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
  toml::parse_result parsed = toml::parse(text, std::string_view(shown_path));
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    try {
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

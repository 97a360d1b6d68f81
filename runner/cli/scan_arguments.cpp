/*
 * Sorts the arguments, in one pass from left to right, into positionals and a list of occurrences
 * per option. Scanner moves a cursor that its option handlers share, so an option can take the
 * following argument as its value. The first unknown option or misused value ends the pass.
 * Repeats are checked only after the pass succeeds, so they are reported last. The program name
 * must be removed beforehand, or it would count as a positional.
 */
#include "runner/cli/scan_arguments.h"

#include <algorithm>
#include <string_view>

namespace runner {
namespace {

// Names must match in full and in case; "--lis" does not find "list". Rows without a long name are
// skipped, so the empty name in "--=x" can't match one.
const OptionRow* find_long(std::string_view name) {
  for (const OptionRow& row : option_table())
    if (!row.long_name.empty() && row.long_name == name) return &row;
  return nullptr;
}

const OptionRow* find_short(std::string_view character) {
  if (character.size() != 1) return nullptr;
  for (const OptionRow& row : option_table())
    if (row.short_name != '\0' && row.short_name == character.front()) return &row;
  return nullptr;
}

// Byte length of the UTF-8 character that starts `text`, so an unknown non-ASCII short option
// is named whole in the message.
std::size_t character_length(std::string_view text) {
  // Plain char may be signed, in which case 0xC3 would be negative and fail the comparisons below.
  // The text must not be empty.
  const auto lead = static_cast<unsigned char>(text.front());
  std::size_t length = 1;
  if (lead >= 0xF0)
    length = 4;
  else if (lead >= 0xE0)
    length = 3;
  else if (lead >= 0xC0)
    length = 2;
  // A character cut off at the end of the argument yields the bytes that are left.
  return std::min(length, text.size());
}

std::string quoted(std::string_view name) {
  std::string text = "'";
  text += name;
  text += '\'';
  return text;
}

ScanError unrecognized(std::string_view name) { return {"Unrecognized option: " + quoted(name)}; }

class Scanner {
 public:
  explicit Scanner(std::span<const std::string> args) : args_(args) {}

  std::optional<ScanError> run() {
    bool options_ended = false;
    while (next_ < args_.size()) {
      // The cursor moves on before the argument is handled, so settle finds the following argument
      // at next_.
      const std::string& arg = args_[next_++];
      if (options_ended || arg.empty() || arg == "-" || arg.front() != '-') {
        found_.positionals.push_back(arg);
      } else if (arg == "--") {
        options_ended = true;
      } else if (arg.starts_with("--")) {
        if (auto error = long_option(std::string_view(arg).substr(2))) return error;
      } else {
        if (auto error = short_cluster(std::string_view(arg).substr(1))) return error;
      }
    }
    return std::nullopt;
  }

  ScannedArguments& found() { return found_; }

 private:
  std::optional<ScanError> long_option(std::string_view text) {
    // Only the first '=' splits: "--skip=a=b" gives the name skip and the value "a=b". "--skip="
    // attaches an empty value, which is not the same as none.
    const std::size_t eq = text.find('=');
    const std::string_view name = text.substr(0, eq);
    const OptionRow* row = find_long(name);
    if (row == nullptr) return unrecognized(name);
    std::optional<std::string> attached;
    if (eq != std::string_view::npos) attached = std::string(text.substr(eq + 1));
    return settle(*row, name, std::move(attached));
  }

  // In "-qZabc", q is recorded as a flag and Z takes "abc". An option with a value therefore ends
  // the cluster.
  std::optional<ScanError> short_cluster(std::string_view cluster) {
    while (!cluster.empty()) {
      const std::string_view character = cluster.substr(0, character_length(cluster));
      cluster.remove_prefix(character.size());
      const OptionRow* row = find_short(character);
      if (row == nullptr) return unrecognized(character);
      if (row->takes_value()) {
        std::optional<std::string> attached;
        if (!cluster.empty()) attached = std::string(cluster);
        return settle(*row, character, std::move(attached));
      }
      if (cluster.empty()) return settle(*row, character, std::nullopt);
      record(*row, std::nullopt);
    }
    return std::nullopt;
  }

  // `written` is the name as the user wrote it, which the messages quote.
  std::optional<ScanError> settle(const OptionRow& row, std::string_view written,
                                  std::optional<std::string> attached) {
    if (!row.takes_value()) {
      if (attached) return ScanError{"Option " + quoted(written) + " does not take an argument"};
      record(row, std::nullopt);
      return std::nullopt;
    }
    if (!attached) {
      // The next argument is the value whatever it looks like, "--exact" included.
      if (next_ >= args_.size()) return ScanError{"Argument to option " + quoted(written) + " missing"};
      // Moving the cursor past the value keeps run from scanning it again as an option or
      // positional.
      attached = args_[next_++];
    }
    record(row, std::move(attached));
    return std::nullopt;
  }

  // Flags store an empty optional, so the list's size counts occurrences for them too.
  void record(const OptionRow& row, std::optional<std::string> value) {
    found_.occurrences[ScannedArguments::index(row.id)].push_back(std::move(value));
  }

  std::span<const std::string> args_;
  std::size_t next_ = 0;
  ScannedArguments found_;
};

}  // namespace

// Gives no value both for an absent option and for a flag.
std::optional<std::string> ScannedArguments::value(Option id) const {
  const auto& found = occurrences[index(id)];
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::vector<std::string> ScannedArguments::values(Option id) const {
  std::vector<std::string> out;
  for (const auto& occurrence : occurrences[index(id)])
    if (occurrence) out.push_back(*occurrence);
  return out;
}

std::variant<ScannedArguments, ScanError> scan_arguments(std::span<const std::string> args) {
  Scanner scanner(args);
  if (auto error = scanner.run()) return std::move(*error);
  ScannedArguments& found = scanner.found();
  // Goes by table order, not command-line order, and names the option by its primary name even if
  // another spelling was used.
  for (const OptionRow& row : option_table()) {
    if (row.kind != OptionKind::repeatable_value &&
        found.occurrences[ScannedArguments::index(row.id)].size() > 1)
      return ScanError{"Option " + quoted(row.primary_name()) + " given more than once"};
  }
  return std::move(found);
}

}  // namespace runner

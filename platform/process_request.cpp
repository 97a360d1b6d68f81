// What every platform checks of a request before it starts anything (process.h).

#include <string_view>

#include "platform/process.h"

namespace platform {

// The checks return at the first hit, so a request with several bad texts reports just one.
std::optional<TextWithNul> text_with_nul(const ProcessRequest& request) {
  // The view takes its length from the std::string, so the search sees past a NUL instead of
  // ending there.
  const auto holds_nul = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
  if (holds_nul(request.program)) return TextWithNul{"the program", request.program};
  // Counted from 1: a NUL in args[0] is reported as "argument 1".
  for (std::size_t i = 0; i < request.args.size(); ++i)
    if (holds_nul(request.args[i])) return TextWithNul{"argument " + std::to_string(i + 1), request.args[i]};
  for (const auto& [name, value] : request.env) {
    if (holds_nul(name)) return TextWithNul{"the name of an environment variable", name};
    if (holds_nul(value)) {
      // The name passed its own check above, so it can be quoted here whole.
      std::string what = "the variable `";
      what += name;
      what += '`';
      return TextWithNul{std::move(what), value};
    }
  }
  for (const std::string& name : request.env_remove)
    if (holds_nul(name)) return TextWithNul{"the name of a removed environment variable", name};
  if (holds_nul(request.working_directory)) return TextWithNul{"the working directory", request.working_directory};
  // stdin_bytes is not checked: it goes through a pipe, where a NUL is an ordinary byte.
  return std::nullopt;
}

}  // namespace platform

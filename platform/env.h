#pragma once

#include <optional>
#include <string>

namespace platform {

/// An environment variable as the runner sees it: absent, present but not valid UTF-8, or text.
struct EnvValue {
  enum class State { absent, not_unicode, present };
  State state = State::absent;
  std::string value;  ///< the raw bytes when present or not_unicode
};

EnvValue read_env(const char* name);

/// The variable's text when it is present and valid UTF-8; absent otherwise.
std::optional<std::string> env_text(const char* name);

/// A variable that names a file-system path. Where paths are bytes (POSIX) every value names
/// one, valid UTF-8 or not; where they are not, a value that is not valid Unicode names none.
struct EnvPath {
  enum class State { absent, path, unrepresentable };
  State state = State::absent;
  std::string path;  ///< the native path when state is path
};

EnvPath read_env_path(const char* name);

/// The user's home directory, when the platform reports one.
std::optional<std::string> home_directory();

}  // namespace platform

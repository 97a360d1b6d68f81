/*
 * Reads environment variables as checked text or as raw path bytes, and finds the user's home
 * folder. An unset variable is kept apart from an empty one.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/env.h"
#include "platform/utf8.h"

namespace platform {

EnvValue read_env(const char* name) {
  const char* raw = std::getenv(name);
  if (raw == nullptr) return {};
  std::string value(raw);
  const bool text = is_valid_utf8(value);
  return {text ? EnvValue::State::present : EnvValue::State::not_unicode, std::move(value)};
}

std::optional<std::string> env_text(const char* name) {
  EnvValue v = read_env(name);
  // Unset and not valid UTF-8 both give nullopt here; read_env tells them apart.
  if (v.state != EnvValue::State::present) return std::nullopt;
  return std::move(v.value);
}

EnvPath read_env_path(const char* name) {
  const char* raw = std::getenv(name);
  if (raw == nullptr) return {};
  return {EnvPath::State::path, raw};
}

std::optional<std::string> home_directory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may answer -1 for no fixed limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 even when the user has no entry, so the result pointer is checked too.
  // The folder name points into the buffer and is copied out.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return std::string(found->pw_dir);
  return std::nullopt;
}

}  // namespace platform

// Variables are read in UTF-16 from the process environment (not the C runtime's copy, which
// is in the ANSI code page). A value holding an unpaired surrogate is not Unicode; its text is
// kept with U+FFFD in place of each such unit.

#include <windows.h>

#include <string>

#include "platform/env.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

/// The variable's UTF-16 value, or nothing when it is not set.
std::optional<std::wstring> read_wide(const std::wstring& name) {
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD size = ::GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (size == 0) {
      // An empty value also returns 0, without setting an error.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (size < value.size()) {
      value.resize(size);
      return value;
    }
    value.resize(size);  // the size needed, terminator included
  }
}

}  // namespace

EnvValue read_env(const char* name) {
  const std::optional<std::wstring> wide = read_wide(windows::to_wide(name));
  if (!wide) return {};
  if (std::optional<std::string> text = windows::to_utf8(*wide))
    return {EnvValue::State::present, std::move(*text)};
  return {EnvValue::State::not_unicode, windows::to_utf8_lossy(*wide)};
}

std::optional<std::string> env_text(const char* name) {
  EnvValue v = read_env(name);
  if (v.state != EnvValue::State::present) return std::nullopt;
  return std::move(v.value);
}

// A path here is UTF-16 text: a value with an unpaired surrogate could be handed on as it is,
// but the runner holds paths as UTF-8, which cannot carry it, so it names no path.
EnvPath read_env_path(const char* name) {
  EnvValue value = read_env(name);
  switch (value.state) {
    case EnvValue::State::absent: return {};
    case EnvValue::State::not_unicode: return {EnvPath::State::unrepresentable, {}};
    case EnvValue::State::present: break;
  }
  return {EnvPath::State::path, std::move(value.value)};
}

std::optional<std::string> home_directory() {
  if (std::optional<std::string> profile = env_text("USERPROFILE"); profile && !profile->empty()) return profile;
  const std::optional<std::string> drive = env_text("HOMEDRIVE");
  const std::optional<std::string> path = env_text("HOMEPATH");
  if (drive && path && !path->empty()) return *drive + *path;
  return std::nullopt;
}

}  // namespace platform

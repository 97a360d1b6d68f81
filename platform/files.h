#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/system_error.h"

namespace platform {

/// Creates the directory in its existing parent; a missing parent is an error (NotFound).
std::optional<SystemError> create_directory(const std::string& path);

/// Creates the directory and any missing parent; an existing directory is no error.
std::optional<SystemError> create_directories(const std::string& path);

/// Creates the file or replaces its contents with `bytes`.
std::optional<SystemError> write_whole_file(const std::string& path, std::string_view bytes);

/// Reads the whole file as bytes into `out` (replacing its contents).
std::optional<SystemError> read_whole_file(const std::string& path, std::string& out);

/// Whether the file holds exactly `bytes`; read in pieces, so the file is never held whole.
std::variant<bool, SystemError> file_content_equals(const std::string& path, std::string_view bytes);

/// Whether anything exists at the path, links followed.
bool path_exists(const std::string& path);

}  // namespace platform

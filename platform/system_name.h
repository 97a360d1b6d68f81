#pragma once

#include <string>

namespace platform {

/// The operating system's name in lower case, as records made on one system and read on
/// another name it: "linux", "windows", "darwin", ...
std::string system_name();

}  // namespace platform

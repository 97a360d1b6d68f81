#pragma once

#include <string>

namespace platform::windows {

/// Six random letters and digits, for names that must not collide with others in one folder.
std::string random_suffix();

}  // namespace platform::windows

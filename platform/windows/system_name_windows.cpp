/*
 * Supplies the constant name that stands for Windows.
 */
#include "platform/system_name.h"

namespace platform {

std::string system_name() { return "windows"; }

}  // namespace platform

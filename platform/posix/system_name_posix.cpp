/*
 * Reports the kernel's name in ASCII lower case ("Linux" gives "linux"), or "unix" if uname fails.
 */
#include <sys/utsname.h>

#include "platform/system_name.h"

namespace platform {

std::string system_name() {
  utsname names{};
  if (::uname(&names) != 0) return "unix";
  std::string name = names.sysname;
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

}  // namespace platform

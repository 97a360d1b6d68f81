/*
 * Forwards the platform-wide write_all to the shared POSIX implementation.
 */
#include "platform/fd_io.h"
#include "platform/posix/io.h"

namespace platform {

int write_all(int fd, std::string_view bytes) { return posix::write_all(fd, bytes); }

}  // namespace platform

#include "runner/console/byte_sink.h"

#include "platform/fd_io.h"

namespace runner {

IoStatus FdSink::write(std::string_view bytes) {
  if (const int error = platform::write_all(fd_, bytes); error != 0) return IoError::from_errno(error);
  return {};
}

}  // namespace runner

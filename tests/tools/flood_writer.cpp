// Writes a given number of bytes to standard output and to standard error, alternating in
// 64 KiB chunks, so a reader that drains one stream before the other stalls it.
//
//   flood_writer <stdout bytes> <stderr bytes>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool write_chunk(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    const char usage[] = "usage: flood_writer <stdout bytes> <stderr bytes>\n";
    write_chunk(2, usage, sizeof usage - 1);
    return 2;
  }
  unsigned long long remaining[2] = {std::strtoull(argv[1], nullptr, 10),
                                     std::strtoull(argv[2], nullptr, 10)};
  static char chunk[1 << 16];
  std::memset(chunk, 'x', sizeof chunk);
  while (remaining[0] > 0 || remaining[1] > 0) {
    for (int stream = 0; stream < 2; ++stream) {
      const std::size_t size =
          static_cast<std::size_t>(remaining[stream] < sizeof chunk ? remaining[stream] : sizeof chunk);
      if (size == 0) continue;
      if (!write_chunk(stream + 1, chunk, size)) return 1;
      remaining[stream] -= size;
    }
  }
  return 0;
}

#pragma once

#include <dirent.h>
#include <fcntl.h>

#include <utility>

#include "platform/posix/fd.h"

namespace platform::posix {

/// How a directory is opened to be read and walked: never through a link at its name.
inline constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/// An owned open directory: its stream both lists it and lends its descriptor to the *at calls,
/// so a directory being read costs one descriptor. Empty when opening failed or once reset.
class DirectoryStream {
 public:
  DirectoryStream() = default;
  /// Takes over the descriptor; closes it when no stream can be made of it.
  explicit DirectoryStream(Fd fd) : stream_(::fdopendir(fd.get())) {
    if (stream_ != nullptr) (void)fd.release();
  }
  explicit DirectoryStream(const char* path) : stream_(::opendir(path)) {}
  DirectoryStream(DirectoryStream&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}
  DirectoryStream& operator=(DirectoryStream&& other) noexcept {
    if (this != &other) {
      reset();
      stream_ = std::exchange(other.stream_, nullptr);
    }
    return *this;
  }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  ~DirectoryStream() { reset(); }

  /// The stream's descriptor, -1 when empty.
  int get() const { return stream_ != nullptr ? ::dirfd(stream_) : -1; }
  DIR* stream() const { return stream_; }
  void reset() noexcept {
    if (stream_ != nullptr) ::closedir(stream_);
    stream_ = nullptr;
  }

 private:
  DIR* stream_ = nullptr;
};

}  // namespace platform::posix

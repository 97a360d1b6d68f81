#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace platform {

/// A growable, move-only block of bytes. It grows in place where the platform allows (large
/// blocks are remapped, not copied) and has the memory just ahead of the content made ready in
/// bulk, so capturing a large output costs little more than reading it once, in time and in
/// resident memory (room reserved but not yet written takes none).
class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::string_view bytes) { append(bytes); }
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();

  std::string_view view() const { return {data_, size_}; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string to_string() const { return std::string(view()); }

  /// Drops the content and its memory.
  void clear() noexcept;
  void append(std::string_view bytes);
  /// Room for at least `min_free` more bytes after the content, to be filled and then
  /// committed; throws std::bad_alloc when there is no memory.
  std::span<char> free_space(std::size_t min_free);
  /// Counts `count` bytes written into the free space as content.
  void commit(std::size_t count) { size_ += count; }

  friend bool operator==(const ByteBuffer& a, std::string_view b) { return a.view() == b; }

 private:
  void grow(std::size_t min_capacity);
  void make_ready(std::size_t end);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t ready_ = 0;  ///< bytes from the start that are known to be backed by memory
};

}  // namespace platform

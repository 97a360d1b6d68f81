/*
 * Keeps a growing run of bytes in one heap block, owned by one object at a time and released with
 * free. Appending asks free_space for room, copies into it and then calls commit. Growth may move
 * the block, which leaves earlier spans dangling.
 */
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/byte_buffer.h"

namespace platform {
namespace {

constexpr std::size_t initial_capacity = std::size_t{64} << 10;

}  // namespace

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() { std::free(data_); }

void ByteBuffer::clear() noexcept {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

void ByteBuffer::grow(std::size_t min_capacity) {
  // Doubling keeps the copies of a growing capture to about its final size in total.
  std::size_t capacity = capacity_ == 0 ? initial_capacity : capacity_ * 2;
  // From 65536, a need for 200000 exceeds the doubled 131072 and is taken as it is.
  if (capacity < min_capacity) capacity = min_capacity;
  void* grown = std::realloc(data_, capacity);
  // On failure realloc leaves the old block alone, so the members still describe it when this
  // throws.
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

std::span<char> ByteBuffer::free_space(std::size_t min_free) {
  if (capacity_ - size_ < min_free) grow(size_ + min_free);
  return {data_ + size_, capacity_ - size_};
}

void ByteBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return;
  const std::span<char> space = free_space(bytes.size());
  std::memcpy(space.data(), bytes.data(), bytes.size());
  commit(bytes.size());
}

}  // namespace platform

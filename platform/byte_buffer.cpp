#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/byte_buffer.h"
#include "platform/memory_pages.h"

namespace platform {
namespace {

constexpr std::size_t initial_capacity = std::size_t{64} << 10;
constexpr std::size_t populate_threshold = std::size_t{1} << 20;
// How far ahead of the content memory is made ready: enough for many reads from a pipe, little
// against the content itself.
constexpr std::size_t populate_window = std::size_t{4} << 20;

}  // namespace

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      ready_(std::exchange(other.ready_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    ready_ = std::exchange(other.ready_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() { std::free(data_); }

void ByteBuffer::clear() noexcept {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  ready_ = 0;
}

void ByteBuffer::grow(std::size_t min_capacity) {
  std::size_t capacity = capacity_ == 0 ? initial_capacity : capacity_ * 2;
  if (capacity < min_capacity) capacity = min_capacity;
  // realloc moves large blocks by remapping their pages rather than copying them.
  void* grown = std::realloc(data_, capacity);
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  // Doubling reserves up to twice the content; only the part about to be written is made
  // ready, so the reserve costs address space, not memory.
  capacity_ = capacity;
}

void ByteBuffer::make_ready(std::size_t end) {
  if (capacity_ < populate_threshold || end <= ready_) return;
  const std::size_t to = std::min(capacity_, std::max(end, size_ + populate_window));
  prepare_pages(data_ + std::max(ready_, size_), data_ + to);
  ready_ = to;
}

std::span<char> ByteBuffer::free_space(std::size_t min_free) {
  if (capacity_ - size_ < min_free) grow(size_ + min_free);
  make_ready(size_ + min_free);
  return {data_ + size_, capacity_ - size_};
}

void ByteBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return;
  const std::span<char> space = free_space(bytes.size());
  std::memcpy(space.data(), bytes.data(), bytes.size());
  commit(bytes.size());
}

}  // namespace platform

#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace runner {

/// SipHash-1-3 with a 128-bit key (one compression round per word, three finalisation
/// rounds), fed incrementally: the result depends only on the concatenation of the bytes
/// written, not on how they were split.
class SipHasher13 {
 public:
  explicit SipHasher13(std::uint64_t key0 = 0, std::uint64_t key1 = 0);

  void write(std::string_view bytes);
  /// Writes the value as 8 bytes, least significant first.
  void write_le64(std::uint64_t value);
  /// The 64-bit result for everything written so far; the hasher stays usable.
  std::uint64_t finish() const;

 private:
  void absorb(std::uint64_t word);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;       ///< pending bytes of an incomplete word, least significant first
  std::size_t tail_length_ = 0;  ///< 0..7
  std::uint64_t total_length_ = 0;
};

/// SipHash-1-3 of the bytes with the all-zero key.
std::uint64_t siphash13(std::string_view bytes);

}  // namespace runner

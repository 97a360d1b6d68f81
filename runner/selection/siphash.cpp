/*
 * Computes SipHash-1-3 incrementally. Written bytes gather in a pending word; each full word is
 * mixed into four lanes by absorb, and finish mixes the remainder and the length into a copy of
 * them.
 */
#include "runner/selection/siphash.h"

#include <bit>

namespace runner {
namespace {

// Holds references, so round updates in place either the hasher's own lanes or the local copies in
// finish.
struct State {
  std::uint64_t& v0;
  std::uint64_t& v1;
  std::uint64_t& v2;
  std::uint64_t& v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
};

}  // namespace

SipHasher13::SipHasher13(std::uint64_t key0, std::uint64_t key1)
    : v0_(key0 ^ 0x736f6d6570736575ULL),
      v1_(key1 ^ 0x646f72616e646f6dULL),
      v2_(key0 ^ 0x6c7967656e657261ULL),
      v3_(key1 ^ 0x7465646279746573ULL) {}

void SipHasher13::absorb(std::uint64_t word) {
  v3_ ^= word;
  State{v0_, v1_, v2_, v3_}.round();
  v0_ ^= word;
}

void SipHasher13::write(std::string_view bytes) {
  total_length_ += bytes.size();
  for (const char c : bytes) {
    // Placing bytes by shift makes the word little-endian on all hosts.
    tail_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << (8 * tail_length_);
    if (++tail_length_ == 8) {
      absorb(tail_);
      tail_ = 0;
      tail_length_ = 0;
    }
  }
}

void SipHasher13::write_le64(std::uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  write(std::string_view(bytes, 8));
}

std::uint64_t SipHasher13::finish() const {
  // Works on copies, so more bytes can be written afterwards.
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  State state{v0, v1, v2, v3};
  // At most seven bytes are pending, which leaves the top byte for the length modulo 256: "abc"
  // gives 0x0300000000636261.
  const std::uint64_t last = (total_length_ << 56) | tail_;
  v3 ^= last;
  state.round();
  v0 ^= last;
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) state.round();
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::string_view bytes) {
  SipHasher13 hasher;
  hasher.write(bytes);
  return hasher.finish();
}

}  // namespace runner

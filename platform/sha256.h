#pragma once

// SHA-256 from the system's own implementation: nettle on POSIX, BCrypt on Windows.

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

/// A SHA-256 digest computed over bytes given piece by piece, so that a large file is never
/// held whole.
class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  void update(std::string_view bytes);
  /// The digest of everything given so far, as 64 lowercase hexadecimal digits. Call once: the
  /// object is spent afterwards.
  std::string hex_digest();

 private:
  using Digest = std::array<unsigned char, 32>;
  Digest finish();

  struct State;
  std::unique_ptr<State> state_;
};

/// The SHA-256 of `bytes` as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace platform

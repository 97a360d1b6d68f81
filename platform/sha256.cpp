/*
 * Turns the raw digest bytes into hexadecimal text, for input given in pieces or all at once.
 */
#include "platform/sha256.h"

namespace platform {

std::string Sha256::hex_digest() {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : finish()) {
    // High half first: 0xba gives "b", then "a".
    hex += digits[byte >> 4];
    hex += digits[byte & 0x0f];
  }
  return hex;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.hex_digest();
}

}  // namespace platform

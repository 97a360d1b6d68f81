/*
 * Compares digests with fixed expected values, and a digest fed in pieces with the one-call
 * result. The piecewise test alone drives update and hex_digest directly; the others go through
 * sha256_hex.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// The test vectors of FIPS 180-2 and the NIST examples for SHA-256.
TEST(Sha256, StandardTestVectors) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // At 56 bytes the message leaves no room in its 64-byte block for the padding and length, so a
  // second block is needed.
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256_hex("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
                       "lmnopqrsmnopqrstnopqrstu"),
            "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
  // Fills exactly 15625 blocks of 64 bytes, so the padding gets a block of its own.
  EXPECT_EQ(sha256_hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  const std::string whole = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  Sha256 digest;
  // The 56 bytes go in as eight pieces of 7, none of them a full block.
  for (std::size_t at = 0; at < whole.size(); at += 7) digest.update(std::string_view(whole).substr(at, 7));
  EXPECT_EQ(digest.hex_digest(), sha256_hex(whole));
}

TEST(Sha256, BytesOfEveryValueAreHashedAsBytes) {
  std::string bytes;
  // Includes 0, which must not end the input, and values from 128 up, which are negative where
  // char is signed.
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  EXPECT_EQ(sha256_hex(bytes), "40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880");
}

}  // namespace
}  // namespace platform

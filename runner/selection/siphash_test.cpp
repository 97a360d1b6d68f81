/*
 * Tests the hasher against fixed expected values, then against itself. One table of inputs serves
 * both the one-shot function and a hasher fed in two pieces, so buffering across calls must reach
 * the same numbers. The last test ties write_le64 to the plain byte path.
 */
#include "runner/selection/siphash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace runner {
namespace {

// Yields the bytes 0, 1, 2 and so on up to count - 1, so a non-empty result begins with a NUL and
// its length must come from the string's size.
std::string bytes_up_to(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += static_cast<char>(i);
  return out;
}

// Expected values come from CPython 3.11, whose bytes hash is SipHash-1-3 and whose key is all
// zero under PYTHONHASHSEED=0: PYTHONHASHSEED=0 python3 -c "print(hash(b) % 2**64)".
// The lengths cover every tail length and the word boundaries.
struct KnownHash {
  std::string input;
  std::uint64_t expected;
};

// The row of 0xff bytes would expose a char that is sign-extended when it is packed into a word.
const KnownHash known_hashes[] = {
    {"a", 4644417185603328019ULL},
    {"ab", 6148830537548944441ULL},
    {"abc", 13851880170939887858ULL},
    {"abcdefg", 7904145750247929094ULL},
    {"abcdefgh", 4574395652268504554ULL},
    {"abcdefghi", 17913969820989044453ULL},
    {bytes_up_to(15), 17514137373579004394ULL},
    {bytes_up_to(16), 9904005486622393783ULL},
    {bytes_up_to(17), 5225236159122152477ULL},
    {bytes_up_to(64), 8493894268803903686ULL},
    {"golden_setup", 8588887994653511679ULL},
    {std::string(9, '\xff'), 16317043856278656660ULL},
};

TEST(SipHash13, MatchesAnIndependentImplementation) {
  for (const KnownHash& known : known_hashes) {
    EXPECT_EQ(siphash13(known.input), known.expected) << "input length " << known.input.size();
  }
}

TEST(SipHash13, ResultDoesNotDependOnHowTheBytesAreSplit) {
  for (const KnownHash& known : known_hashes) {
    // Both ends are included, so an empty write before or after the data is covered too.
    for (std::size_t cut = 0; cut <= known.input.size(); ++cut) {
      SipHasher13 hasher;
      hasher.write(std::string_view(known.input).substr(0, cut));
      hasher.write(std::string_view(known.input).substr(cut));
      EXPECT_EQ(hasher.finish(), known.expected) << "cut at " << cut;
    }
  }
}

TEST(SipHash13, Le64WritesLeastSignificantByteFirst) {
  SipHasher13 words;
  // The lowest byte, 00, goes in first, so the two words together spell the bytes 0 to 15.
  words.write_le64(0x0706050403020100ULL);
  words.write_le64(0x0f0e0d0c0b0a0908ULL);
  EXPECT_EQ(words.finish(), siphash13(bytes_up_to(16)));
}

}  // namespace
}  // namespace runner

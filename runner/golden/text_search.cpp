#include "runner/golden/text_search.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace runner::golden {
namespace {

using Index = std::ptrdiff_t;

// Below this a plain search is linear enough: it compares at most this many bytes per place.
constexpr std::size_t short_needle = 8;

unsigned char byte_at(std::string_view text, Index at) {
  return static_cast<unsigned char>(text[static_cast<std::size_t>(at)]);
}

// The start (less one) of the needle's maximal suffix under the byte order or its reverse, and
// that suffix's period: the later of the two is a critical factorisation (Crochemore-Perrin).
Index maximal_suffix(std::string_view needle, bool reversed, Index& period) {
  const auto length = static_cast<Index>(needle.size());
  Index start = -1, at = 0, offset = 1;
  period = 1;
  while (at + offset < length) {
    const unsigned char candidate = byte_at(needle, at + offset);
    const unsigned char best = byte_at(needle, start + offset);
    if (candidate == best) {
      if (offset == period) {
        at += period;
        offset = 1;
      } else {
        ++offset;
      }
    } else if (reversed ? candidate > best : candidate < best) {
      at += offset;
      offset = 1;
      period = at - start;
    } else {
      start = at++;
      offset = period = 1;
    }
  }
  return start;
}

}  // namespace

std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from) {
  if (from > text.size() || needle.size() > text.size() - from) return std::string_view::npos;
  if (needle.size() <= short_needle) return text.find(needle, from);

  const auto length = static_cast<Index>(needle.size());
  Index period = 0, reversed_period = 0;
  Index split = maximal_suffix(needle, false, period);
  const Index reversed_split = maximal_suffix(needle, true, reversed_period);
  if (reversed_split > split) {
    split = reversed_split;
    period = reversed_period;
  }
  // A needle whose left part repeats with the period lets a match remember what it compared.
  Index remembered_after_shift = 0;
  if (split + 1 + period <= length &&
      std::memcmp(needle.data(), needle.data() + period, static_cast<std::size_t>(split + 1)) == 0) {
    remembered_after_shift = length - period;
  } else {
    period = std::max(split, length - split - 1) + 1;
  }
  // Where each byte last occurs in the needle, plus one: a window whose last byte is elsewhere
  // in the needle (or nowhere) moves at once.
  std::array<Index, 256> last_place{};
  for (Index i = 0; i < length; ++i) last_place[byte_at(needle, i)] = i + 1;

  const auto end = static_cast<Index>(text.size());
  Index at = static_cast<Index>(from);
  Index remembered = 0;
  while (end - at >= length) {
    const Index shift = length - last_place[byte_at(text, at + length - 1)];
    if (shift != 0) {
      at += std::max(shift, remembered);
      remembered = 0;
      continue;
    }
    Index i = std::max(split + 1, remembered);
    while (i < length && byte_at(needle, i) == byte_at(text, at + i)) ++i;
    if (i < length) {
      at += i - split;
      remembered = 0;
      continue;
    }
    i = split + 1;
    while (i > remembered && byte_at(needle, i - 1) == byte_at(text, at + i - 1)) --i;
    if (i <= remembered) return static_cast<std::size_t>(at);
    at += period;
    remembered = remembered_after_shift;
  }
  return std::string_view::npos;
}

}  // namespace runner::golden

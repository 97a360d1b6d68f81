/*
 * Feeds bytes piecewise into a Nettle SHA-256 context that lives in a heap-allocated state.
 */
#include <nettle/sha2.h>

#include <cstdint>

#include "platform/sha256.h"

namespace platform {

struct Sha256::State {
  sha256_ctx context;
};

Sha256::Sha256() : state_(std::make_unique<State>()) { sha256_init(&state_->context); }

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  sha256_update(&state_->context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

Sha256::Digest Sha256::finish() {
  Digest digest{};
  // Nettle resets the context after writing the digest, so later updates begin a new message.
  sha256_digest(&state_->context, digest.size(), digest.data());
  return digest;
}

}  // namespace platform

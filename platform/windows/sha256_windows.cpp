// BCrypt's SHA-256 provider, opened for each digest: a digest is taken once per golden file,
// never in a loop where opening the provider would cost.

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/sha256.h"

namespace platform {
namespace {

// BCrypt reports failures as negative NTSTATUS values; none is expected of a hash in memory, so
// one is a broken system, not an input error.
void check_bcrypt(NTSTATUS status, const char* call) {
  if (status < 0)
    throw std::runtime_error(std::string(call) + " failed with NTSTATUS " + std::to_string(static_cast<long>(status)));
}

}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) ::BCryptDestroyHash(hash);
    if (algorithm != nullptr) ::BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  check_bcrypt(::BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
        "BCryptOpenAlgorithmProvider");
  check_bcrypt(::BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0), "BCryptCreateHash");
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  // The length is a ULONG: a larger piece goes in several calls.
  while (!bytes.empty()) {
    const std::size_t piece = std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max());
    check_bcrypt(::BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                           static_cast<ULONG>(piece), 0),
          "BCryptHashData");
    bytes.remove_prefix(piece);
  }
}

Sha256::Digest Sha256::finish() {
  Digest digest{};
  check_bcrypt(::BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0), "BCryptFinishHash");
  return digest;
}

}  // namespace platform

#include "platform/replacement_name.h"

#include <atomic>
#include <chrono>
#include <random>

#include "platform/files.h"

namespace platform {
namespace {

constexpr std::string_view marker = ".golden-tmp-";
constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t random_length = 6;

// Seeded from several sources: a random_device that is deterministic on some platforms must
// still not give two processes (or threads) the same sequence. A name that exists anyway is
// skipped by the caller's exclusive creation.
std::mt19937_64& generator() {
  static std::atomic<std::uint64_t> streams{0};
  thread_local std::mt19937_64 instance{[] {
    std::seed_seq seed{
        static_cast<std::uint64_t>(std::random_device{}()),
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&streams)), streams.fetch_add(1)};
    return std::mt19937_64(seed);
  }()};
  return instance;
}

}  // namespace

std::size_t file_name_start(std::string_view path) {
  const std::size_t separator = path.find_last_of(path_separators);
  return separator == std::string_view::npos ? 0 : separator + 1;
}

std::string replacement_temporary_name(std::string_view file_name) {
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string name = ".";
  name += file_name;
  name += marker;
  for (std::size_t i = 0; i < random_length; ++i) name += alphabet[pick(generator())];
  return name;
}

}  // namespace platform

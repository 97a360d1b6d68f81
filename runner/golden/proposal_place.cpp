#include "runner/golden/proposal_place.h"

#include <mutex>

namespace runner::golden {
namespace {

struct DeclaredPlace {
  std::mutex mutex;
  std::optional<ProposalPlace> place;
};

// Reached from static initialisers of other files, so it is made on first use.
DeclaredPlace& declared_place() {
  static DeclaredPlace instance;
  return instance;
}

}  // namespace

bool declare_proposal_place(std::string project_dir, std::string default_pending_dir, std::string suite) {
  DeclaredPlace& d = declared_place();
  const std::lock_guard lock(d.mutex);
  d.place = ProposalPlace{std::move(project_dir), std::move(default_pending_dir), std::move(suite)};
  return true;
}

std::optional<ProposalPlace> declared_proposal_place() {
  DeclaredPlace& d = declared_place();
  const std::lock_guard lock(d.mutex);
  return d.place;
}

}  // namespace runner::golden

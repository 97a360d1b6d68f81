#include "runner/golden/proposal_place.h"

namespace runner::golden {
namespace {

// Declared at static initialisation or before runner_main, and read only once cases run (their
// threads start after it), so it needs no lock. Made on first use, as static initialisers of
// other files reach it.
std::optional<ProposalPlace>& place() {
  static std::optional<ProposalPlace> declared;
  return declared;
}

}  // namespace

bool declare_proposal_place(std::string project_dir, std::string default_pending_dir, std::string suite) {
  place() = ProposalPlace{std::move(project_dir), std::move(default_pending_dir), std::move(suite)};
  return true;
}

std::optional<ProposalPlace> declared_proposal_place() { return place(); }

}  // namespace runner::golden

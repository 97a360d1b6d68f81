#pragma once

#include <optional>
#include <string>

namespace runner::golden {

/// Where a suite's proposed golden files go by default and what they say about it.
struct ProposalPlace {
  std::string project_dir;          ///< golden files are named relative to it
  std::string default_pending_dir;  ///< `<build directory>/golden-pending`, unless GOLDEN_PENDING_DIR
  std::string suite;                ///< the suite's name in its proposals
};

/// Declares the calling suite's place; runner_add_suite does so at static initialisation, a suite
/// built otherwise before runner_main (never while cases run). The last call wins.
bool declare_proposal_place(std::string project_dir, std::string default_pending_dir, std::string suite);

/// The declared place; nullopt when the suite declared none.
std::optional<ProposalPlace> declared_proposal_place();

}  // namespace runner::golden

#pragma once

// The proposals of one or more pending folders, grouped by the golden file they are for.

#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/system_error.h"
#include "runner/golden/proposals.h"

namespace golden_review {

/// One folder's proposal for a golden file.
struct ProposalSource {
  std::string folder;
  runner::golden::PendingProposal found;
  const runner::golden::ProposalMeta& meta() const { return std::get<runner::golden::ProposalMeta>(found.meta); }
};

/// One proposed outcome for a golden file: the same action and content from every source.
struct ProposalVariant {
  runner::golden::ProposalAction action = runner::golden::ProposalAction::change;
  std::string content;  ///< the proposed file (empty for delete)
  std::vector<ProposalSource> sources;
  /// The golden file's digest matches none that its sources recorded: it changed since the run.
  bool stale = false;
  const runner::golden::ProposalMeta& meta() const { return sources.front().meta(); }
};

/// Everything proposed for one golden file.
struct GoldenProposals {
  std::string golden;       ///< relative to the project
  std::string golden_path;  ///< the file itself
  std::optional<std::string> golden_content;  ///< nullopt when the file does not exist
  std::vector<ProposalVariant> variants;     ///< more than one: the folders disagree
  bool conflicting() const { return variants.size() > 1; }
  /// Whether a filter names it: part of its golden path or of a proposing case's name.
  bool matches(const std::string& filter) const;
};

/// What an error of platform::DirectoryBeneath says about the entry at fault: "is a link", "is
/// not a folder", "is not a regular file", or the system's message.
std::string entry_problem(const platform::SystemError& error, bool wanted_folder);

struct ProposalSet {
  std::vector<GoldenProposals> files;  ///< sorted by golden path
  std::vector<std::string> errors;     ///< "<file>: <what is wrong>", one a bad input
};

/// Reads every proposal of `folders` for the golden files of `project_dir`, with the golden
/// files they would change. A missing folder holds no proposals. A proposal is refused (an
/// error) unless its golden file lies in a golden folder that its suite recorded in the same
/// folder; golden files and proposals are reached without following a link, and must be regular
/// files (or absent, a golden file to create).
ProposalSet load_proposals(const std::string& project_dir, const std::vector<std::string>& folders);

}  // namespace golden_review

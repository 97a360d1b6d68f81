#pragma once

// Proposed golden files. A golden check that fails leaves the golden file it proposes (what an
// update would write) in a pending folder, at the golden file's path relative to the project,
// with `<file>.meta` beside it (proposal_meta.h); `golden-review` shows them and carries them
// out. A proposal to delete a golden file is its meta file alone. The golden files themselves
// are never touched here.
//
// A suite's checks call the free functions below; they write only when proposals_wanted()
// (golden_update.h) and the suite declared where (runner_add_suite does).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runner/golden/golden_update.h"
#include "runner/golden/proposal_meta.h"

namespace runner::golden {

/// The name of the meta file of a proposal file.
inline constexpr std::string_view meta_suffix = ".meta";

/// One proposal as found in a pending folder.
struct PendingProposal {
  std::string folder;         ///< the pending folder
  std::string meta_path;      ///< `<pending>/<golden>.meta`
  std::string proposal_path;  ///< `<pending>/<golden>`: the proposed content (none for delete)
  std::string relative;       ///< the meta file's path relative to the pending folder, less ".meta"
  /// The record, or what is wrong with the meta file (unreadable, malformed, or naming another
  /// golden file than its place in the folder).
  std::variant<ProposalMeta, std::string> meta;
};

/// Every `*.meta` file below `pending_dir` (names starting with a dot, such as the temporaries of
/// an atomic write, are not proposals), sorted by path. A missing folder has none.
std::vector<PendingProposal> read_pending_folder(const std::string& pending_dir);

/// Why a proposal could not be written.
struct ProposalError {
  std::string message;
};

/// The path of the proposal written, or why there is none.
using ProposalResult = std::variant<std::string, ProposalError>;

/// Removes a proposal from its folder: its meta file first, so that a removal cut short leaves
/// nothing that a review would offer, then its content; reached below the folder without
/// following a link, and a link there removed itself.
void remove_pending_proposal(const PendingProposal& proposal);

/// Where one suite's proposals go and what they say about it.
class ProposalStore {
 public:
  /// `golden_dirs`: the suite's golden folders, recorded beside its proposals
  /// (golden_folders_record.h).
  ProposalStore(std::string project_dir, std::string pending_dir, std::string suite,
                std::vector<std::string> golden_dirs = {});

  const std::string& pending_dir() const { return pending_dir_; }

  /// The path of `golden_path` relative to the project (`/` between components), or nullopt
  /// when it does not lie inside it.
  std::optional<std::string> project_relative(std::string_view golden_path) const;

  /// Writes the proposal for the golden file at `golden_path` by `case_name`: `create` when the
  /// file is missing, else `change` against its current SHA-256. The content and then the meta
  /// file are each written whole through a temporary and a rename, so a reader (or a parallel
  /// case writing the same proposal) never sees half of one. Returns the proposal's path.
  ProposalResult propose(std::string_view case_name, const std::string& golden_path,
                         const GoldenContent& content) const;
  /// Writes a proposal to delete the golden file at `golden_path` (which must exist), made by no
  /// case (update mode, for a file no case used): its meta file alone, with an empty case, any
  /// content proposed for that file before removed.
  ProposalResult propose_removal(const std::string& golden_path) const;

  /// Removes the proposals of this suite's case `case_name`, and no others. Meta files that
  /// cannot be read are left alone.
  void forget_case(std::string_view case_name) const;
  /// Removes the proposals of this suite's cases that are not in `existing_cases`, and its
  /// proposals to delete a golden file that a check has used in this process (used_files.h):
  /// after a run of every case, what no case proposes any more.
  void forget_cases_except(const std::vector<std::string>& existing_cases) const;

 private:
  ProposalResult write(ProposalMeta meta, const std::string& golden_path, const GoldenContent* content) const;
  void forget_where(const std::function<bool(const ProposalMeta&)>& gone) const;

  std::string project_dir_;
  std::string pending_dir_;
  std::string suite_;
  std::vector<std::string> golden_dirs_;
};

/// The store this process writes proposals to: when proposals_wanted(), in GOLDEN_PENDING_DIR or
/// else the declared default folder (proposal_place.h). Nullopt when proposals are not wanted or nothing was declared.
std::optional<ProposalStore> proposal_store();

/// Stops the run (a failure at `where`, before any case) when proposals are wanted and the
/// pending folder is one that cannot hold them (pending_folder.h). Call on the main thread before
/// any case starts.
void refuse_unsafe_pending_folder(runner::SourceLocation where = runner::SourceLocation::current());

/// A failing check's proposal for the golden file at `golden_path`, written by proposal_store()
/// (nothing when there is none). Names the proposal in the case's output ("golden file proposed:
/// <path>"), or says there why it could not be written; never fails the case itself.
void propose_golden_file(std::string_view case_name, const std::string& golden_path, std::string_view proposed);
void propose_golden_file(std::string_view case_name, const std::string& golden_path,
                         const GoldenContent& proposed);
/// As above, proposing that the golden file be deleted (update mode, for files no case used).
void propose_golden_file_removal(const std::string& golden_path);

/// Removes the proposals of the case (a case that passed), through proposal_store().
void forget_case_proposals(std::string_view case_name);
/// Removes the proposals of this suite's cases that no longer exist (after an unfiltered run).
void forget_proposals_except(const std::vector<std::string>& existing_cases);

}  // namespace runner::golden

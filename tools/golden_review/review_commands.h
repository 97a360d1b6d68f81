#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/golden_review/proposal_set.h"
#include "tools/golden_review/review_output.h"

namespace golden_review {

/// What every command works on.
struct Review {
  ProposalSet& set;
  ReviewOutput& out;
  std::string project;  ///< the project folder, trusted: what lies below it is reached without links
  /// Several folders were given (--from): each proposal names the folder it came from.
  bool several_folders = false;
};

int list_proposals(const Review& review, bool json);
int show_diffs(const Review& review, const std::vector<std::string>& filters);
int accept_proposals(const Review& review, const std::vector<std::string>& filters);
int reject_proposals(const Review& review, const std::vector<std::string>& filters);
/// Where the interactive review reads its answers: one key at a time, nothing once input has
/// ended. Enter ('\r', '\n') is passed over; Ctrl-C, Ctrl-D and Ctrl-Z end the review as `q` does.
struct KeySource {
  std::function<std::optional<char>()> next;
  /// Whether the review shows the key it takes: the terminal does not echo it.
  bool echo = false;
};

/// The interactive review: `interactive` says whether standard input and output are a terminal;
/// without one it prints the commands to use instead and fails.
int review_proposals(const Review& review, bool interactive, const KeySource& keys);

}  // namespace golden_review

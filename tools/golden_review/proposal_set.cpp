#include "tools/golden_review/proposal_set.h"

#include <algorithm>
#include <map>

#include "platform/files.h"
#include "platform/sha256.h"
#include "runner/golden/golden_suite.h"

namespace golden_review {
namespace {

using runner::golden::ProposalAction;
using runner::golden::ProposalMeta;

// No golden file is larger (the suite refuses them), so neither is a proposal worth reviewing.
constexpr std::size_t file_size_limit = std::size_t{1} << 30;

std::optional<std::string> read_limited(const std::string& path, std::vector<std::string>& errors) {
  std::string bytes;
  const auto read = platform::read_regular_file_within(path, bytes, file_size_limit);
  if (const auto* error = std::get_if<platform::SystemError>(&read)) {
    errors.push_back(runner::golden::display_text(path) + ": cannot be read: " + error->display());
    return std::nullopt;
  }
  if (!std::get<bool>(read)) {
    errors.push_back(runner::golden::display_text(path) + ": larger than 1 GiB");
    return std::nullopt;
  }
  return bytes;
}

void add_source(GoldenProposals& file, ProposalSource source, std::string content) {
  const ProposalAction action = source.meta().action;
  for (ProposalVariant& variant : file.variants) {
    if (variant.action == action && variant.content == content) {
      variant.sources.push_back(std::move(source));
      return;
    }
  }
  ProposalVariant variant;
  variant.action = action;
  variant.content = std::move(content);
  variant.sources.push_back(std::move(source));
  file.variants.push_back(std::move(variant));
}

}  // namespace

bool GoldenProposals::matches(const std::string& filter) const {
  if (golden.find(filter) != std::string::npos) return true;
  for (const ProposalVariant& variant : variants)
    for (const ProposalSource& source : variant.sources)
      if (source.meta().case_name.find(filter) != std::string::npos) return true;
  return false;
}

ProposalSet load_proposals(const std::string& project_dir, const std::vector<std::string>& folders) {
  ProposalSet set;
  std::map<std::string, GoldenProposals> by_golden;
  for (const std::string& folder : folders) {
    for (runner::golden::PendingProposal& found : runner::golden::read_pending_folder(folder)) {
      if (const auto* error = std::get_if<std::string>(&found.meta)) {
        set.errors.push_back(runner::golden::display_text(found.meta_path) + ": " + *error);
        continue;
      }
      const ProposalMeta& meta = std::get<ProposalMeta>(found.meta);
      std::string content;
      if (meta.action != ProposalAction::remove) {
        if (!platform::path_exists(found.proposal_path)) {
          set.errors.push_back(runner::golden::display_text(found.proposal_path) +
                               ": missing, though its meta file proposes it");
          continue;
        }
        std::optional<std::string> read = read_limited(found.proposal_path, set.errors);
        if (!read) continue;
        content = std::move(*read);
      }
      GoldenProposals& file = by_golden[meta.golden];
      if (file.golden.empty()) {
        file.golden = meta.golden;
        file.golden_path = runner::golden::join_golden_path(project_dir, meta.golden);
        if (platform::path_exists(file.golden_path)) {
          std::optional<std::string> read = read_limited(file.golden_path, set.errors);
          if (!read) continue;
          file.golden_content = std::move(read);
        }
      }
      add_source(file, ProposalSource{folder, std::move(found)}, std::move(content));
    }
  }
  for (auto& [golden, file] : by_golden) {
    const std::string current = file.golden_content ? platform::sha256_hex(*file.golden_content)
                                                    : std::string(runner::golden::absent_golden_file);
    for (ProposalVariant& variant : file.variants)
      variant.stale = std::none_of(variant.sources.begin(), variant.sources.end(),
                                   [&](const ProposalSource& s) { return s.meta().golden_sha256 == current; });
    set.files.push_back(std::move(file));
  }
  return set;
}

}  // namespace golden_review

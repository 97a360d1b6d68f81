#pragma once

#include <optional>
#include <string>

#include "runner/cases/case_file.h"

namespace runner::cases {

/// Why a case does not run on this machine: the first condition of `requires` that does not
/// hold ("requires exec:bash: bash was not found on the search path") or of `unsupported` that
/// does ("unsupported windows: this is Windows"). A shell step requires exec:bash. Nothing
/// when the case runs.
std::optional<std::string> skip_reason(const CaseFile& file);

}  // namespace runner::cases

/*
 * Builds the arguments that list or select golden cases, and reads the names back from the
 * listing.
 */
#include "tests/support/golden_cases.h"

#include <sstream>
#include <stdexcept>

#include "tests/support/program_run.h"

namespace e2e {

std::vector<std::string> listed_cases(const std::string& suite, std::vector<std::string> filters) {
  filters.insert(filters.begin(), {"--list", "--format", "terse"});
  const ProgramRun run = run_program(suite, filters);
  if (run.exit_status != 0) throw std::runtime_error(suite + " --list failed: " + run.err);
  std::vector<std::string> names;
  std::istringstream lines(run.out);
  // Cuts at the last ": ", so "golden_setup: test" becomes "golden_setup".
  for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.rfind(": ")));
  return names;
}

// Without --exact, "golden_deliver" would also select "golden_deliver_no_target".
std::vector<std::string> specified_selection() {
  std::vector<std::string> args{"--exact"};
  for (const char* name : specified_golden_cases) args.push_back("golden_" + std::string(name));
  return args;
}

}  // namespace e2e

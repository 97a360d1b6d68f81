// Placeholder until the command line lands: every run uses the default configuration.
#include "runner/cli/parse_command_line.h"

namespace runner {

CommandLineResult parse_command_line(std::span<const std::string>) { return RunnerConfig{}; }

}  // namespace runner

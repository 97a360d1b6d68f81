// Placeholder until terminal descriptions land: the console kind is always used.
#include "runner/terminal/database_terminal.h"

namespace runner {

std::unique_ptr<Terminal> open_database_terminal(ByteSink&) { return nullptr; }

}  // namespace runner

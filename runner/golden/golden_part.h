#pragma once

namespace runner::golden {

/// Joins the golden-file part to every later run of this process, once however often it is
/// called: before the run it refuses update mode in CI, before each case it forgets the
/// placeholders of the thread's previous case, and after the report it names the golden files
/// written and those no case used. Declaring a golden suite or registering a placeholder does so.
void attach_golden_part();

}  // namespace runner::golden

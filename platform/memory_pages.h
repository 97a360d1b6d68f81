#pragma once

namespace platform {

/// Asks for the pages of [begin, end) to be backed by memory now, in one request, instead of
/// one fault at a time on first write, which is far slower (especially in a virtual machine).
/// Best effort: where the system has no such request, the pages are faulted in as written.
void prepare_pages(char* begin, char* end) noexcept;

}  // namespace platform

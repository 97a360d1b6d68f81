#include "platform/memory_pages.h"

namespace platform {

// No bulk request here: the pages are faulted in as they are first written.
void prepare_pages(char*, char*) noexcept {}

}  // namespace platform

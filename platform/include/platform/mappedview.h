#pragma once

// The size of a view of a file mapping (platform/named.h).

#include "platform/types.h"

namespace platform {

// Bytes of a view MapViewOfFile returned (what VirtualQuery's region size
// tells on Windows); 0 for any other address.
SIZE_T MappedViewSize(LPCVOID base);

} // namespace platform

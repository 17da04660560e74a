#pragma once

#include <string>

namespace platform::detail {

// The user's folder of named objects and object locks in the runtime
// folder, made when missing (again when it went meanwhile); empty when
// unusable.
std::string ObjectFolder();

// After an object's files went: the folder when empty, and the fallback
// runtime folder in /tmp when that is empty then too.
void RemoveEmptyObjectFolder(const std::string& objects);

} // namespace platform::detail

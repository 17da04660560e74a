#pragma once

#include <string>

namespace km::test {

// Threads of this process whose name (as /proc shows it) is `name`.
int ThreadsNamed(const std::string& name);

} // namespace km::test

#pragma once

#include <string>

namespace km::test {

// The folder goes when the program ends, however it ends (the folder
// reaper, temphome.cpp), unless released first.
void holdFolder(const std::string& path);
void releaseFolder(const std::string& path);

} // namespace km::test

#pragma once

namespace slatehost {

// The whole program: returns the exit code (see README).
int RunHost(int argc, char** argv);

} // namespace slatehost

#pragma once

namespace km::test {

// A UDP port on loopback that is free at this moment (another process may
// take it later); 0 when none could be had.
int freeUdpPort();

} // namespace km::test

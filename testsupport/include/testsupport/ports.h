#pragma once

namespace km::test {

// A UDP port on loopback that is free at this moment, below the kernel's
// ephemeral range where it can (a process that asks for it by number may
// still take it later); 0 when none could be had.
int freeUdpPort();

} // namespace km::test

#include "sessionend.h"

#include <cstdlib>

namespace kowb {
void EndProcess(int code)
{
    std::exit(code);
}
int ProcessEndDelayMs()
{
    return 3000;
}
} // namespace kowb

#include "sessionendrecorder.h"

#include "sessionend.h"

namespace kowbtest {
std::function<void(int)>& EndProcessHook()
{
    static std::function<void(int)> hook;
    return hook;
}
int& ProcessEndDelayHook()
{
    static int delay = 3000;
    return delay;
}
} // namespace kowbtest

namespace kowb {
void EndProcess(int code)
{
    if (kowbtest::EndProcessHook())
        kowbtest::EndProcessHook()(code);
}
int ProcessEndDelayMs()
{
    return kowbtest::ProcessEndDelayHook();
}
} // namespace kowb

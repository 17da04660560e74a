/*
 * Defines the kowb functions that end the process and show boxes, each routed through a hook that
 * tests can set. The hooks are function-local statics handed out by reference, so a value assigned
 * through an accessor stays for later tests in the same process until it is assigned again.
 */
#include "sessionendrecorder.h"

#include "sessionend.h"

#include <cstdio>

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
std::function<void(const QString&)>& CriticalBoxHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}
std::function<void(const QString&)>& InfoBoxHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}
} // namespace kowbtest

namespace {
void Box(const std::function<void(const QString&)>& hook, const char* kind, const QString& text)
{
    if (hook)
        hook(text);
    else
        std::fprintf(stderr, "%s box not shown: %s\n", kind, text.toUtf8().constData());
}
} // namespace

namespace kowb {
void EndProcess(int code)
{
    // Calling an empty std::function would throw. Either way EndProcess can return here, so its
    // caller runs on.
    if (kowbtest::EndProcessHook())
        kowbtest::EndProcessHook()(code);
}
int ProcessEndDelayMs()
{
    return kowbtest::ProcessEndDelayHook();
}
void ShowCriticalBox(const QString& text)
{
    Box(kowbtest::CriticalBoxHook(), "critical", text);
}
void ShowInfoBox(const QString& text)
{
    Box(kowbtest::InfoBoxHook(), "information", text);
}
} // namespace kowb

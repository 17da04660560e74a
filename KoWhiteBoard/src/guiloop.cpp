#include "guiloop.h"

#include <Common/threadpool.h>

#include <QCoreApplication>

#include <atomic>

namespace kowb::GuiLoop {

namespace {
std::atomic<bool> g_quit{false};
}

void RequestQuit()
{
    g_quit = true;
}

bool QuitRequested()
{
    return g_quit;
}

void ResetQuit()
{
    g_quit = false;
}

int Pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return g_quit ? 0 : 1;
}

void Run()
{
    ThreadPoolV4::SetExitLoop(0);
    ThreadPoolV4::RunBaseLoop(nullptr, &Pump, 20);
}

} // namespace kowb::GuiLoop

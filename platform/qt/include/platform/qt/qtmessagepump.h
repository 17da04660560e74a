#pragma once

// The message bus inside a Qt program: once installed, messages for this
// process's message windows are dispatched by the Qt event loop of the
// thread that installed it (the GUI thread), and that thread counts as the
// pumping thread (its own SendMessageW calls run directly, and while it
// waits for another process's reply it still handles messages sent to it).

class QObject;

namespace platform {

// Installs the pump on the calling thread, which must run a Qt event loop;
// the pump lives until parent (default: the application) is destroyed.
// Installing again on the same thread does nothing and returns true.
// False when the bus has no queue to watch (no runtime resources).
bool InstallQtMessagePump(QObject* parent = nullptr);

} // namespace platform

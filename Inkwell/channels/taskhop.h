#pragma once
// Moves work from an outside library's thread onto the task that built the
// hop (the board's thread). Work runs there only while its owner's
// CLifeValidBase cookie is still valid, and always after the posting call
// has returned.

#include <cstdint>
#include <functional>

class CTaskHop {
public:
    // Binds to the calling thread's task.
    CTaskHop();
    uint64_t Task() const { return _task; }
    // false when there is no task to run it on (nothing will run).
    bool Post(uint64_t owner_cookie, std::function<void()> fn) const;

private:
    uint64_t _task = 0;
};

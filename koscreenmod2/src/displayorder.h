#pragma once

#include <functional>
#include <vector>

struct tagPersonInfo;

namespace koscreen {

struct DisplayOrderContext {
    bool focusMode = false;
    // The sharer of the share in focus.
    std::function<bool(const tagPersonInfo*)> isShareScreenUser;
    // An invited person who has not joined (and is not a removed record).
    std::function<bool(const tagPersonInfo*)> isUnjoined;
};

// Orders the persons for display: share, sharer, host and self first, then
// persons with video by join time, persons without video by join time, and
// the invited persons last. Moves the join time of a person whose camera just
// changed so that later orderings keep it where it was put.
std::vector<tagPersonInfo*> computeDisplayOrder(const std::vector<tagPersonInfo*>& persons,
                                                const DisplayOrderContext& ctx);

// Whether a person without video stands before one with video (the check
// timer's reorder test).
bool needOrder(const std::vector<tagPersonInfo*>& persons, const tagPersonInfo* person, int index,
               const std::function<bool(const tagPersonInfo*)>& isShareScreenUser);

} // namespace koscreen

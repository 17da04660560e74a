#pragma once
// What a board page's records took away and who took it: the right a
// recover needs is that of the removal or clear it undoes.

#include <Common/xdata/records.h>

#include <cstdint>
#include <functional>
#include <map>

// Who took an element or a clear group away, by its id: the operator of
// the removal or clear that did; 0 when nothing known did. A recover needs
// the right of that act, not of the author of what it brings back.
using TakenBy = std::function<uint32_t(const IntermediateObjectID& id)>;

// What a page's records took away, as they are applied in order.
class TakenAwayLog {
public:
    void Apply(const IntermediateActionBase& action, uint32_t sender);
    uint32_t By(const IntermediateObjectID& id) const;
    // A lookup of this log, falling back on `earlier` for what it never saw.
    TakenBy Over(TakenBy earlier) const;

private:
    std::map<IntermediateObjectID, uint32_t> m_by;
    uint32_t m_clearAllBy = 0; // a clear of everything took every element not otherwise taken
};

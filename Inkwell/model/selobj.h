#pragma once
// A selection record's element (type 25): draws nothing, is never hit, and
// relays the local user's selections through its action cache.

#include "model/elementbase.h"

class CSelObj final : public CElementBase, public CElemCacheBase<IntermediateActionSel> {
public:
    CSelObj(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips);

    void Dump(std::wstring& text) override;
    void FlushActions() override { CElemCacheBase<IntermediateActionSel>::FlushActions(); }

    // The page then brings the selected element to the top of its group.
    void ApplySelRecord(const IntermediateObjectSel& record, const int32_t& eot);
};

/*
 * Turns finished selection records into actions and hands them to the element's action cache.
 */
#include "model/selobj.h"

#include <Common/wformat.h>
#include <Common/xdata/recordops.h>

CSelObj::CSelObj(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips)
    : CElementBase(ObjTypeKey(ELEM_SEL, ioi), tips), CElemCacheBase<IntermediateActionSel>(sid)
{
}

void CSelObj::Dump(std::wstring& text)
{
    CElementBase::Dump(text);
    text += Util::Format::FormatW(L"\t\t\t CSelObj ioi: %s\n", FormatObjID(_id.ioi).c_str());
}

void CSelObj::ApplySelRecord(const IntermediateObjectSel& record, const int32_t& eot)
{
    if (eot != 1)
        return;
    // IntermediateAssign gets a pointer to a non-const record, so it works on a copy. Records with
    // any eot but 1 are dropped, and a null action is not cached.
    IntermediateObjectSel copy = record;
    if (auto action = IntermediateAssign(&copy))
        CacheAction(action, false);
}

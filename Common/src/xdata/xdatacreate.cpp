#include <Common/xdata/xdatautil.h>

#include "xdataimpl.h"

namespace Util::XData {

int CreateIXData(IXData** out, int threadSafe)
{
    *out = nullptr;
    IXData* p = NewXData();
    if (p && threadSafe)
        p->Set_ThreadSafeMode(1);
    *out = p;
    return p ? 1 : 0;
}

int CreateIXDataArray(IXDataArray** out, int threadSafe)
{
    *out = nullptr;
    IXDataArray* p = NewXDataArray();
    if (p && threadSafe)
        p->Set_ThreadSafeMode(1);
    *out = p;
    return p ? 1 : 0;
}

int CreateXData(IXData** out, int threadSafe)
{
    return out ? CreateIXData(out, threadSafe) : 0;
}

int CreateXDataArray(IXDataArray** out, int threadSafe)
{
    return out ? CreateIXDataArray(out, threadSafe) : 0;
}

} // namespace Util::XData

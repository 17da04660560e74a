#pragma once
// Flat functions over IXData / IXDataArray: creation without activation.

#include <Common/xdata/ixdata.h>

namespace Util::XData {

// Stores a new object (one reference for the caller) in *ppXData, null when
// none could be made; threadSafe non-zero switches its thread-safe mode on.
int CreateIXData(IXData** ppXData, int threadSafe);
int CreateIXDataArray(IXDataArray** ppXDataArray, int threadSafe);
// As above, but a null out pointer returns 0.
int CreateXData(IXData** ppXData, int threadSafe);
int CreateXDataArray(IXDataArray** ppXDataArray, int threadSafe);

} // namespace Util::XData

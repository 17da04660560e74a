/*
 * Sets the task class attributes through a once flag, whichever caller comes first.
 */
#include "imgconvclass.h"

#include <Common/threadpool.h>

#include <mutex>

namespace Service {

void PrepareImgConvClass()
{
    static std::once_flag once;
    std::call_once(once, [] { ThreadPoolV4::SetManagedClsAttri(kImgConvClass, 5, 0); });
}

} // namespace Service

// What the older common library keeps to itself, the older engine holds on
// its own (hidden, like the rest of the engine): the record conversions the
// library does not export, the logical board size, and the IM-channel switch,
// which the older stack does not have.
#include <Common/path.h>
#include <Common/xdata/geometry.h>
#include <Common/xdata/recordconvert.h>
#include <Common/xdata/recordops.h>

#include <atomic>

KM_RECORD_ASSIGN_EVERY_KIND()

KM_RECORD_ASSIGN_LIST(IntermediateObjectSel)
KM_RECORD_ASSIGN_LIST(IntermediateObjectMove)
KM_RECORD_ASSIGN_LIST(IntermediateObjectRecover)
KM_RECORD_ASSIGN_LIST(IntermediateObjectClear)

namespace {
// The board's logical size while no board says otherwise.
std::atomic<uint32_t> g_axis_width{1920};
std::atomic<uint32_t> g_axis_height{1080};
} // namespace

uint32_t GetAxisWidth()
{
    return g_axis_width.load(std::memory_order_relaxed);
}

uint32_t GetAxisHeight()
{
    return g_axis_height.load(std::memory_order_relaxed);
}

void SetAxisWidth(uint32_t width)
{
    g_axis_width.store(width, std::memory_order_relaxed);
}

void SetAxisHeight(uint32_t height)
{
    g_axis_height.store(height, std::memory_order_relaxed);
}

namespace Util::Path {

// Board data always travel over the websocket and the plain IM messages.
int GetIsKoIMChannel()
{
    return 0;
}

} // namespace Util::Path

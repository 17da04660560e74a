/*
 * Posts an IXData tree as a message to a thread pool task, addressed by id or by name. Both public
 * overloads go through one template that wraps the tree in a shared task_data_ixdata. That payload
 * holds its own reference on the tree from construction to destruction, so the caller's reference
 * is neither used up nor needed by the payload.
 */
#include <Common/xdata/xdatatask.h>

#include <memory>
#include <new>

namespace Util::XData {

task_data_ixdata::task_data_ixdata(IXData* tree) : m_tree(tree)
{
    if (m_tree)
        m_tree->AddRef();
}

task_data_ixdata::~task_data_ixdata()
{
    if (m_tree) {
        m_tree->Release();
        m_tree = nullptr;
    }
}

namespace {
template <class Target>
ThreadPoolV4::TaskErrorCode Post(const Target& target, const uint16_t& cmd, IXData* tree, const uint32_t& option,
                                 const ThreadPoolV4::post_result_fn& result)
{
    std::shared_ptr<task_data_ixdata> payload;
    try {
        payload = std::make_shared<task_data_ixdata>(tree);
    } catch (const std::bad_alloc&) {
        return ThreadPoolV4::TaskErrorNoContext; // code 4: nothing posted
    }
    // Converted to the base pointer type that the pool's PostMsg takes. The local pointers drop
    // their shares on return, so the tree is released once no other holder of the payload is left.
    ThreadPoolV4::task_data_ptr base = payload;
    return ThreadPoolV4::PostMsg(target, cmd, base, option, result);
}
} // namespace

ThreadPoolV4::TaskErrorCode PostMsg(const uint64_t& taskId, const uint16_t& cmd, IXData* tree, const uint32_t& option,
                                    const ThreadPoolV4::post_result_fn& result)
{
    return Post(taskId, cmd, tree, option, result);
}

ThreadPoolV4::TaskErrorCode PostMsg(const std::wstring& taskName, const uint16_t& cmd, IXData* tree,
                                    const uint32_t& option, const ThreadPoolV4::post_result_fn& result)
{
    return Post(taskName, cmd, tree, option, result);
}

} // namespace Util::XData

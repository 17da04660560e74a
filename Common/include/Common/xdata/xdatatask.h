#pragma once
// XData trees as task-pool message payloads. The payload holds one reference
// on the tree for as long as any holder of the payload lives.

#include <Common/threadpool.h>
#include <Common/xdata/ixdata.h>

#include <string>

namespace Util::XData {

class task_data_ixdata : public ThreadPoolV4::task_data_base {
public:
    explicit task_data_ixdata(IXData* tree);
    task_data_ixdata(const task_data_ixdata& other) : ThreadPoolV4::task_data_base(other), m_tree(other.m_tree)
    {
        if (m_tree)
            m_tree->AddRef();
    }
    task_data_ixdata& operator=(const task_data_ixdata& other)
    {
        if (this == &other)
            return *this;
        if (other.m_tree)
            other.m_tree->AddRef();
        if (m_tree)
            m_tree->Release();
        m_tree = other.m_tree;
        return *this;
    }
    ~task_data_ixdata() override;

    operator IXData*() const { return m_tree; }
    IXData* operator->() const { return m_tree; }

private:
    IXData* m_tree;
};

// Wraps tree in a payload and posts it; the caller keeps its own reference.
ThreadPoolV4::TaskErrorCode PostMsg(const uint64_t& taskId, const uint16_t& cmd, IXData* tree,
                                    const uint32_t& option, const ThreadPoolV4::post_result_fn& result);
ThreadPoolV4::TaskErrorCode PostMsg(const std::wstring& taskName, const uint16_t& cmd, IXData* tree,
                                    const uint32_t& option, const ThreadPoolV4::post_result_fn& result);

} // namespace Util::XData

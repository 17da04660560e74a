#include "threadpool_internal.h"

#include "Common/wformat.h"

#include <cstdio>

namespace ThreadPoolV4 {

namespace {

// Wide formatted output to standard output, as UTF-8 bytes.
void out(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Util::Format::WideToUtf8(Util::Format::VFormatW(format, args));
    va_end(args);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void printTask(const wchar_t* clsKey, uint64_t id, const managed_task_item_t& t)
{
    out(L"\t\t\ttask_id: %llu\n", static_cast<unsigned long long>(id));
    out(clsKey, t.cls_name.c_str());
    if (t.payload)
        t.payload->Print(L"\t\t\t");
    out(L"\t\t\tthread_item_ptr: 0x%p\n", static_cast<const void*>(t.thread_item));
}

void printMessages(const wchar_t* prefix, uint64_t receiver, const std::vector<task_msg_t>& queue)
{
    for (const task_msg_t& m : queue) {
        out(L"%ssender_id: %llu\n", prefix, static_cast<unsigned long long>(m.sender_id));
        out(L"%sreceiver_id: %llu\n", prefix, static_cast<unsigned long long>(receiver));
        out(L"%sstamp: %lld\n", prefix, static_cast<long long>(m.stamp));
        out(L"%scmd: %u\n", prefix, static_cast<unsigned>(m.cmd));
    }
}

} // namespace

void task_msgdepot_t::Print(const wchar_t* prefix, uint64_t owner)
{
    std::lock_guard<InboxLock> g(m_lock);
    printMessages(prefix, owner, m_queue);
}

void UnmanagedThreadCtrlBlock::Print(const wchar_t* prefix)
{
    out(L"%s_force_exit: %d\n", prefix, m_forceExit);
    out(L"%s_print_once: %d\n", prefix, m_printOnce);
    out(L"%s_thread_id: %u\n", prefix, m_threadId);
}

void ManagedThreadCtrlBlock::Print(const wchar_t* prefix)
{
    std::lock_guard<std::mutex> g(m_lock);
    out(L"%s_force_exit: %d\n", prefix, m_forceExit.load());
    out(L"%s_print_once: %d\n", prefix, m_printOnce);
    out(L"%s_thread_id: %u\n", prefix, m_threadId);
}

TaskErrorCode PrintMeta()
{
    // Messages a task posted to itself wait in its own thread's context:
    // shown for the calling thread's task (ahead of its inbox, where they
    // came), not readable from another thread.
    const CThreadLocalProxy& self = localProxy();
    Pool& p = pool();
    std::lock_guard<std::mutex> g(p.lock);
    out(L"-------------PrintMeta------------\n");
    out(L"_exit_flag: %d\n", p.exit_flag.load());
    out(L"_cursor: %llu\n", static_cast<unsigned long long>(p.cursor));
    out(L"_static_table: \n");
    for (const auto& [id, item] : p.static_table) {
        out(L"\ttask_id: %llu\n", static_cast<unsigned long long>(id));
        out(L"\tname: %s\n", item.name.c_str());
        out(L"\t(recv)task_id: %llu\n", static_cast<unsigned long long>(id));
        if (id == self.task_id && item.depot == self.depot)
            printMessages(L"\t\t", id, self.own);
        item.depot->Print(L"\t\t", id);
    }
    out(L"_managed_cls_table: \n");
    for (const auto& [name, cls] : p.managed_cls_table) {
        out(L"\tcls_name: %s\n", name.c_str());
        out(L"\tthread_limit_max_num: %u\n", static_cast<unsigned>(cls->thread_limit_max_num));
        out(L"\tunhandle_msg_timeout: %u\n", cls->unhandle_msg_timeout);
        out(L"\t\tthreads: \n");
        for (const auto& [tid, item] : cls->threads) {
            out(L"\t\t\tthread_id: %u\n", tid);
            out(L"\t\t\tthread_item_ptr: 0x%p\n", static_cast<const void*>(item.get()));
            out(L"\t\t\tthread_ctrlblock: \n");
            item->ctrl->Print(L"\t\t\t\t");
        }
        out(L"\t\tactive_tasks: \n");
        for (const auto& [id, t] : cls->active_tasks)
            printTask(L"\t\t\tcls_name: %s\n", id, t);
        out(L"\t\twait_tasks: \n");
        for (const auto& [id, t] : cls->wait_tasks)
            printTask(L"\t\t\tcls: %s\n", id, t);
    }
    out(L"_managed_task_index: \n");
    for (const auto& [id, name] : p.managed_task_index) {
        out(L"\ttask_id: %llu\n", static_cast<unsigned long long>(id));
        out(L"\tcls_name: %s\n", name.c_str());
    }
    out(L"_managed_thread_index: \n");
    for (const auto& [tid, name] : p.managed_thread_index) {
        out(L"\tthread_id: %u\n", tid);
        out(L"\tcls_name: %s\n", name.c_str());
    }
    std::fflush(stdout);
    return TaskErrorSuccess;
}

} // namespace ThreadPoolV4

// Request table, time-out marks and the meeting state.

#include "mtgsignalmanage.h"

#include "adapterclock.h"

namespace mtgsignal {
namespace {

uint64_t distance(uint64_t a, uint64_t b)
{
    return a > b ? a - b : b - a;
}

} // namespace

bool MTGSignalManage::IsReqExecuting(int32_t kind, const std::string& eventCode, const std::string& eventParams,
                                     const std::string& requestId, uint64_t now)
{
    Log(1, "MTGSignalManage IsReqExecuting begin");
    std::string text;
    bool found = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_tableLock);
        auto it = m_table.find(kind);
        if (it == m_table.end())
            return false;
        text = "MTGSignalManage IsReqExecuting end";
        for (const SignalItem& si : it->second) {
            if (eventCode.empty() && requestId.empty()) {
                found = true;
                break;
            }
            if (eventCode.empty()) {
                if (si.request_id == requestId && distance(static_cast<uint64_t>(si.time), now) < kDuplicateWindowMs) {
                    text += "IsReqExecuting reqparam  IsReqExecuting requestid is valid and < 300ms";
                    found = true;
                    break;
                }
                continue;
            }
            text += "si.event_params:" + RedactedParams(si.event_code, si.event_params) +
                    ", req->event_params:" + RedactedParams(eventCode, eventParams) + ",si.event_code:" + si.event_code +
                    ", req->event_code:" + eventCode;
            if (si.event_code == eventCode && si.event_params == eventParams) {
                if (now == 0) {
                    found = true;
                    break;
                }
                if (distance(static_cast<uint64_t>(si.time), now) < kDuplicateWindowMs) {
                    text += "IsReqExecuting reqparam is valid and < 300ms";
                    found = true;
                    break;
                }
            }
        }
    }
    Log(1, text);
    return found;
}

bool MTGSignalManage::InsertSignalItem(int32_t kind, const uint64_t* time, const std::string& eventCode,
                                       const std::string& eventParams, const std::string& requestId,
                                       const CCustomerInfo* target, const std::string& extra)
{
    SignalItem si;
    {
        std::lock_guard<std::recursive_mutex> lock(m_tableLock);
        si.time = static_cast<int64_t>(time ? *time : MonotonicMs());
        si.request_id = requestId.empty() ? std::to_string(si.time) : requestId;
        si.event_code = eventCode;
        si.event_params = eventParams;
        si.extra = extra;
        if (target)
            si.target = *target;
        m_table[kind].push_back(si);
    }
    Log(1, "MTGSignalManage InsertSignalItem request_id:" + si.request_id + ", type:" + std::to_string(kind));
    return true;
}

std::optional<SignalItem> MTGSignalManage::HasExecutedResp(int32_t kind, const std::string& requestId)
{
    Log(1, "MTGSignalManage HasExecutedResp requestid:" + requestId + ", type:" + std::to_string(kind));
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    auto it = m_table.find(kind);
    if (it == m_table.end())
        return std::nullopt;
    for (const SignalItem& si : it->second) {
        Log(1, "MTGSignalManage HasExecutedResp si.request_id:" + si.request_id);
        if (requestId.empty() || si.request_id == requestId)
            return si;
    }
    return std::nullopt;
}

std::optional<SignalItem> MTGSignalManage::FindExecutedResp(std::initializer_list<int32_t> kinds,
                                                            const std::string& requestId, int32_t& kind)
{
    if (requestId.empty())
        return std::nullopt;
    for (const int32_t k : kinds) {
        if (auto item = HasExecutedResp(k, requestId)) {
            kind = k;
            return item;
        }
    }
    return std::nullopt;
}

std::optional<SignalItem> MTGSignalManage::FindSignalItem(int32_t firstKind, int32_t lastKind,
                                                          const std::string& requestId)
{
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    for (auto it = m_table.lower_bound(firstKind); it != m_table.end() && it->first <= lastKind; ++it)
        for (const SignalItem& si : it->second)
            if (requestId.empty() || si.request_id == requestId)
                return si;
    return std::nullopt;
}

bool MTGSignalManage::EraseSignalKind(int32_t kind)
{
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    return m_table.erase(kind) > 0;
}

bool MTGSignalManage::DeleteSignalItem(int32_t kind, const std::string& requestId)
{
    Log(1, "MTGSignalManage DeleteSignalItem request_id:" + requestId + ", type:" + std::to_string(kind));
    std::string text;
    {
        std::lock_guard<std::recursive_mutex> lock(m_tableLock);
        auto it = m_table.find(kind);
        if (it == m_table.end()) {
            text = "Warning MTGSignalManage DeleteSignalItem not found";
        } else if (requestId.empty()) {
            m_table.erase(it);
            text = "MTGSignalManage DeleteSignalItem requestid.empty() signal_items_map.erase(type)";
        } else {
            auto& items = it->second;
            auto found = items.begin();
            while (found != items.end() && found->request_id != requestId)
                ++found;
            if (found == items.end())
                return false;
            const std::string removedId = found->request_id;
            items.erase(found);
            if (items.empty()) {
                m_table.erase(it);
                text = "MTGSignalManage DeleteSignalItem signal_items_map.erase(type), ";
            } else {
                text = "MTGSignalManage DeleteSignalItem vsi.erase(it),";
            }
            text += "requestid:" + requestId + ", type:" + std::to_string(kind) + ", Signalitem.requestid:" + removedId;
        }
    }
    if (text.rfind("Warning", 0) == 0) {
        Log(2, text);
        return false;
    }
    Log(requestId.empty() ? 3 : 1, text);
    return true;
}

void MTGSignalManage::InsertTimeoutSignalItem(int32_t kind, const std::string& eventCode,
                                              const std::string& eventParams)
{
    Log(1, "MTGSignalManage  InsertTimeoutSignalItem begin");
    {
        std::lock_guard<std::recursive_mutex> lock(m_tableLock);
        m_timeouts[kind].push_back(TimeoutMark{eventCode, eventParams});
    }
    Log(1, "MTGSignalManage  InsertTimeoutSignalItem end");
}

bool MTGSignalManage::IsTimeoutRequest(int32_t kind, const std::string& eventCode, const std::string& eventParams)
{
    Log(1, "MTGSignalManage IsTimeoutRequest begin");
    bool result = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_tableLock);
        auto marks = m_timeouts.find(kind);
        if (marks == m_timeouts.end() || marks->second.empty())
            return false;
        if (eventCode.empty() && eventParams.empty()) {
            m_table.erase(kind);
            m_timeouts.erase(marks);
            result = true;
        } else {
            auto& list = marks->second;
            auto mark = list.begin();
            while (mark != list.end() && !(mark->event_code == eventCode && mark->event_params == eventParams))
                ++mark;
            if (mark != list.end()) {
                result = true;
                auto entries = m_table.find(kind);
                if (entries != m_table.end()) {
                    auto& items = entries->second;
                    for (auto it = items.begin(); it != items.end(); ++it) {
                        if (it->event_code == eventCode && it->event_params == eventParams) {
                            items.erase(it);
                            break;
                        }
                    }
                    if (items.empty())
                        m_table.erase(entries);
                    list.erase(mark);
                    if (list.empty())
                        m_timeouts.erase(marks);
                }
            }
        }
    }
    Log(1, "MTGSignalManage IsTimeoutRequest begin");
    return result;
}

void MTGSignalManage::ClearInMeetingRequests()
{
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    for (auto it = m_table.begin(); it != m_table.end();) {
        const int32_t k = it->first;
        if ((k >= 52 && k <= 64) || (k >= 100 && k <= 111) || k == REQ_SIGNAL_RECONNECT)
            it = m_table.erase(it);
        else
            ++it;
    }
}

void MTGSignalManage::ResetRequests()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_tableLock);
        m_table.clear();
    }
    SetState(STATE_IDLE);
}

int MTGSignalManage::RequestCount(int32_t kind)
{
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    auto it = m_table.find(kind);
    return it == m_table.end() ? 0 : static_cast<int>(it->second.size());
}

int32_t MTGSignalManage::State()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    return m_state;
}

void MTGSignalManage::SetState(int32_t state)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    m_state = state;
}

int32_t MTGSignalManage::ExchangeStateIf(std::initializer_list<int32_t> from, int32_t to)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    const int32_t before = m_state;
    for (int32_t s : from)
        if (s == before) {
            m_state = to;
            break;
        }
    return before;
}

bool MTGSignalManage::FinishLeaving()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    if (m_state != STATE_LEAVING)
        return false;
    ResetRequests();
    return true;
}

bool MTGSignalManage::TakeOverRequests(int32_t kind, uint64_t now, bool resetOnlyWhenLeaving)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    const bool leaving = IsLeavingState();
    if (leaving || !resetOnlyWhenLeaving)
        ResetRequests();
    SetState(STATE_REQUESTING);
    InsertSignalItem(kind, &now, {}, {}, {});
    return leaving;
}

bool MTGSignalManage::ResetIfIdle()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    if (!IsIdle())
        return false;
    ResetRequests();
    return true;
}

bool MTGSignalManage::IsIdle()
{
    return IsStopped() || State() == STATE_IDLE;
}

bool MTGSignalManage::IsLeaving()
{
    if (IsStopped())
        return true;
    const int32_t s = State();
    return s == STATE_IDLE || s == STATE_LEAVING;
}

bool MTGSignalManage::IsLeavingState()
{
    return running() && State() == STATE_LEAVING;
}

bool MTGSignalManage::IsRequesting()
{
    return State() == STATE_REQUESTING;
}

void MTGSignalManage::WebApiCompletion(int operation, int error)
{
    MTGSignalManage* self = Instance();
    if (!self)
        return;
    IMTGSignalCallback* s = self->sink();
    switch (operation) {
    case 2:
        if (s)
            s->OnModifyNickname(error == 0);
        self->DeleteSignalItem(REQ_MODIFY_NICKNAME, {});
        break;
    case 6:
        if (s)
            s->OnDeleteMeetingAppointment(self->m_lastDeletedId.load(), error == 0);
        self->DeleteSignalItem(REQ_DELETE_APPOINTMENT, {});
        break;
    case 11:
        if (s)
            s->OnDownloadMeetingNotes(error == 0);
        self->DeleteSignalItem(REQ_DOWNLOAD_NOTES, {});
        break;
    default:
        break;
    }
}

} // namespace mtgsignal

// Past meetings, the attendee lists of a recurring series, the company
// contacts, short invitation links and the export of meeting notes.
#include <QDebug>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

#include <KoMeetingApi/KoMeetingApi.h>

#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"

// Shared by the controller and its attendee-list workers: a worker writes the
// shared record and emits only while holding the lock and while the
// controller is alive, so two answers never write it at once and none
// arrives after the controller has gone.
struct CKoSignalHelper::RelateWorkers {
    std::mutex lock;
    bool alive = true;
};

void CKoSignalHelper::InitWebRecords()
{
    m_pAppointmentsInfo = new AttendListInfo();
    m_pHistoryInfo = new MeetingHistoryInfo();
    std::memset(m_pHistoryInfo, 0, sizeof(*m_pHistoryInfo));
    m_pRelateAttendListInfo = new RelateAttendListInfo();
    m_relateWorkers = std::make_shared<RelateWorkers>();
}

void CKoSignalHelper::StopRelateWorkers()
{
    std::lock_guard<std::mutex> g(m_relateWorkers->lock);
    m_relateWorkers->alive = false;
}

// ---- history -------------------------------------------------------------------

bool CKoSignalHelper::GetHistoryInfoApi(std::string cursor, int)
{
    MeetingApi_ReleaseMeetingHistoryInfo(m_pHistoryInfo);
    const int ret = MeetingApi_GetMeetingHistoryInfo(CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID(),
                                                     cursor.c_str(), 0, m_pHistoryInfo, nullptr);
    qDebug() << "[SIG]CKoSignalHelper::GetHistoryInfoApi, history num:" << m_pHistoryInfo->count;
    PostMsg(WM_SIGNAL_HISTORY_INFO, reinterpret_cast<uintptr_t>(CopyHistoryPage(*m_pHistoryInfo)),
            uintptr_t(intptr_t(ret)));
    return ret != 0;
}

void CKoSignalHelper::OnGetHistoryInfoCallback(int, int result)
{
    qDebug() << "[SIG]OnGetHistoryInfoCallback iRet:" << result;
    if (result != 0)
        return;
    CKoSignalHelper& h = GetInstance();
    h.OnDirectGetHistoryInfo(*h.m_pHistoryInfo);
}

void CKoSignalHelper::OnDirectGetHistoryInfo(MeetingHistoryInfo& info)
{
    qDebug() << "[SIG]OnDirectGetHistoryInfo, history num:" << info.count;
    for (int i = 0; info.items && i < info.count; ++i) {
        const MeetingHistoryItem& e = info.items[i];
        qDebug().noquote() << QString::asprintf("[SIG]id=%d, num_members = %d, start_time = %lld, end_time = %lld\n",
                                                e.id, e.num_members, static_cast<long long>(e.start_time),
                                                static_cast<long long>(e.end_time));
    }
    PostMsg(WM_SIGNAL_HISTORY_INFO, reinterpret_cast<uintptr_t>(CopyHistoryPage(info)), 0);
}

// The page a 2178 carries is its own: the next request releases the
// controller's page while the client may still read the posted one.
MeetingHistoryInfo* CopyHistoryPage(const MeetingHistoryInfo& page)
{
    auto* copy = new MeetingHistoryInfo(page);
    copy->items = nullptr;
    copy->count = 0;
    if (page.items && page.count > 0) {
        copy->items = new MeetingHistoryItem[size_t(page.count)];
        copy->count = page.count;
        for (int i = 0; i < page.count; ++i) {
            MeetingHistoryItem& item = copy->items[i];
            item = page.items[i];
            item.members = nullptr;
            if (page.items[i].members && item.num_members > 0) {
                item.members = new MeetingHistoryMember[size_t(item.num_members)];
                std::copy(page.items[i].members, page.items[i].members + item.num_members, item.members);
            } else {
                item.num_members = 0;
            }
        }
    }
    return copy;
}

void DeleteHistoryPage(void* record)
{
    auto* page = static_cast<MeetingHistoryInfo*>(record);
    for (int i = 0; page->items && i < page->count; ++i)
        delete[] page->items[i].members;
    delete[] page->items;
    delete page;
}

// ---- attendee lists of a recurring series ---------------------------------------

void CKoSignalHelper::GetRelateAttendListInfo(std::string relateId, int64_t page, int flag)
{
    std::shared_ptr<RelateWorkers> workers = m_relateWorkers;
    RelateAttendListInfo* member = m_pRelateAttendListInfo;
    auto work = [workers, member, relateId, page, flag] {
        // The request fills a fresh record of its own (64-bit fields 0, no
        // entries); the shared one is written only under the lock, so
        // overlapping requests take turns.
        RelateAttendListInfo answer;
        const int ret = MeetingApi_RelateAttendList(relateId, flag, page, &answer, nullptr);
        qDebug() << "relateId:" << relateId.c_str() << ",pageNo" << qint64(page) << ",ret:" << ret;
        if (ret != 0)
            answer.result = ret;
        std::lock_guard<std::mutex> g(workers->lock);
        if (!workers->alive)
            return;
        *member = std::move(answer);
        emit SDKSignal::GetInstance()->sigRelateAttendListInfo(QString::fromStdString(relateId), member);
    };
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::exception& e) {
        // No thread: answer at once with the failure so the page is not left waiting.
        qWarning() << "[SIG]GetRelateAttendListInfo: no worker thread:" << e.what();
        std::lock_guard<std::mutex> g(workers->lock);
        member->result = MEETINGAPI_ERR_GENERAL;
        member->error_code = 0;
        member->next_cursor = 0;
        member->entries.clear();
        emit SDKSignal::GetInstance()->sigRelateAttendListInfo(QString::fromStdString(relateId), member);
    }
}

// ---- contacts -------------------------------------------------------------------

int CKoSignalHelper::NewMeetingApi_GetContactsInfo(MeetingContactsInfo* info)
{
    if (m_iCompanyId == 0)
        return MEETINGAPI_ERR_GENERAL;
    return MeetingApi_GetContactsInfo(CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID(), 0, info, nullptr);
}

void CKoSignalHelper::OnGetContactsInfo(MTGContactsInfo* info)
{
    // Contacts come from the web API directly; the adapter's answer is unused.
    if (!info)
        NullRecordToast("OnGetContactsInfo");
}

// ---- short links ----------------------------------------------------------------

namespace {
// The long link may carry the meeting password: its value is never logged.
QString UrlForLog(const char* url)
{
    QUrl parsed(QString::fromUtf8(url ? url : ""));
    QUrlQuery query(parsed);
    QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyEncoded);
    for (QPair<QString, QString>& item : items) {
        const QString key = item.first.toLower();
        if (key.contains(QLatin1String("pwd")) || key.contains(QLatin1String("pass")) ||
            key.contains(QLatin1String("token")))
            item.second = QStringLiteral("***");
    }
    query.setQueryItems(items);
    parsed.setQuery(query);
    return parsed.toString(QUrl::FullyEncoded);
}
} // namespace

bool CKoSignalHelper::GetShortURL(const char* url, int type)
{
    qDebug() << "[SIG]GetShortURLL url:" << UrlForLog(url).toUtf8().constData();
    if (!m_pSignal)
        return false;
    return m_pSignal->GetShortURL(url, type);
}

void CKoSignalHelper::OnGetShortUrl(MTGShortUrl* result)
{
    m_strShortUrl.clear();
    if (result) {
        m_strShortUrl.assign(result->short_url, strnlen(result->short_url, sizeof(result->short_url)));
        qDebug() << "[SIG]OnGetShortUrl:" << m_strShortUrl.c_str();
    }
    PostMsg(WM_GET_SHORT_URL, 0, 0);
}

// ---- meeting notes --------------------------------------------------------------

bool CKoSignalHelper::DownloadMeetingNotes(std::string id, std::string filePath)
{
    return MeetingApi_DownloadMeetingNotes(id.c_str(), filePath.c_str(), &CKoSignalHelper::OnDownloadMeetingNotes) != 0;
}

void CKoSignalHelper::OnDownloadMeetingNotes(int type, int result)
{
    CKoSignalHelper& h = GetInstance();
    if (result == 0) {
        h.OnDirectDownloadMeetingNote();
        return;
    }
    h.OnStatus(101, result, 0);
    qDebug().noquote() << "[SIG]szMsg:"
                       << QString::asprintf("DownloadMeetingNotes failed. type=%d result=%d", type, result);
}

void CKoSignalHelper::OnDirectDownloadMeetingNote()
{
    Toast(QStringLiteral("会议纪要保存成功"), 3000);
}

// ---- adapter callbacks: history and notes come from the web API directly ------

void CKoSignalHelper::OnGetMeetingHistoryInfo(MTGHistoryInfo* info)
{
    if (!info)
        NullRecordToast("OnGetMeetingHistoryInfo");
}

void CKoSignalHelper::OnDownloadMeetingNotes(bool) {}

/*
 * Connects the meeting's group-discussion signals and messages to two windows, a loading overlay
 * and the help boxes. SDK signals arrive through the constructor's connections, while numbered
 * broadcasts go through the MessageRows table, mostly straight to the discussion window. OnAuth
 * keeps the latest rights in m_auth, which decides the help entry, whereas ShowFromMore goes by
 * the discussion window's own status. Help calls are recorded in that window, and m_helpBoxes maps
 * each group to its open box so that repeated calls share one.
 */
#include "roomgroups.h"
#include "roommessagetable.h"
#include "roomwords.h"

#include "dlgtormsgbox.h"
#include "groupdiscussiondialogs.h"
#include "meetingroomgroupdiscussion.h"
#include "meetingroomgroupdiscussionin.h"
#include "qglobaldata.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include "komeetingdll/outsidejson.h"
#include <QJsonParseError>

namespace {

// The discussion's broadcasts reach the window with the record's parameter
// text; a broadcast without its record says nothing to it.
bool ToWindow(RoomGroups& g, const KoMsgPayload& p, void (*handler)(MeetingRoomGroupDiscussionIn&, const QString&))
{
    // The result is true only when the handler really ran. The end-of-discussion row depends on
    // this to tell the host nothing when the record or the window is missing.
    const stMsgContent* record = ListenerRecord(p);
    MeetingRoomGroupDiscussionIn* window = g.Window();
    if (!record || !window)
        return false;
    handler(*window, QString::fromStdString(record->event_param));
    return true;
}

using GroupWindow = MeetingRoomGroupDiscussionIn;

} // namespace

// The clock's tick uses m_host, which works because the class declares m_host before m_clock: it
// is built earlier and destroyed later than the clock. The seconds already counted are taken from
// CGlobal.
RoomGroups::RoomGroups(QWidget* room, std::unique_ptr<RoomGroupsHost> host,
                       groupdiscuss::ServerClock::LocalSeconds clock)
    : QObject(room), m_room(room), m_host(std::move(host)),
      m_clock(nullptr, [this] { m_host->MeetingTick(); }, CGlobal::Instance().m_iDiscussSeconds)
{
    // These windows are children of the room, which deletes them, so the pointers here are not
    // owning and stay usable only as long as the room's children live.
    m_pGroupDiscussion = new MeetingRoomGroupDiscussion(room);
    m_pGroupDiscussionIn = new MeetingRoomGroupDiscussionIn(room, std::move(clock));
    // A confirmed re-creation asks for the groups again.
    connect(m_pGroupDiscussionIn, &MeetingRoomGroupDiscussionIn::sigRecreateGroup, this, &RoomGroups::OnRecreate);
    m_pGroupDiscussLoading = new GroupDiscussLoading(room);
    m_pGroupDiscussLoading->hide();
    // The lambdas below have this object as context, so Qt drops the connections when it is
    // destroyed and none runs on a dead object.
    SDKSignal* sig = SDKSignal::GetInstance();
    connect(sig, &SDKSignal::sigSignalGetGroupMeetingInfo, this, [this](QString text) { m_pGroupDiscussionIn->JoinGroupRoom(text); });
    connect(sig, &SDKSignal::sigSignalGetMasterPlaceInfo, this,
            [this](QString text) { m_pGroupDiscussionIn->ReturnToMainRoom(text); });
    connect(sig, &SDKSignal::sigSignalGetGroupMeetingInfoResponse, this, [this](int code) {
        qInfo() << "[APP]sigSignalGetGroupMeetingInfoResponse errorCode:" << code;
        if (code == 0) {
            // The group room has a chat of its own.
            m_host->GroupRoomFound();
            return;
        }
        // The join-failed box belongs to the discussion window.
        emit SDKSignal::GetInstance()->sigShowOrHideDiscussLoading(false, Tr("正在加入讨论"));
        // The signal just emitted also reaches the handler connected below, which ignores the text
        // when hiding. The text is therefore set directly on the overlay afterwards.
        m_pGroupDiscussionIn->ShowJoinFailed();
        m_pGroupDiscussLoading->SetLoadingText(Tr("正在加入讨论"));
        m_pGroupDiscussLoading->hide();
    });
    connect(sig, &SDKSignal::sigShowOrHideDiscussLoading, this, [this](bool show, QString text) {
        if (!show) {
            m_pGroupDiscussLoading->hide();
            return;
        }
        m_pGroupDiscussLoading->SetLoadingText(text);
        // Subtracting the overlay's own centre turns a centre point into a top-left corner. For a
        // room centre of 800,450 and a 200x100 overlay, whose centre is 99,49, the corner is
        // 701,401.
        m_pGroupDiscussLoading->move(m_host->RoomCentre() - m_pGroupDiscussLoading->rect().center());
        m_pGroupDiscussLoading->show();
        m_pGroupDiscussLoading->raise();
    });
}

RoomGroups::~RoomGroups() = default;

const std::vector<RoomGroups::Row>& RoomGroups::MessageRows()
{
    using G = RoomGroups;
    using P = KoMsgPayload;
    // Built once, on the first call. The lambdas capture nothing, as they must convert to plain
    // function pointers, so the object arrives as the argument g.
    static const std::vector<Row> rows = {
        {WM_SIGNAL_DISCUSS_PRIVILEGE_RESPONSE, [](G& g, const P&) { g.OnPrivilegeResponse(); }},
        {WM_SIGNAL_ADD_DISCUSSION_GROUP,
         [](G& g, const P& p) { ToWindow(g, p, [](GroupWindow& w, const QString& t) { w.OnAddGroupBroadcast(t); }); }},
        {WM_SIGNAL_DELETE_DISCUSSION_GROUP,
         [](G& g, const P& p) { ToWindow(g, p, [](GroupWindow& w, const QString& t) { w.OnDeleteGroupBroadcast(t); }); }},
        {WM_SIGNAL_MODIFY_DISCUSSION_NAME,
         [](G& g, const P& p) {
             ToWindow(g, p, [](GroupWindow& w, const QString& t) { w.OnModifyGroupNameBroadcast(t); });
         }},
        {WM_SIGNAL_DISCUSS_013510,
         [](G& g, const P& p) { ToWindow(g, p, [](GroupWindow& w, const QString& t) { w.OnGroupMemberBroadcast(t); }); }},
        {WM_SIGNAL_MEMBER_GROUP_STATUS,
         [](G& g, const P& p) {
             ToWindow(g, p, [](GroupWindow& w, const QString& t) { w.OnMemberGroupStatusBroadcast(t); });
         }},
        {WM_SIGNAL_END_DISCUSSION,
         [](G& g, const P& p) {
             // The window handles the end first; the host is told only if it did.
             if (ToWindow(g, p, [](GroupWindow& w, const QString&) { w.OnEndDiscussionBroadcast(); }))
                 g.m_host->DiscussionEnded();
         }},
        {WM_SIGNAL_DISCUSS_013521,
         [](G& g, const P& p) { ToWindow(g, p, [](GroupWindow& w, const QString& t) { w.OnCountdownBroadcast(t); }); }},
    };
    return rows;
}

void RoomGroups::OnAuth(const QString& param)
{
    const QByteArray text = param.toUtf8();
    QJsonDocument doc;
    // Text that does not parse leaves the stored rights and the global flags as they were.
    if (!OutsideJson::Parse(text, doc))
        return;
    bool maxGiven = false;
    const bool isObject = groupdiscuss::ApplyAuthText(text, m_auth, &maxGiven);
    // "设为管理员" is offered only while no discussion runs.
    CGlobal::Instance().m_bCanSetAdmin = m_auth.discuss_status != 2;
    // JSON that is not an object still refreshes the admin flag above from the stored status, but
    // goes no further.
    if (!isObject)
        return;
    // Only a text that names the group maximum reaches the two windows; without it m_auth alone is
    // updated. A VIEWER then loses both windows if they were open.
    if (maxGiven) {
        m_pGroupDiscussion->SetMaxGroups(m_auth.max_grs);
        m_pGroupDiscussionIn->SetAuthRecord(m_auth);
        if (m_pGroupDiscussionIn->GetAuth() == QLatin1String("VIEWER")) {
            m_pGroupDiscussion->hide();
            m_pGroupDiscussionIn->hide();
        }
    }
    // The flag is only raised here. A text with status 2 leaves it at its earlier value.
    if (m_auth.discuss_status != 2)
        CGlobal::Instance().m_bNoDiscussion = true;
}

// Runs from the discussion window's sigRecreateGroup. Only the copy of the status in m_auth is
// reset, not the status ShowFromMore asks the window for.
void RoomGroups::OnRecreate()
{
    // The groups are made anew: no discussion is recorded as running.
    m_auth.discuss_status = 0;
    m_pGroupDiscussion->showNormal();
    m_pGroupDiscussion->raise();
}

void RoomGroups::OnPrivilegeResponse()
{
    m_pGroupDiscussion->hide();
    // The host prepares the window before it is shown, so its placement above a share is arranged
    // by the time it appears; ShowFromMore keeps the same order.
    m_host->PrepareWindow(m_pGroupDiscussionIn);
    m_pGroupDiscussionIn->showNormal();
    m_pGroupDiscussionIn->raise();
}

void RoomGroups::ShowFromMore()
{
    const int status = m_pGroupDiscussionIn->GetDiscussStatus();
    qInfo() << "[APP]onMoreGroupDiscussion status:" << status;
    auto bringUp = [this](QWidget* window) {
        m_host->PrepareWindow(window);
        window->showNormal();
        window->raise();
    };
    // Status 0 opens the creation window, 1 the discussion window, and 2 the running discussion if
    // the window agrees. Any other value opens nothing.
    switch (status) {
    case 0:
        bringUp(m_pGroupDiscussion);
        break;
    case 1:
        bringUp(m_pGroupDiscussionIn);
        break;
    case 2:
        if (!m_pGroupDiscussionIn->ShowFromToolbar())
            break; // the window showed its join invitation instead
        m_host->PrepareWindow(m_pGroupDiscussionIn);
        emit QGlobalData::Instance()->sigStartSecondClock();
        m_pGroupDiscussionIn->showNormal();
        m_pGroupDiscussionIn->raise();
        break;
    default:
        break;
    }
}

void RoomGroups::Rejoined(const std::string& globalId)
{
    // Asks the host at the moment of the call, so the host must already know whether the new room
    // is a group's room.
    m_pGroupDiscussionIn->UpdateGroupState(m_host->InGroupDiscussion(), QString::fromStdString(globalId));
}

bool RoomGroups::IsEntryShown() const { return m_pGroupDiscussionIn->IsDiscussEntryAvailable(); }

bool RoomGroups::IsHelpEntryShown() const
{
    // The room's own record takes every rights text, with or without a
    // group limit in it.
    return m_host->InGroupDiscussion() && m_auth.auth == QLatin1String("VIEWER");
}

void RoomGroups::OnHelpBroadcast(const stMsgContent* record)
{
    if (!record)
        return;
    const std::string& code = record->event_code;
    QString groupId, groupName, applyId;
    // Fills the three ids and names used below; a text it refuses changes neither the list of
    // calls nor the boxes.
    if (!m_pGroupDiscussionIn->ParseHelpApply(QString::fromStdString(record->event_param), groupId, groupName, applyId))
        return;
    // The asker is the record's second participant, or only its meeting user
    // id when the broadcast named no participant.
    const QString asking =
        record->target.customer_id != 0
            ? QString::fromStdString(CKoAccountHelper::GetInstance().GetMeetingUserId(record->target))
            : QString::fromStdString(record->request_uuid);
    const QString own = QString::fromStdString(CKoAccountHelper::GetInstance().GetMeetingUserId());
    if (code == "050101") {
        // Recorded before the box is looked up, so a second call from the same group is kept even
        // though it only raises the box already open.
        m_pGroupDiscussionIn->AddHelpApply(groupId, applyId, asking, own);
        if (DlgTORMsgBox* open = HelpBox(groupId)) {
            open->raise();
            open->show();
            return;
        }
        // The box may be answered after this object is gone, so the callback goes through a
        // QPointer and then does nothing. The group id is captured by value because the local
        // string ends with this call.
        QPointer<RoomGroups> self(this);
        DlgTORMsgBox* box = DlgTORMsgBox::ShowSingleMsgBoxOn(
            Tr("提示"), Tr("\"%1\"请求帮助，接受请求吗？").arg(groupName),
            [self, groupId](int result, void*) {
                if (self)
                    self->OnHelpBoxAnswer(groupId, result);
            },
            m_room, true, Tr("接受"), Tr("稍后"));
        if (box) {
            box->raise();
            // Held as a QPointer, so a box deleted elsewhere reads as null instead of dangling;
            // the next call for that group then replaces the entry.
            m_helpBoxes[groupId] = box;
        }
        return;
    }
    if (code == "050100") {
        m_pGroupDiscussionIn->RemoveHelpApply(groupId, applyId, asking, own);
        // The box stays while another call from the group is open. With calls A and B, withdrawing
        // A keeps it and withdrawing B closes it.
        if (!m_pGroupDiscussionIn->HasHelpApply(groupId)) {
            const auto it = m_helpBoxes.find(groupId);
            if (it != m_helpBoxes.end()) {
                // The entry can outlive its box, hence the null test. deleteLater leaves the
                // deletion to the event loop, so a box still running its own code is not destroyed
                // under it.
                if (it->second)
                    it->second->deleteLater();
                m_helpBoxes.erase(it);
            }
        }
    }
}

void RoomGroups::OnHelpBoxAnswer(const QString& groupId, int result)
{
    // Erased whatever the answer, so a later call from the group opens a new box. Any result other
    // than 1 sends no reply and leaves the recorded call in place.
    m_helpBoxes.erase(groupId);
    if (result != 1)
        return;
    m_pGroupDiscussionIn->ReplyHelpApply(groupId, true);
    // The host goes to the group unless already sitting in its room.
    if (!m_pGroupDiscussionIn->IsCurrentMeeting(groupId))
        m_host->RequestGroupRoom(groupId.toStdString());
}

DlgTORMsgBox* RoomGroups::HelpBox(const QString& groupId) const
{
    const auto it = m_helpBoxes.find(groupId);
    // Null means either that the group has no entry or that its box has been deleted; callers
    // treat both as no open box.
    return it == m_helpBoxes.end() ? nullptr : it->second.data();
}

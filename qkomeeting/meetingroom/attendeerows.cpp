/*
 * Builds plain row values for the attendee list from the hub's participant controls and invitee
 * records. Rows chooses a hub list by the requested kind and its search state, then passes its
 * live controls through RowOf. The annotator set is the one state kept here: SetAnnotateSelected
 * edits it, and the next Rows call turns it into each row's selected flag.
 */
#include "attendeerows.h"

#include "panelparticipants.h"

#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/kosignalhelper.h>

#include <QMutexLocker>

namespace {

// The control must not be null and the hub's mutex must be held, since its fields are read
// directly. With a null local control no row is marked as self. canForbidScreenshot is not filled
// in and keeps its default, true.
AttendeeRow RowOf(const CVideoCtrl* c, const CVideoCtrl* me, const std::set<std::string>& annotators)
{
    AttendeeRow r;
    r.userId = c->m_strUserId;
    r.name = c->GetName();
    r.shortName = c->GetName().left(1);
    r.headSmall = c->m_imgHeadSmall;
    r.colorIndex = panelparticipants::ColorIndexOf(c->m_strUserId);
    r.role = c->m_iRole;
    r.identity = c->m_iIdentity;
    r.self = c == me;
    // A participant without the device shows its "none" picture and its
    // button asks nothing.
    r.hasCamera = c->m_bHasCamera;
    r.hasMic = c->m_bHasMic;
    r.cameraOpen = c->m_bCameraOpen;
    r.micOpen = c->m_bMicOpen;
    r.annotateSelected = annotators.count(c->m_strUserId) > 0;
    return r;
}

} // namespace

std::vector<AttendeeRow> HubAttendeeRows::Rows(List list) const
{
    QGlobalData* hub = QGlobalData::Instance();
    // Covers both the choice of list and the copy loop, because source points at the hub's own
    // list and not at a copy.
    QMutexLocker lock(&hub->m_mutexUserVideo);
    const QList<CVideoCtrl*>* source = nullptr;
    if (list == List::MicOn)
        source = hub->IsSearchingMicOnAttendee() ? &hub->m_vecAttendeeOpenMicSearch : &hub->m_vecAttendeeOpenMic;
    else
        source = hub->m_bSearchAttendee ? &hub->m_vecAttendeeSearch : &hub->m_vecAttendee;
    std::vector<AttendeeRow> rows;
    for (const CVideoCtrl* c : *source) {
        // A control taken out of the registry is no longer drawn.
        if (c && !hub->IsVideoCtrlHadDelete(const_cast<CVideoCtrl*>(c), false))
            rows.push_back(RowOf(c, hub->GetMyVideoCtrl(), m_setAnnotators));
    }
    return rows;
}

bool HubAttendeeRows::Searching(List list) const
{
    QGlobalData* hub = QGlobalData::Instance();
    return list == List::MicOn ? hub->IsSearchingMicOnAttendee() : hub->m_bSearchAttendee;
}

std::vector<InviteeRow> HubAttendeeRows::Invitees() const
{
    std::vector<InviteeRow> rows;
    for (const ST_KoChatUnJoinPerson* p : QGlobalData::Instance()->m_listKoChatUnJoin) {
        if (p)
            rows.push_back({p->qstrOpenID.toStdString(), p->qstrName, p->imgHeadSmall, p->iStatus});
    }
    return rows;
}

std::vector<std::string> HubAttendeeRows::InviteeSearch() const
{
    std::vector<std::string> ids;
    for (const QString& id : QGlobalData::Instance()->m_listKoChatUnJoinSearch)
        ids.push_back(id.toStdString());
    return ids;
}

bool HubAttendeeRows::SearchingInvitees() const
{
    return QGlobalData::Instance()->IsSearchingKoChatUnJoin();
}

int HubAttendeeRows::LocalRole() const
{
    const CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // Without a local control the role is that of an ordinary attendee, so nothing is offered as
    // to a host.
    return me ? me->m_iRole : 3;
}

bool HubAttendeeRows::HasViewer() const
{
    return QGlobalData::Instance()->m_bHasViewer;
}

bool HubAttendeeRows::ForbidScreenShotOn() const
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // Both conditions must hold: where IsHostOrAdmin is false the answer is false, even with the
    // ban on.
    return signal.IsHostOrAdmin() && signal.GetIsForbidScreenShot();
}

void HubAttendeeRows::SetAnnotateSelected(const std::string& userId, bool selected)
{
    // Selecting an id twice or clearing an absent one changes nothing.
    if (selected)
        m_setAnnotators.insert(userId);
    else
        m_setAnnotators.erase(userId);
}

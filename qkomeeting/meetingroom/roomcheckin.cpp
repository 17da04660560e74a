/*
 * Shows a tag over the video area when a sign-in signal arrives and turns a click on it into a
 * reminder or the check-in window. The signals' texts are ignored; the host is asked for the
 * current state at the click and again at the answer. The list signal is connected from
 * construction, the others once ListenToSignIn has run.
 */
#include "roomcheckin.h"
#include "roomwords.h"

#include "dlgtormsgbox.h"
#include "meetingroomcheckin.h"
#include "qglobaldata.h"

#include <komeetingdll/sdksignal.h>

#include <QCoreApplication>
#include <QDebug>

RoomCheckIn::RoomCheckIn(QWidget* videoArea, std::unique_ptr<RoomCheckInHost> host)
    : QObject(videoArea), m_area(videoArea), m_host(std::move(host))
{
    auto* tag = new MeetingRoomScreenTag(videoArea);
    tag->setObjectName(QStringLiteral("signInTag"));
    tag->move(20, 12);
    tag->hide();
    SetTag(tag);
    connect(tag, &MeetingRoomScreenTag::sigClickSignInTag, this, &RoomCheckIn::OnTagClicked);
    // The list arrives when a sign-in runs at the join: the tag shows then too.
    connect(SDKSignal::GetInstance(), &SDKSignal::sigSignInListBroadcast, this, [this](QString) { OnSignInChanged(); });
}

RoomCheckIn::~RoomCheckIn() = default;

// Accepts any widget as the tag, or null for none; showing and hiding then do nothing to it.
void RoomCheckIn::SetTag(QWidget* tag)
{
    m_pScreenTag = tag;
    if (!tag)
        return;
    tag->setParent(m_area, Qt::Widget | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    tag->setAttribute(Qt::WA_TranslucentBackground);
}

MeetingRoomScreenTag* RoomCheckIn::SignInTag() const
{
    // Null as well when the tag in use is another kind of widget.
    return qobject_cast<MeetingRoomScreenTag*>(m_pScreenTag.data());
}

void RoomCheckIn::ListenToSignIn()
{
    // A second call would otherwise connect the lambdas again and handle each signal twice.
    if (m_listening)
        return;
    m_listening = true;
    SDKSignal* sdk = SDKSignal::GetInstance();
    connect(sdk, &SDKSignal::sigLaunchSignIn, this, [this](QString) { OnSignInChanged(); });
    connect(sdk, &SDKSignal::sigLanuchSignInBroadcast, this, [this](QString) { OnSignInChanged(); });
    connect(QGlobalData::Instance(), &QGlobalData::sigSigninStatusChange, this, &RoomCheckIn::OnSignInChanged);
}

void RoomCheckIn::OnSignInChanged()
{
    if (!m_pScreenTag) {
        qInfo() << "[APP]sign-in tag is null";
        return;
    }
    m_pScreenTag->showNormal();
    m_pScreenTag->raise();
    // Comes after the show, so the host lays out the tags with this one already visible.
    m_host->LayOutTags();
}

void RoomCheckIn::OnTagClicked()
{
    const RoomCheckInHost::State state = m_host->CheckInState();
    if (!state.signedIn) {
        // The answer may come after this object is gone; the guarded pointer turns it into nothing
        // then.
        QPointer<RoomCheckIn> self(this);
        DlgTORMsgBox::ShowSingleMsgBox(
            Tr("签到提醒"), Tr("会议主持人发起签到流程，请点击下方按钮完成签到"),
            [self](int result, void*) {
                if (self)
                    self->AnswerReminder(result);
            },
            true, Tr("签到"), Tr("取消"));
        return;
    }
    // A user who has signed in but may not open the window gets no reaction to the click.
    if (state.mayOpenWindow)
        ShowCheckInWindow();
}

void RoomCheckIn::AnswerReminder(int result)
{
    qInfo() << "[APP]sign-in reminder answered:" << result;
    // Only 1 sends the check-in; every other result ends here after being logged.
    if (result != 1)
        return;
    // The code of the sign-in running when the user answers.
    const RoomCheckInHost::State state = m_host->CheckInState();
    m_host->SendCheckIn(state.code, state.name);
}

void RoomCheckIn::ShowCheckInWindow() { m_host->OpenCheckInWindow(); }

// The tag is kept, so the next sign-in signal can show it again.
void RoomCheckIn::HideTag()
{
    if (m_pScreenTag)
        m_pScreenTag->hide();
}

/*
 * Lays out the attendee panel's list and button bar, and turns button clicks into signals or
 * requests. RefreshButtons is the centre: it takes a fresh AttendeeBarState from the state source,
 * then sizes the bar and places, shows or hides the buttons. Construction, resizing, showing, a
 * new state source and the hub's signals lead to it. Mute-all clicks first go through a
 * confirmation widget, whose answer comes back to slotAllMuteWidgetEndMsg and only then leaves as
 * a signal.
 */
#include "attendeewidget.h"

#include "panelresources.h"

#include "allmuteconfirmwidget.h"
#include "attendeemywidget.h"
#include "common/utility.h"
#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kGap = 12;
constexpr int kBarHeight = 66;
// The bar's height when no button is shown; RefreshButtons also compares against it to recognise a
// collapsed bar.
constexpr int kCollapsedBar = 8;

// The confirmation's answer goes to the panel that asked last only.
QPointer<AttendeeWidget> g_lastAsker;

// Places the buttons side by side, the row centred, 20 px above the bar's bottom.
void PlaceRow(QWidget* bar, std::initializer_list<QPushButton*> buttons)
{
    // Widths of 100, 94 and 71 with two gaps of 12 make 289. In a bar 400 wide the row starts at
    // 55, and the buttons stand at 55, 167 and 273. In a bar 66 high, a button of 34 stands at y
    // 12.
    int total = 0;
    for (QPushButton* b : buttons)
        total += b->width();
    total += kGap * (static_cast<int>(buttons.size()) - 1);
    int x = (bar->width() - total) / 2;
    for (QPushButton* b : buttons) {
        b->move(x, bar->height() - b->height() - 20);
        x += b->width() + kGap;
    }
}

} // namespace

// The state source is set in the initialiser list because RefreshButtons, called at the end, needs
// it along with all the buttons.
AttendeeWidget::AttendeeWidget(QWidget* parent)
    : QWidget(parent)
    , m_stateSource(&AttendeeWidget::CurrentState)
{
    InitPanelResources();
    setObjectName(QStringLiteral("AttendeeWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 418);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_frameAttendee = new QFrame(this);
    m_frameAttendee->setObjectName(QStringLiteral("frameAttendee"));
    m_frameAttendee->setFrameShape(QFrame::StyledPanel);
    m_frameAttendee->setFrameShadow(QFrame::Raised);
    grid->addWidget(m_frameAttendee, 0, 0);
    auto* column = new QVBoxLayout(m_frameAttendee);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    m_widgetAttendees = new AttendeeMyWidget(m_frameAttendee);
    m_widgetAttendees->setObjectName(QStringLiteral("widgetAttendees"));
    column->addWidget(m_widgetAttendees);
    m_frameMuteButtons = new QFrame(m_frameAttendee);
    m_frameMuteButtons->setObjectName(QStringLiteral("frameMuteButtons"));
    m_frameMuteButtons->setFixedHeight(74);
    m_frameMuteButtons->setAutoFillBackground(true);
    m_frameMuteButtons->setFrameShape(QFrame::StyledPanel);
    m_frameMuteButtons->setFrameShadow(QFrame::Raised);
    column->addWidget(m_frameMuteButtons);

    // The buttons are children of the bar but belong to no layout, so they stay where PlaceRow
    // moves them.
    auto button = [this](const char* name, const QString& text, int w) {
        auto* b = new QPushButton(text, m_frameMuteButtons);
        b->setObjectName(QString::fromLatin1(name));
        b->resize(w, 34);
        return b;
    };
    m_pushButtonApplySpeech = button("pushButtonApplySpeech", tr("申请发言"), 120);
    m_pushButtonApplySpeech->setMinimumSize(100, 34);
    m_pushButtonRetrieveHost = button("pushButtonRetrieveHost", tr("收回主持人"), 120);
    m_pushButtonRetrieveHost->setMinimumSize(100, 34);
    m_pushButtonCancelMuteAll = button("pushButtonCancelMuteAll", tr("解除全体静音"), 100);
    m_pushButtonCancelMuteAll->setFixedSize(100, 34);
    m_pushButtonMuteAll = button("pushButtonMuteAll", tr("全体静音"), 94);
    m_pushButtonMuteAll->setFixedSize(94, 34);
    m_pushButtonMore = button("pushButtonMore", tr("更多"), 71);

    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/attendeewidget.qss"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Must start hidden: for someone who is neither the creator nor in the host row,
    // RefreshButtons may leave this button's visibility as it is.
    m_pushButtonRetrieveHost->hide();

    connect(m_pushButtonCancelMuteAll, &QPushButton::clicked, this, &AttendeeWidget::on_pushButtonCancelMuteAll_clicked);
    connect(m_pushButtonMuteAll, &QPushButton::clicked, this, &AttendeeWidget::on_pushButtonMuteAll_clicked);
    connect(m_pushButtonApplySpeech, &QPushButton::clicked, this, &AttendeeWidget::on_pushButtonApplySpeech_clicked);
    connect(m_pushButtonMore, &QPushButton::clicked, this, &AttendeeWidget::on_pushButtonMore_clicked);
    connect(m_pushButtonRetrieveHost, &QPushButton::clicked, this, &AttendeeWidget::on_pushButtonRetrieveHost_clicked);
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigUpdateLocalIdentity, this, &AttendeeWidget::slotUpdateLocalIdentity);
    connect(hub, &QGlobalData::sigApplySpeechVisible, this, &AttendeeWidget::slotApplySpeechVisible);
    connect(m_widgetAttendees, &AttendeeMyWidget::sigUpdateMicOnNum, this, &AttendeeWidget::slotUpdateMicOnNum);
    RefreshButtons();
}

AttendeeWidget::~AttendeeWidget() = default;

// Without a local control, identity, role and microphone keep the struct's defaults: a panelist,
// an attendee, microphone closed.
AttendeeBarState AttendeeWidget::CurrentState()
{
    AttendeeBarState s;
    if (const CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl()) {
        s.identity = me->m_iIdentity;
        s.role = me->m_iRole;
        s.micOpen = me->m_bMicOpen;
    }
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // Customer 0 is nobody: an account not logged in never counts as the creator.
    const int creator = signal.GetCreaterInfo().customer_id;
    s.creator = creator != 0 && CGlobal::Instance().GetKoAccountHelper().GetLoginUserIntCustomerID() == creator;
    s.selfUnmute = signal.IsRemoveAudioMute();
    s.inGroupDiscussion = signal.IsInGroupDiscussion();
    s.creatorSameAccount = signal.IsCreaterSameAccount();
    return s;
}

void AttendeeWidget::SetStateSource(std::function<AttendeeBarState()> source)
{
    // An empty function restores the default, so RefreshButtons can call the source without
    // testing it.
    m_stateSource = source ? std::move(source) : std::function<AttendeeBarState()>(&AttendeeWidget::CurrentState);
    RefreshButtons();
}

// Works in three steps: size the bar, place the buttons for the creator and speaking state, then
// settle visibility, where the host row or a later placement may override the earlier one. The bar
// collapses at the end if nothing is left to show.
void AttendeeWidget::RefreshButtons()
{
    const AttendeeBarState s = m_stateSource();
    m_frameAttendee->setGeometry(0, 0, width(), height());
    // Undoes whatever height was set before, such as the collapsed 8 or the 0 of
    // UpdateListCollapsed.
    m_frameMuteButtons->setFixedHeight(kBarHeight);
    // PlaceRow reads the bar's current width and height, so the geometry has to be set before any
    // button is placed.
    m_frameMuteButtons->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
    QWidget* bar = m_frameMuteButtons;

    if (!s.creator)
        PlaceRow(bar, {m_pushButtonApplySpeech});
    else if (s.identity != 0 || s.selfUnmute || s.micOpen)
        PlaceRow(bar, {m_pushButtonRetrieveHost});
    else
        PlaceRow(bar, {m_pushButtonApplySpeech, m_pushButtonRetrieveHost});

    // The host row needs both a non-viewer identity and role 1 or 2. A viewer with role 1 still
    // gets the other branch.
    if (s.identity != 0 && (s.role == 1 || s.role == 2)) {
        m_pushButtonApplySpeech->hide();
        m_pushButtonRetrieveHost->hide();
        m_pushButtonMuteAll->setText(tr("全体静音"));
        PlaceRow(bar, {m_pushButtonCancelMuteAll, m_pushButtonMuteAll, m_pushButtonMore});
        m_pushButtonCancelMuteAll->show();
        m_pushButtonMuteAll->show();
        m_pushButtonMore->show();
    } else {
        m_pushButtonMuteAll->hide();
        m_pushButtonCancelMuteAll->hide();
        m_pushButtonMore->hide();
        // Someone who can unmute alone, or whose microphone is already open, has no need to ask to
        // speak.
        if (s.selfUnmute || s.micOpen) {
            m_pushButtonApplySpeech->hide();
        } else {
            // Replaces the first placement: taking the host role back now stands on the left. Two
            // buttons of 120 in a bar of 400 land at 74 and 206.
            if (s.creator)
                PlaceRow(bar, {m_pushButtonRetrieveHost, m_pushButtonApplySpeech});
            m_pushButtonApplySpeech->show();
        }
        // Group discussion comes before creatorship: inside one even the creator does not see this
        // button.
        if (s.inGroupDiscussion)
            m_pushButtonRetrieveHost->hide();
        else if (s.creator)
            m_pushButtonRetrieveHost->show();
    }
    // Has to come after all the show and hide calls, since it judges their result.
    if (IsAllButtonsHidden())
        m_frameMuteButtons->setFixedHeight(kCollapsedBar);
    else if (m_frameMuteButtons->height() <= kCollapsedBar)
        m_frameMuteButtons->setFixedHeight(kBarHeight);
}

bool AttendeeWidget::IsAllButtonsHidden() const
{
    for (const QPushButton* b : {m_pushButtonApplySpeech, m_pushButtonRetrieveHost, m_pushButtonCancelMuteAll,
                                 m_pushButtonMuteAll, m_pushButtonMore}) {
        // isHidden tells whether the button itself was hidden. isVisible would also be false while
        // the panel is not on screen, and the bar would collapse wrongly.
        if (!b->isHidden())
            return false;
    }
    return true;
}

void AttendeeWidget::UpdateList()
{
    m_widgetAttendees->SetMicOnList(true);
}

void AttendeeWidget::UpdateListCollapsed()
{
    m_widgetAttendees->SetUnJoinList(true);
    // Lasts until the next RefreshButtons, which sets the full height again before deciding
    // whether to collapse.
    m_frameMuteButtons->setFixedHeight(0);
}

void AttendeeWidget::SetAllowSelfUnmute(bool allow)
{
    m_bAllowSelfUnmute = allow;
    m_bAllowSelfUnmute2 = allow;
}

void AttendeeWidget::setAttendeeMyWidgetXPos(int ixPos)
{
    qInfo() << "[APP]setAttendeeMyWidgetXPos, ixPos:" << ixPos;
    m_widgetAttendees->SetXPos(ixPos);
}

void AttendeeWidget::SetBackground(QColor color)
{
    m_widgetAttendees->SetColor(color);
}

void AttendeeWidget::SetSearchMode(bool on)
{
    m_widgetAttendees->SetWideMargin(on);
}

int AttendeeWidget::GetListHeight() const
{
    // This is the button bar's height, not the list's: 66 with buttons, 8 when collapsed, 0 after
    // UpdateListCollapsed.
    return m_frameMuteButtons->height();
}

void AttendeeWidget::AskConfirm(int msgType)
{
    AllMuteConfirmWidget* confirm = AllMuteConfirmWidget::GetInstance(this);
    // Recorded before the question is shown, so that even an immediate answer finds the right
    // panel.
    g_lastAsker = this;
    // Asking again must not add a second connection, or one confirmation would send the mute
    // signal twice.
    connect(confirm, &AllMuteConfirmWidget::sigEndMsg, this, &AttendeeWidget::slotAllMuteWidgetEndMsg,
            Qt::UniqueConnection);
    // Any type other than MsgMuteAll gets the wording for lifting the mute.
    if (msgType == AllMuteConfirmWidget::MsgMuteAll)
        confirm->ShowConfirm(msgType, tr("所有参会者将被静音，请确认是否要进行此操作?"), true, tr("全部静音"), tr("否"));
    else
        confirm->ShowConfirm(msgType, tr("是否解除全体静音？"), false, tr("是"), tr("否"));
}

void AttendeeWidget::on_pushButtonMuteAll_clicked()
{
    qInfo() << "[APP]on_pushButtonMuteAll_clicked";
    AskConfirm(AllMuteConfirmWidget::MsgMuteAll);
}

void AttendeeWidget::on_pushButtonCancelMuteAll_clicked()
{
    qInfo() << "[APP]on_pushButtonCancelMuteAll_clicked";
    AskConfirm(AllMuteConfirmWidget::MsgCancelMuteAll);
}

void AttendeeWidget::slotAllMuteWidgetEndMsg(int iEndType, int iMsgType)
{
    // Panels that asked earlier stay connected and are called too; they drop out here, as does any
    // ending other than a confirmation.
    if (g_lastAsker != this || iEndType != AllMuteConfirmWidget::EndConfirmed)
        return;
    if (iMsgType == AllMuteConfirmWidget::MsgMuteAll)
        emit sigMuteAll(AllMuteConfirmWidget::GetInstance(this)->AllowSelfUnmute());
    else if (iMsgType == AllMuteConfirmWidget::MsgCancelMuteAll)
        emit sigCancelMuteAll();
}

void AttendeeWidget::on_pushButtonApplySpeech_clicked()
{
    emit sigApplySpeech();
}

QPoint AttendeeWidget::MoreMenuPos(const QRect& buttonGlobal, const QSize& menu)
{
    // A button at x 100, y 500 and 71 wide, with a menu of 131 by 100, gives x 70 and y 390. A
    // menu wider than the button overhangs it equally on both sides.
    return QPoint(buttonGlobal.x() + (buttonGlobal.width() - menu.width()) / 2,
                  buttonGlobal.y() - menu.height() - 10);
}

void AttendeeWidget::on_pushButtonMore_clicked()
{
    const AttendeeBarState s = m_stateSource();
    // The taller menu needs both conditions: the creator's account and a role other than host. A
    // creator who is host gets 100.
    const int menuHeight = s.creatorSameAccount && s.role != 1 ? 145 : 100;
    // The button's position is relative to the bar, so the bar does the mapping to global
    // coordinates.
    const QPoint topLeft = m_frameMuteButtons->mapToGlobal(m_pushButtonMore->pos());
    emit sigShowMoreMenuAttendee(QRect(topLeft, m_pushButtonMore->size()), menuHeight);
}

void AttendeeWidget::slotUpdateLocalIdentity()
{
    // A hidden panel can skip this, because showEvent refreshes the buttons anyway.
    if (isVisible())
        RefreshButtons();
}

void AttendeeWidget::slotApplySpeechVisible()
{
    if (isVisible())
        RefreshButtons();
}

void AttendeeWidget::slotUpdateMicOnNum(int iNum)
{
    // Hides or shows the bar as a whole, apart from the visibility of its buttons. A count above
    // zero brings a hidden bar back.
    if (iNum <= 0)
        m_frameMuteButtons->hide();
    else if (m_frameMuteButtons->isHidden())
        m_frameMuteButtons->show();
}

void AttendeeWidget::on_pushButtonRetrieveHost_clicked()
{
    qInfo() << "[APP]on_toolButtonRetrieveHost_clicked";
    const CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // Without a local control there is no customer information to send, so the click does nothing.
    if (!me)
        return;
    const CCustomerInfo info = me->m_stCustomerInfo;
    CKoSignalHelper::GetInstance().RetrieveHost(info);
}

void AttendeeWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    qInfo() << "[APP]AttendeeWidget::resizeEvent";
    // The buttons stand at computed positions, so a new width or height means placing them again.
    RefreshButtons();
}

void AttendeeWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    qInfo() << "[APP]AttendeeWidget::showEvent";
    // Catches up on changes whose signals were ignored while the panel was hidden.
    RefreshButtons();
}

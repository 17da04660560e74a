/*
 * Shows who has signed in to a meeting: a hand-painted scrolling list, a small status tag and the
 * window around the list. SDKSignal delivers the sign-in events; the window turns their JSON text
 * into CheckInItemInfo rows, and the list owns those rows until it is cleared or destroyed. The
 * tag listens to some of the same signals on its own and keeps m_bLocalSignedIn in QGlobalData,
 * which the window also sets when the local user is in a received list. Finishing is a request
 * followed by an answer: the button only asks, and the list is emptied when the result or the
 * broadcast arrives.
 */
#include "meetingroomcheckin.h"

#include "commonresources.h"
#include "common/utility.h"
#include "dlgtormsgbox.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QDateTime>
#include <QDebug>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include "komeetingdll/outsidejson.h"
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QWheelEvent>

// Q_INIT_RESOURCE declares a function and cannot be used inside a namespace, so this helper stays
// outside the unnamed one below.
static void InitCheckInOnce()
{
    Q_INIT_RESOURCE(checkin);
}

namespace {

void InitCheckInResources()
{
    // A static local is initialised once, so later widgets pass through without registering again.
    static const bool done = [] {
        InitCommonResources();
        InitCheckInOnce();
        return true;
    }();
    (void)done;
}

QFont PixelFont(int px)
{
    QFont f(QStringLiteral("Microsoft YaHei"));
    f.setPixelSize(px);
    return f;
}

QImage Render(const QString& name, int size)
{
    QImage image;
    QGlobalFunc::GetSvgImage(GetSkinImagePath() + name, size, size, image, false);
    return image;
}

} // namespace

namespace checkin {

// A type of 1 wins over the device type. Device types not listed fall to the Web icon.
DeviceIcon IconFor(int type, int deviceType)
{
    if (type == 1)
        return DeviceIcon::Screen;
    switch (deviceType) {
    case 1:
    case 8:
        return DeviceIcon::TV;
    case 3:
    case 5:
    case 30:
    case 50:
        return DeviceIcon::PC;
    case 2:
    case 4:
    case 6:
    case 7:
    case 20:
    case 40:
        return DeviceIcon::Phone;
    default:
        return DeviceIcon::Web;
    }
}

// The thumb takes the same share of the view as the view takes of all rows: a view of 371 over
// rows totalling 742 gives 185. Rows that do not fill the view give a thumb taller than the view,
// and no rows give height + 10; paintEvent draws no scrollbar for either.
int ThumbHeight(int height, int rows)
{
    if (rows <= 0)
        return height + 10;
    return int(double(height) / double(rows * kRowHeight) * double(height));
}

QString FinishNotice(int role, const QString& name)
{
    if (role == 1)
        return QObject::tr("签到已被主持人结束");
    if (role == 2)
        return QObject::tr("签到已被管理员结束");
    return QObject::tr("签到已被%1结束").arg(name);
}

} // namespace checkin

// ---- the list ------------------------------------------------------------------

MeetingRoomCheckInList::MeetingRoomCheckInList(QWidget* parent) : QWidget(parent)
{
    InitCheckInResources();
    // Without tracking, move events come only while a button is held, and the hover row would
    // never be found.
    setMouseTracking(true);
    // PaintRow indexes m_icons with the DeviceIcon value, so this order must match the enum, and
    // m_icons must not hold more entries than there are names here.
    const char* names[] = {"VideoSvg/menu_checkin_devPC.svg", "VideoSvg/menu_checkin_devPhone.svg",
                           "VideoSvg/menu_checkin_devTV.svg", "VideoSvg/menu_checkin_devWEB.svg",
                           "VideoSvg/menu_checkin_devScreen.svg"};
    // Rendered at 72 and drawn into a box of 24, which leaves pixels to spare on scaled screens.
    for (size_t i = 0; i < m_icons.size(); ++i)
        m_icons[i] = Render(QString::fromLatin1(names[i]), 72);
    // The columns: the captions' places, measured in the 14-pixel font.
    const QFontMetrics fm(PixelFont(14));
    // Only x and width of these two rectangles are used, so their height stays 0.
    m_rectNameTitle = QRect(20, 0, fm.horizontalAdvance(tr("入会名称")), 0);
    m_rectTimeTitle = QRect(440, 0, fm.horizontalAdvance(tr("签到时间")), 0);
    slotUpdateCheckInList();
}

// The list owns its items; m_listShownItems and m_pHoverItem only point into it.
MeetingRoomCheckInList::~MeetingRoomCheckInList() { qDeleteAll(m_listItems); }

// Takes ownership of the item, which must come from new. Entries are not compared, so adding the
// same person twice gives two rows.
void MeetingRoomCheckInList::AddItem(CheckInItemInfo* item)
{
    m_listItems.append(item);
    emit sigSigninNum(m_listItems.size());
    slotUpdateCheckInList();
    update();
}

void MeetingRoomCheckInList::ClearItems()
{
    qDeleteAll(m_listItems);
    m_listItems.clear();
    // These still point at the items just deleted, and mouseMoveEvent reads the shown ones, so
    // they must be emptied before the next event.
    m_listShownItems.clear();
    m_pHoverItem = nullptr;
    m_iScrollPos = 0;
    slotUpdateCheckInList();
    m_rectScrollbar = QRect();
    update();
}

void MeetingRoomCheckInList::slotUpdateCheckInList()
{
    // Depends on height(), so the constructor's result is stale once the window sets the geometry.
    // AddItem and ClearItems work it out again.
    m_iScrollbarH = checkin::ThumbHeight(height(), m_listItems.size());
    m_iAllItemHeight = m_listItems.size() * checkin::kRowHeight;
}

void MeetingRoomCheckInList::Clamp()
{
    // The upper bound goes first because it is negative when the rows do not fill the view: 100 of
    // rows in a view of 371 gives -271, which the second test brings back to 0.
    if (m_iScrollPos > m_iAllItemHeight - height())
        m_iScrollPos = m_iAllItemHeight - height();
    if (m_iScrollPos < 0)
        m_iScrollPos = 0;
}

void MeetingRoomCheckInList::ScrollBy(int delta)
{
    // A positive delta, from the wheel turned up or the list dragged down, moves towards the first
    // row.
    m_iScrollPos -= delta;
    Clamp();
    update();
}

void MeetingRoomCheckInList::ScrollTo(int pos)
{
    m_iScrollPos = pos;
    Clamp();
    update();
}

int MeetingRoomCheckInList::NameLimit() const
{
    // The room between the end of the name caption and the start of the time caption, less a gap
    // of 10. With a name caption 56 wide this is 440 - 20 - 56 - 10 = 354.
    return (m_rectTimeTitle.x() - m_rectNameTitle.x() - m_rectNameTitle.width()) - 10;
}

QString MeetingRoomCheckInList::ShownName(const QString& nick, int limit) const
{
    const QFontMetrics fm(PixelFont(14));
    if (fm.horizontalAdvance(nick) < limit)
        return nick;
    const int dots = fm.horizontalAdvance(QStringLiteral("..."));
    // Lengthens the prefix until it and the dots reach the limit, and keeps that prefix, so the
    // text may end slightly past the limit. At least one character stays, even with a tiny limit.
    int i = 1;
    for (; i < limit && i < nick.size(); ++i)
        if (fm.horizontalAdvance(nick.left(i)) + dots >= limit)
            break;
    return nick.left(i) + QStringLiteral("...");
}

void MeetingRoomCheckInList::PaintRow(QPainter& p, CheckInItemInfo* item, const QRect& row)
{
    const QFont big = PixelFont(14);
    const QFont small = PixelFont(12);
    const QFontMetrics fmBig(big);
    const QFontMetrics fmSmall(small);
    const QRect icon(m_rectNameTitle.x(), row.y() + (checkin::kRowHeight - 24) / 2, 24, 24);
    const int timeWidth = 4 + fmBig.horizontalAdvance(item->time);
    // Centres the time under its caption: with a caption 56 wide and a time of 120, the text
    // starts (120 - 56) / 2 = 32 left of 440, at 408.
    const QRect timeRect(m_rectTimeTitle.x() - (timeWidth - m_rectTimeTitle.width()) / 2, row.y(), timeWidth,
                         checkin::kRowHeight);
    const QString name = ShownName(item->nick, NameLimit());
    if (item == m_pHoverItem)
        p.fillRect(row, QColor(255, 255, 255, 26));
    p.drawImage(icon, m_icons[size_t(checkin::IconFor(item->type, item->deviceType))]);
    p.setFont(big);
    p.setPen(QColor(GetFontColor()));
    const QRect nameBox = fmBig.boundingRect(name);
    // Without a contact the name is centred in the full row height; with one, the two lines are
    // centred together as a block.
    if (item->contact.isEmpty()) {
        p.drawText(QRect(icon.right() + 10, row.y(), nameBox.width() + 3, checkin::kRowHeight), Qt::AlignCenter, name);
    } else {
        const QRect contactBox = fmSmall.boundingRect(item->contact);
        // For instance, a row of 60 with a name 18 high and a contact 16 high leaves 26, so the
        // name starts 13 below the row's top.
        const int top = row.y() + (checkin::kRowHeight - nameBox.height() - contactBox.height()) / 2;
        p.drawText(QRect(icon.right() + 10, top, nameBox.width() + 3, nameBox.height()), Qt::AlignCenter, name);
        p.setFont(small);
        p.setPen(QColor(GetLightFontColor()));
        p.drawText(QRect(icon.right() + 10, top + nameBox.height(), contactBox.width(), contactBox.height()),
                   Qt::AlignCenter, item->contact);
    }
    // The contact branch leaves the small font and the light pen set, so both are set again for
    // the time.
    p.setFont(big);
    p.setPen(QColor(IsNewSkin() ? QStringLiteral("#595959") : GetFontColor()));
    p.drawText(timeRect, Qt::AlignCenter, item->time);
}

void MeetingRoomCheckInList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QColor(GetFontColor()));
    const int first = m_iScrollPos / checkin::kRowHeight;
    // The first row usually starts above the view. If rows were 60 high, a scroll position of 130
    // would give first = 2 and y = -10.
    int y = first * checkin::kRowHeight - m_iScrollPos;
    if (y > 0)
        y = 0;
    // Rebuilt at each paint together with the item rectangles; mouseMoveEvent looks for the hover
    // row in them, so it sees the rows as last painted.
    m_listShownItems.clear();
    // Only the rows that meet the visible height.
    for (int i = first; i < m_listItems.size(); ++i) {
        CheckInItemInfo* item = m_listItems[i];
        const QRect row(0, y, width(), checkin::kRowHeight);
        item->rect = row;
        m_listShownItems.append(item);
        PaintRow(p, item, row);
        y += checkin::kRowHeight;
        if (y > height())
            break;
    }
    // The test for an empty list also keeps m_iAllItemHeight from being 0 in the division below.
    if (!m_listItems.isEmpty() && m_iScrollbarH <= height()) {
        // Maps the scroll position to the view. At the end of 742 in a view of 371 the position is
        // 371, so the thumb starts at 185 and its height of 185 brings it to the bottom.
        m_rectScrollbar = QRect(width() - 6, int(double(m_iScrollPos) / m_iAllItemHeight * height()), 6, m_iScrollbarH);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(GetBtnCancelColor()));
        p.drawRoundedRect(m_rectScrollbar, 4, 4);
    } else {
        // An empty rectangle contains no point, so mousePressEvent then starts a list drag
        // wherever the press lands.
        m_rectScrollbar = QRect();
    }
}

void MeetingRoomCheckInList::wheelEvent(QWheelEvent* event)
{
    // Touchpads can report pixels, which are used directly. Otherwise the angle comes in eighths
    // of a degree, so a usual wheel notch of 120 scrolls 15 pixels.
    if (!event->pixelDelta().isNull())
        ScrollBy(event->pixelDelta().y());
    else if (!(event->angleDelta() / 8).isNull())
        ScrollBy((event->angleDelta() / 8).y());
    event->accept();
}

void MeetingRoomCheckInList::mousePressEvent(QMouseEvent* event)
{
    if (m_rectScrollbar.contains(event->pos()))
        m_bDragScrollbar = true;
    else
        m_bDragList = true;
    m_ptLastPos = event->pos();
}

void MeetingRoomCheckInList::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragScrollbar) {
        // Absolute, unlike the list drag: the thumb's middle is put under the cursor. With a view
        // of 371, a thumb of 185 and rows of 742, a cursor at 185 scrolls to about (185 - 92) /
        // 371 * 742 = 186. Clamp inside ScrollTo handles a cursor beyond either end.
        ScrollTo(int(double(event->pos().y() - m_iScrollbarH / 2) / height() * m_iAllItemHeight));
        m_ptLastPos = event->pos();
    } else if (m_bDragList) {
        ScrollBy(event->pos().y() - m_ptLastPos.y());
        // ScrollBy takes the step since the last event, so the position must be renewed each time
        // or the distance would be counted again.
        m_ptLastPos = event->pos();
        update();
    } else {
        // The hover row changes only when nothing is being dragged. It is cleared first so that a
        // cursor over no row leaves none highlighted.
        m_pHoverItem = nullptr;
        for (CheckInItemInfo* item : m_listShownItems)
            if (item->rect.contains(event->pos())) {
                m_pHoverItem = item;
                break;
            }
        update();
    }
}

void MeetingRoomCheckInList::mouseReleaseEvent(QMouseEvent*)
{
    m_bDragScrollbar = false;
    m_bDragList = false;
}

void MeetingRoomCheckInList::leaveEvent(QEvent*)
{
    m_pHoverItem = nullptr;
    update();
}

// ---- the status tag ---------------------------------------------------------------

MeetingRoomScreenTag::MeetingRoomScreenTag(QWidget* parent) : QWidget(parent)
{
    InitCheckInResources();
    // The width for the state with the arrow, matching the 198 in paintEvent.
    resize(198, 32);
    setWindowFlags(Qt::Widget | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_icon = Render(QStringLiteral("VideoSvg/signin_tag2.svg"), 64);
    m_arrow = Render(QStringLiteral("VideoSvg/signin_jump.svg"), 48);
    SDKSignal* sig = SDKSignal::GetInstance();
    QGlobalData* hub = QGlobalData::Instance();
    connect(sig, &SDKSignal::sigSignInUpdateResp, this, [this, hub](QString) {
        hub->m_bLocalSignedIn = true;
        update();
    });
    // Whoever launches a sign-in counts as signed in at once, as after an own sign-in.
    connect(sig, &SDKSignal::sigLaunchSignIn, this, [this, hub](QString) {
        hub->m_bLocalSignedIn = true;
        update();
    });
    connect(sig, &SDKSignal::sigFinishSignInBroadcast, this, [this, hub](SharedEventRecord) {
        hub->m_bLocalSignedIn = false;
        hide();
    });
    // A result other than 0 means the sign-in was not finished, so the mark and the tag stay.
    connect(sig, &SDKSignal::sigFinishSignIn, this, [this, hub](int result) {
        if (result != 0)
            return;
        hub->m_bLocalSignedIn = false;
        hide();
    });
    // Starts hidden, and the handlers here only hide it again; showing it is left to the code that
    // uses the tag.
    hide();
}

void MeetingRoomScreenTag::paintEvent(QPaintEvent*)
{
    const bool signedIn = QGlobalData::Instance()->m_bLocalSignedIn;
    const QFont font = GetYaHeiFont(14);
    const QRect iconRect(10, (height() - 16) / 2, 16, 16);
    // Measured with the text for "not signed in" in both states; the extra pixel is slack against
    // clipping.
    const QRect textRect(10 + 16 + 5, 0, QFontMetrics(font).horizontalAdvance(tr("签到进行中（您未签到）")) + 1, 32);
    const QRect arrowRect(textRect.right() + 4, (height() - 12) / 2, 12, 12);
    const int wanted = signedIn ? 185 : 198;
    // Changing the width causes another paint, so this must run only on a real change; otherwise
    // each paint would resize and send the signal again.
    if (width() != wanted) {
        setFixedWidth(wanted);
        emit QGlobalData::Instance()->sigSignInTagWidthChange();
    }
    QPainter p(this);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(QStringLiteral("#00FFFFFF")));
    p.drawRect(rect());
    // The colours are written #AARRGGBB, so the new skin's background is about half opaque and the
    // other one about 80 percent.
    p.setBrush(QColor(IsNewSkin() ? QStringLiteral("#801C1D20") : QStringLiteral("#CC1C1D20")));
    p.drawRoundedRect(QRect(0, 0, width(), 32), 4, 4);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(iconRect, m_icon);
    if (!signedIn)
        p.drawImage(arrowRect, m_arrow);
    p.setFont(font);
    p.setPen(QColor(IsNewSkin() ? QStringLiteral("#FFFFFF") : QStringLiteral("#FFB147")));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               signedIn ? tr("签到进行中（您已签到）") : tr("签到进行中（您未签到）"));
}

void MeetingRoomScreenTag::mousePressEvent(QMouseEvent*) { emit sigClickSignInTag(); }

// ---- the window ---------------------------------------------------------------------

namespace {

// The window flags seen at the first show, kept for the process.
Qt::WindowFlags& KeptFlags()
{
    static Qt::WindowFlags flags;
    return flags;
}
// Kept apart from the flags because an empty flags value is valid and could not mean "not stored
// yet".
bool& FlagsKept()
{
    static bool kept = false;
    return kept;
}

// The handlers parse into a local item; the list deletes what it holds, so it gets a heap copy.
void AddEntry(MeetingRoomCheckInList* list, const CheckInItemInfo& item)
{
    list->AddItem(new CheckInItemInfo(item));
}

} // namespace

MeetingRoomCheckInDialog::MeetingRoomCheckInDialog() : QWidget(nullptr)
{
    InitCheckInResources();
    setWindowTitle(QStringLiteral("Form"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_form = new QWidget(this);
    m_form->resize(520, 500);
    frameCheckIn = new QFrame(m_form);
    frameCheckIn->setObjectName(QStringLiteral("frameCheckIn"));
    frameCheckIn->setGeometry(0, 0, 520, 500);
    labelCheckInTitle = new QLabel(tr("签到"), frameCheckIn);
    labelCheckInTitle->setObjectName(QStringLiteral("labelCheckInTitle"));
    labelCheckInTitle->setGeometry(50, 20, 411, 22);
    labelCheckInTitle->setAlignment(Qt::AlignCenter);
    widgetCheckInList = new MeetingRoomCheckInList(frameCheckIn);
    widgetCheckInList->setObjectName(QStringLiteral("widgetCheckInList"));
    widgetCheckInList->setGeometry(0, 62, 520, 371);
    pushButtonEndCheckIn = new QPushButton(tr("结束签到"), frameCheckIn);
    pushButtonEndCheckIn->setObjectName(QStringLiteral("pushButtonEndCheckIn"));
    pushButtonEndCheckIn->setGeometry(180, 446, 160, 34);
    pushButtonClose = new QPushButton(frameCheckIn);
    pushButtonClose->setObjectName(QStringLiteral("pushButtonClose"));
    pushButtonClose->setGeometry(480, 20, 20, 20);
    pushButtonClose->setIconSize(QSize(20, 20));
    // The shadow's frame takes the window's size as the form's: the form's.
    resize(m_form->size());
    QGlobalFunc::AddShadowFrame(this, m_form, 8, false, false);
    SetThemeStyleSheet(m_form, QStringLiteral(":/qss/meetingroom/meetingroomcheckIndialog.qss"));
    // The window filters its own events: eventFilter moves it by the mouse. Presses on the list do
    // not get there, since the list's own handlers take them.
    installEventFilter(this);
    // Connects to the children made above, so it has to come after them.
    InitSlotMap();
}

void MeetingRoomCheckInDialog::SetOwner(QWidget* room)
{
    // The flags are passed again because setParent without them resets the window flags and would
    // make this a plain child of the room. Setting a parent also hides the window.
    setParent(room, Qt::Dialog | Qt::FramelessWindowHint);
}

void MeetingRoomCheckInDialog::InitSlotMap()
{
    SDKSignal* sig = SDKSignal::GetInstance();
    connect(sig, &SDKSignal::sigLaunchSignIn, this, &MeetingRoomCheckInDialog::OnLaunchSignIn);
    connect(sig, &SDKSignal::sigFinishSignIn, this, &MeetingRoomCheckInDialog::OnFinishSignIn);
    connect(pushButtonEndCheckIn, &QPushButton::clicked, this, &MeetingRoomCheckInDialog::OnEndClicked);
    connect(sig, &SDKSignal::sigFinishSignInBroadcast, this, &MeetingRoomCheckInDialog::OnFinishSignInBroadcast);
    connect(sig, &SDKSignal::sigSignInListBroadcast, this, &MeetingRoomCheckInDialog::OnSignInListBroadcast);
    connect(sig, &SDKSignal::sigSignInUpdateResp, this, &MeetingRoomCheckInDialog::OnSignInUpdateResp);
    connect(sig, &SDKSignal::sigSignInUpdateBroadcast, this, &MeetingRoomCheckInDialog::OnSignInUpdateBroadcast);
    connect(sig, &SDKSignal::sigSignInUpdateEventBroadcast, this,
            &MeetingRoomCheckInDialog::OnSignInUpdateEventBroadcast);
    // The title's count follows the list's signal, so the handlers that add rows need not touch
    // the label.
    connect(widgetCheckInList, &MeetingRoomCheckInList::sigSigninNum, this,
            [this](int n) { labelCheckInTitle->setText(tr("签到 (%1人)").arg(n)); });
    connect(pushButtonClose, &QPushButton::clicked, this, &QWidget::hide);
    connect(QGlobalData::Instance(), &QGlobalData::sigShowMainWidget, this, [this](int, QString) { hide(); });
}

void MeetingRoomCheckInDialog::OnLaunchSignIn(const QString& text)
{
    CheckInItemInfo item;
    // Text that cannot be parsed leaves the present list untouched. Otherwise a new sign-in starts
    // with the launcher as its first row.
    if (!checkin::ParseEntry(text, item, 0))
        return;
    widgetCheckInList->ClearItems();
    AddEntry(widgetCheckInList, item);
    Toast::showTipMeetingRoom(tr("您已自动签到"), nullptr, nullptr, QString(), 3000, true);
}

void MeetingRoomCheckInDialog::OnFinishSignIn(int result)
{
    // On failure the window and its rows stay, so the user can try again.
    if (result != 0)
        return;
    widgetCheckInList->ClearItems();
    hide();
    DlgTORMsgBox::ShowTORMsgBox(tr("提示"), tr("签到已结束，签到记录您可以在会后导出的会议纪要中查看"), {}, this, true,
                                tr("确定"), QString(), false);
}

void MeetingRoomCheckInDialog::OnEndClicked()
{
    DlgTORMsgBox::ShowTORMsgBox(
        tr("提示"), tr("您确定要结束签到吗?"),
        [](int result, void*) {
            // Only a confirmed answer sends the request. Nothing is cleared here; OnFinishSignIn
            // does that when the result comes back.
            if (result == 1)
                CKoSignalHelper::GetInstance().FinishCheckIn();
        },
        this, true, tr("确定"), tr("取消"), false);
}

void MeetingRoomCheckInDialog::OnFinishSignInBroadcast(SharedEventRecord record)
{
    QGlobalData* hub = QGlobalData::Instance();
    // Without a record there is no one to name, but the clean-up at the end still runs.
    if (record) {
        const std::string id = CKoAccountHelper::GetInstance().GetMeetingUserId(record->acting);
        CVideoCtrl* who = hub->GetVideoCtrlByUserID(id);
        CVideoCtrl* me = hub->GetMyVideoCtrl();
        // The user who finished gets the message from OnFinishSignIn, so the notice is only for
        // the others. It is also skipped when the acting user has no video control here.
        if (who && who != me && id != CKoAccountHelper::GetInstance().GetMeetingUserId()) {
            const QString notice = checkin::FinishNotice(who->GetRole(), who->GetName());
            const bool launcher = hub->m_strAStartSignInUserID == CKoAccountHelper::GetInstance().GetMeetingUserId();
            // With no local video control the user is treated as an ordinary member. The launcher
            // and roles below 3 get a message box, the rest a passing toast.
            const int localRole = me ? me->GetRole() : 3;
            if (launcher || localRole < 3) {
                DlgTORMsgBox::ShowSingleMsgBox(tr("提示"), notice, {}, true, tr("确定"), QString());
            } else {
                DlgTORMsgBox::EdnDlgCheckInTip();
                Toast::showTipMeetingRoom(notice, nullptr, nullptr, QString(), 3000, true);
            }
        }
    }
    // Cleared only now because the launcher test above compares against it.
    hub->m_strAStartSignInUserID.clear();
    widgetCheckInList->ClearItems();
    hide();
    // The shared record is freed by its last holder.
}

void MeetingRoomCheckInDialog::OnSignInListBroadcast(const QString& text)
{
    QJsonDocument doc;
    QString error;
    if (!OutsideJson::Parse(text.toUtf8(), doc, &error)) {
        qWarning() << "[APP]sign-in list refused:" << error;
        return;
    }
    QGlobalData* hub = QGlobalData::Instance();
    const std::string own = CKoAccountHelper::GetInstance().GetMeetingUserId();
    // Cleared after the parse succeeds, so refused text keeps the old rows. The broadcast carries
    // the complete list, and keeping earlier rows would double them.
    widgetCheckInList->ClearItems();
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("creator_uuid")) {
            hub->m_strAStartSignInUserID = it.value().toString().toStdString();
            if (hub->m_strAStartSignInUserID == own)
                hub->m_bStartCheckIn = false;
        } else if (key == QLatin1String("sign_short_url")) {
            hub->m_qstrSignShortUrl = it.value().toString();
        } else if (key == QLatin1String("sign_code")) {
            hub->m_strSignCode = it.value().toString().toStdString();
        } else if (key == QLatin1String("sign_start_time")) {
            // Printing the double without decimals and reading it back gives a 64-bit integer:
            // 5000000000 passes, where toInt could not hold it.
            hub->m_i64SignStartTime = QString::number(it.value().toDouble(), 'f', 0).toLongLong();
        } else if (key == QLatin1String("sign_list")) {
            for (const QJsonValue& v : it.value().toArray()) {
                CheckInItemInfo item;
                // ParseEntry takes text, so each element is turned back into JSON first.
                checkin::ParseEntry(QString::fromUtf8(QJsonDocument(v.toObject()).toJson()), item, 0);
                // Restores the signed-in mark when the user's own entry is already in the received
                // list. A list without it does not clear the mark.
                if (item.uuid.toStdString() == own)
                    hub->m_bLocalSignedIn = true;
                AddEntry(widgetCheckInList, item);
            }
        }
    }
    // The signed-in mark may have changed above, and the tag's width depends on it.
    emit hub->sigSignInTagWidthChange();
}

// Adds the local user's own row; OnSignInUpdateBroadcast skips that user, so the row appears once.
void MeetingRoomCheckInDialog::OnSignInUpdateResp(const QString& text)
{
    CheckInItemInfo item;
    if (checkin::ParseEntry(text, item, 5))
        AddEntry(widgetCheckInList, item);
}

void MeetingRoomCheckInDialog::OnSignInUpdateBroadcast(const QString& text)
{
    CheckInItemInfo item;
    if (!checkin::ParseEntry(text, item, 0))
        return;
    // The local user's own entry comes with the answer, not here.
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // Without a local video control there is nothing to compare with, and the entry is added.
    if (me && item.uuid.toStdString() == me->GetUserId())
        return;
    AddEntry(widgetCheckInList, item);
}

void MeetingRoomCheckInDialog::OnSignInUpdateEventBroadcast(const QString& text)
{
    CheckInItemInfo item;
    if (!checkin::ParseEntry(text, item, 0))
        return;
    // Overrides the parsed type, so IconFor picks the Screen icon whatever the device type is.
    item.type = 1;
    AddEntry(widgetCheckInList, item);
}

void MeetingRoomCheckInDialog::showEvent(QShowEvent* event)
{
    QGlobalFunc::MoveToAppCenter(this);
    pushButtonEndCheckIn->show();
    // May set new flags and show the window again, which runs this handler a second time inside
    // the first. That ends there because the flags then already match.
    UpdateStayOnTop();
    QWidget::showEvent(event);
}

void MeetingRoomCheckInDialog::UpdateStayOnTop()
{
    if (!FlagsKept()) {
        // Stored once for the process, before this function adds the stay-on-top hint, so there is
        // a plain set of flags to go back to when sharing ends.
        KeptFlags() = windowFlags();
        FlagsKept() = true;
    }
    // Over a shared desktop the window stays above what is being shown.
    if (ShareManager::GetInstance().IsShareSameToDesktop()) {
        // Acts only when the hint is not there yet. Setting flags hides the window, so doing it
        // each time would flicker and, through showEvent, repeat without end.
        if (!windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            setWindowFlags(KeptFlags() | Qt::WindowStaysOnTopHint);
            showNormal();
            raise();
        }
    } else if (windowFlags() != KeptFlags()) {
        // New flags hide a window: show it again with them.
        setWindowFlags(KeptFlags());
        show();
    }
    emit QGlobalData::Instance()->sigWBDialogShow(this, true);
}

bool MeetingRoomCheckInDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        if (event->type() == QEvent::MouseButtonPress) {
            showNormal();
            raise();
            // Global coordinates are needed because local ones shift as the window itself moves.
            m_lastPos = static_cast<QMouseEvent*>(event)->globalPos();
        } else if (event->type() == QEvent::MouseMove) {
            auto* e = static_cast<QMouseEvent*>(event);
            // Moves only while the left button alone is held; with a second button down the window
            // stays.
            if (e->buttons() == Qt::LeftButton) {
                move(pos() + (e->globalPos() - m_lastPos));
                // Each move adds just the step since the last event, so the position has to be
                // renewed here.
                m_lastPos = e->globalPos();
            }
        }
    }
    // The events are only watched, not swallowed, and go on to the window's normal handling.
    return QWidget::eventFilter(watched, event);
}

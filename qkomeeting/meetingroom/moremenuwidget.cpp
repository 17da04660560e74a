/*
 * Shows the actions that fit one attendee and reports the chosen one by signal. SetContactInfo
 * stores the attendee's record, and UpdateMenuItems derives from it which items show, their texts
 * and the menu's size. A click emits its signal with the stored record and then hides the menu,
 * which in turn emits sigMoreMenuHide, so that signal follows the action's own. The items paint
 * themselves, and the shadow is a separate frame behind their panel.
 */
#include "moremenuwidget.h"

#include "qglobalfunc.h"
#include "roomcontrolsresources.h"
#include "windowshape.h"
#include "common/utility.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QPainter>

namespace {
constexpr int kItemHeight = 35;  // px
constexpr int kTopMargin = 12;   // px above the first item
constexpr int kPanelWidth = 150; // px
constexpr int kShadow = 16;      // px of shadow on each side

QString SkinIcon(const char* name)
{
    return GetSkinImagePath() + QLatin1String(name);
}

// A tile can be brought to everybody's eyes only while nothing is shared.
bool NoShareShown()
{
    return !ShareManager::GetInstance().IsMeOrOtherShare() && !CGlobal::Instance().IsOtherShareBoard();
}
} // namespace

// ---- MoreMenuItem ---------------------------------------------------------

MoreMenuItem::MoreMenuItem(QWidget* parent)
    : QToolButton(parent)
    , m_bkColor(GetPopDlgBkColor())
{
    // The item filters its own events, so the hover colour is set before the button handles Enter
    // and Leave.
    installEventFilter(this);
}

void MoreMenuItem::SetIconText(const QString& iconPath, const QString& text, bool exitItem)
{
    m_qstrText = text;
    // It paints its text itself: said to assistive tools by name.
    setAccessibleName(text);
    m_bExitItem = exitItem;
    m_qstrIconPath = iconPath;
    // The SVG is turned into an image once here, and paintEvent just scales that image to 20 by
    // 20.
    QGlobalFunc::GetSvgImage(iconPath, 80, 40, m_imgIcon, false);
    update();
}

void MoreMenuItem::SetText(const QString& text)
{
    // Changes the label alone and keeps the icon and exit colour, for items whose wording switches
    // between an action and its cancelling.
    m_qstrText = text;
    update();
}

bool MoreMenuItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::Enter) {
        // Eight-digit colours start with the alpha: 0C is a faint black for the light skin, 19 a
        // faint white for the other.
        m_bkColor = QColor(IsNewSkin() ? QStringLiteral("#0C000000") : QStringLiteral("#19FFFFFF"));
        update();
    } else if (watched == this && event->type() == QEvent::Leave) {
        m_bkColor = QColor(GetPopDlgBkColor());
        update();
    }
    // Passing the event on leaves the button's own hover and press handling intact.
    return QToolButton::eventFilter(watched, event);
}

void MoreMenuItem::paintEvent(QPaintEvent*)
{
    // The base class is not called, so the button's usual frame, icon and text do not appear and
    // everything visible is drawn here.
    QPainter painter(this);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), m_bkColor);
    // At the usual height of 35 the icon starts at y 7. It ends at x 36, which leaves 8 px before
    // the text at 44.
    painter.drawImage(QRect(16, (height() - 20) / 2, 20, 20), m_imgIcon);
    painter.setPen(QColor(m_bExitItem ? GetExitFontColor() : GetFontColor(false)));
    painter.drawText(QRect(44, 0, width() - 30, height() - 2), Qt::AlignLeft | Qt::AlignVCenter, m_qstrText);
}

// ---- shadow frame ---------------------------------------------------------

QFrame* AddShadowFrame(QWidget* widget, QWidget* panel, int radius)
{
    // Read before the widget grows, because this size becomes the body's. A widget of 150 by 304
    // grows to 182 by 336 with the body at (16, 16).
    const QSize former = widget->size();
    widget->setFixedSize(former.width() + 2 * kShadow, former.height() + 2 * kShadow);
    auto* frame = new QFrame(widget);
    frame->setStyleSheet(QStringLiteral("QFrame{background-color: ") + QStringLiteral("#3D4554") +
                         QStringLiteral(";border-radius:") + QString::number(radius) + QStringLiteral("px;}"));
    frame->setGeometry(kShadow, kShadow, former.width(), former.height());
    auto* shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 130));
    // The blur radius matches the 16 px margin, so the shadow has room to fade out inside the
    // window.
    shadow->setBlurRadius(16);
    // The frame takes ownership of the effect.
    frame->setGraphicsEffect(shadow);
    // The panel is optional. The frame was created after it and would lie on top, so the panel is
    // raised above it.
    if (panel) {
        panel->setFixedSize(former);
        panel->move(kShadow, kShadow);
        panel->show();
        panel->raise();
    }
    return frame;
}

// ---- MoreMenuWidget -------------------------------------------------------

MoreMenuItem* MoreMenuWidget::MakeItem(const char* name, int y)
{
    // The items are children of `widget`, which therefore has to exist before the first call.
    auto* item = new MoreMenuItem(widget);
    item->setObjectName(QLatin1String(name));
    item->setGeometry(0, y, kPanelWidth, kItemHeight);
    return item;
}

MoreMenuWidget::MoreMenuWidget(QWidget* parent)
    : QWidget(parent)
{
    // Comes first because the style sheet and icons loaded below are looked up among the
    // resources.
    InitRoomControlsResources();
    setObjectName(QStringLiteral("MoreMenuWidget"));
    resize(152, 382);
    auto* gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    gridLayout->addWidget(widget, 0, 0);

    // These positions are only a start: UpdateMenuItems moves the items it shows so that no gaps
    // remain.
    toolButtonMute = MakeItem("toolButtonMute", 12);
    toolButtonCloseCarmera = MakeItem("toolButtonCloseCarmera", 47);
    line = new QFrame(widget);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(5, 82, 140, 1);
    toolButtonSendMessage = MakeItem("toolButtonSendMessage", 83);
    toolButtonTransferModerator = MakeItem("toolButtonTransferModerator", 118);
    toolButtonSetAdminstrator = MakeItem("toolButtonSetAdminstrator", 153);
    toolButtonIdentity = MakeItem("toolButtonIdentity", 188);
    toolButtonRename = MakeItem("toolButtonRename", 223);
    toolButtonAllLookAtHim = MakeItem("toolButtonAllLookAtHim", 258);
    toolButtonLockLookAtHim = MakeItem("toolButtonLockLookAtHim", 293);
    toolButtonExitMeeting = MakeItem("toolButtonExitMeeting", 328);
    // Serves to hide the lower items together. A new lower item has to be listed here, or it would
    // stay visible after a change of attendee; the order on screen comes from UpdateMenuItems.
    m_lowerItems = {toolButtonSendMessage, toolButtonTransferModerator, toolButtonSetAdminstrator,
                    toolButtonIdentity,    toolButtonRename,            toolButtonAllLookAtHim,
                    toolButtonLockLookAtHim, toolButtonExitMeeting};
    // Needs the items created and named, as it matches the click slots to child object names.
    QMetaObject::connectSlotsByName(this);

    SetThemeStyleSheet(this, QStringLiteral(":/qss/moremenuwidget.qss"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Popup | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    toolButtonSendMessage->SetIconText(SkinIcon("VideoSvg/menu_chat.svg"), QStringLiteral("发消息"), false);
    toolButtonTransferModerator->SetIconText(SkinIcon("VideoSvg/menu_host.svg"), QStringLiteral("转让主持人"), false);
    toolButtonSetAdminstrator->SetIconText(SkinIcon("VideoSvg/menu_admin.svg"), QStringLiteral("设为管理员"), false);
    toolButtonIdentity->SetIconText(SkinIcon("VideoSvg/menu_guest.svg"), QStringLiteral("设为嘉宾"), false);
    toolButtonRename->SetIconText(SkinIcon("VideoSvg/menu_modify_name.svg"), QStringLiteral("改名"), false);
    toolButtonAllLookAtHim->SetIconText(SkinIcon("VideoSvg/menu_lock_all.svg"), QStringLiteral("全员看TA"), false);
    toolButtonLockLookAtHim->SetIconText(SkinIcon("VideoSvg/menu_look_lock.svg"), QStringLiteral("锁定看TA"), false);
    toolButtonExitMeeting->SetIconText(SkinIcon("VideoSvg/menu_kickout.svg"), QStringLiteral("请出会议"), true);

    // This already sizes the menu with the shadow margins, and AddShadowFrame would add them a
    // second time. The menu is therefore set back to the panel's size between the two calls.
    UpdateMenuItems();
    // The frame grows the menu from its panel's size.
    setFixedSize(widget->size());
    m_pShadowFrame = AddShadowFrame(this, widget, 8);
    // The shadow's margin shows black where no compositing manager blends.
    KeepWindowShapeToBody(this, m_pShadowFrame, 8);
    line->hide();
}

void MoreMenuWidget::SetContactInfo(MORE_MENU_CONTACT_INFO& info)
{
    // The record is kept for the clicks too, as the signals send this stored one.
    m_info = info;
    UpdateMenuItems();
}

// Lays the menu out from scratch: hides the items, shows and stacks the fitting ones, then sizes
// panel, frame and window to match. A smaller role number ranks higher: 1 may hand over the host
// role, and 1 and 2 count as managers.
void MoreMenuWidget::UpdateMenuItems()
{
    const MORE_MENU_CONTACT_INFO& c = m_info;
    toolButtonMute->hide();
    toolButtonCloseCarmera->hide();
    line->hide();
    for (MoreMenuItem* item : qAsConst(m_lowerItems))
        item->hide();

    // Upper block: microphone and camera.
    int block = 0;
    // Shown to managers and for one's own entry. The camera item depends on the mute item being
    // shown, so the block is 0, 35 or 70 px high.
    if (c.nSelfRole < 3 || c.bIsSelf) {
        toolButtonMute->move(0, kTopMargin);
        toolButtonMute->show();
        block = kItemHeight;
        if (c.nIdentity == 1 || c.bIsSelf) {
            toolButtonCloseCarmera->move(0, toolButtonMute->y() + toolButtonMute->height());
            toolButtonCloseCarmera->show();
            block = 2 * kItemHeight;
        }
    }

    int y = kTopMargin + block;
    int shown = 0;
    // The order of the calls below is the order on screen, each item taking the next 35 px.
    // `shown` later gives the height.
    auto place = [&y, &shown](MoreMenuItem* item) {
        item->move(0, y);
        item->show();
        y += kItemHeight;
        ++shown;
    };
    const bool manager = c.nSelfRole < 3;
    // Conditions for starting a look; cancelling one that is already on does not need them.
    const bool lookable = c.bCameraOn && NoShareShown() && c.nIdentity == 1;
    if (!c.bIsSelf)
        place(toolButtonSendMessage);
    if (c.nSelfRole == 1 && !c.bIsSelf)
        place(toolButtonTransferModerator);
    if (c.nSelfRole == 1 && c.nUserRole == 3 && !c.bIsSelf && CGlobal::Instance().m_bCanSetAdmin)
        place(toolButtonSetAdminstrator);
    // The item offers the opposite of the present identity: 0 gets the guest label and 1 the
    // audience label. Other values do not show it.
    if (c.bCanSetIdentity && !c.bIsSelf && manager && c.nUserRole == 3 && m_bHasViewer &&
        (c.nIdentity == 0 || c.nIdentity == 1)) {
        if (c.nIdentity == 0)
            toolButtonIdentity->SetIconText(SkinIcon("VideoSvg/menu_guest.svg"), QStringLiteral("设为嘉宾"), false);
        else
            toolButtonIdentity->SetIconText(SkinIcon("VideoSvg/menu_audience.svg"), QStringLiteral("设为观众"), false);
        place(toolButtonIdentity);
    }
    if (c.nSelfRole != 3 || c.bIsSelf)
        place(toolButtonRename);
    // The label is set whether or not the item is placed.
    toolButtonAllLookAtHim->SetText(c.bAllLook ? QStringLiteral("取消全员看TA") : QStringLiteral("全员看TA"));
    // A look that is on can be cancelled even after the camera goes off or a share starts, since
    // bAllLook alone is enough.
    if (manager && (c.bAllLook || lookable))
        place(toolButtonAllLookAtHim);
    toolButtonLockLookAtHim->SetText(c.bLockLook ? QStringLiteral("取消锁定看TA") : QStringLiteral("锁定看TA"));
    // While bHasAllLook is set the personal lock is not offered, not even to cancel it.
    if (!c.bHasAllLook && (c.bLockLook || lookable))
        place(toolButtonLockLookAtHim);
    // The rank has to be strictly higher: role 2 may remove role 3, but neither role 1 nor another
    // role 2.
    if (!c.bIsSelf && manager && c.nSelfRole < c.nUserRole)
        place(toolButtonExitMeeting);

    // The text names what a click will do. Another person's closed microphone can just be invited;
    // one's own is opened or requested, depending on CanOpenLocalMic.
    QString muteText;
    if (c.bMicOn)
        muteText = QStringLiteral("静音");
    else if (!c.bIsSelf)
        muteText = QStringLiteral("邀请发言");
    else
        muteText = CKoSignalHelper::GetInstance().CanOpenLocalMic() ? QStringLiteral("取消静音")
                                                                      : QStringLiteral("申请发言");
    toolButtonMute->SetIconText(SkinIcon(c.bMicOn ? "VideoSvg/menu_audio_on.svg" : "VideoSvg/menu_audio_off.svg"),
                                muteText, false);
    toolButtonCloseCarmera->SetIconText(
        SkinIcon(c.bCameraOn ? "VideoSvg/menu_camera_open.svg" : "VideoSvg/menu_camera_close.svg"),
        c.bCameraOn ? QStringLiteral("关闭摄像头") : QStringLiteral("打开摄像头"), false);

    // With both upper items and all eight lower ones the content is 70 + 280 + 24 = 374 and the
    // window 182 by 406. With the message item alone it is 35 + 24 = 59, and the window is 91
    // high.
    const int content = block + kItemHeight * shown + 2 * kTopMargin;
    setFixedSize(kPanelWidth + 2 * kShadow, content + 2 * kShadow);
    // The constructor's first pass runs before the frame is made.
    if (m_pShadowFrame) {
        m_pShadowFrame->move(kShadow, kShadow);
        m_pShadowFrame->setFixedSize(kPanelWidth, content);
    }
    widget->setFixedSize(kPanelWidth, content);
    widget->move(kShadow, kShadow);
    widget->show();
    // Keeps the items above the shadow frame, which covers the same area.
    widget->raise();
}

void MoreMenuWidget::on_toolButtonMute_clicked()
{
    // Flipped before the signal, so receivers get the state the click asks for and not the present
    // one.
    m_info.bMicOn = !m_info.bMicOn;
    emit sigMenuOpenMicClicked(m_info);
    hide();
}

void MoreMenuWidget::on_toolButtonCloseCarmera_clicked()
{
    qDebug() << "[APP]on_toolButtonCloseCarmera_clicked";
    // As with the microphone, the record carries the wanted camera state.
    m_info.bCameraOn = !m_info.bCameraOn;
    emit sigMenuCloseCameraClicked(m_info);
    hide();
}

void MoreMenuWidget::on_toolButtonSendMessage_clicked()
{
    qDebug() << "[APP]on_toolButtonSendMessage_clicked";
    // Emitted before hide(), so a directly connected receiver has handled the choice before the
    // menu reports that it closed.
    emit sigMenuSendMessageClicked(m_info);
    hide();
}

void MoreMenuWidget::on_toolButtonSetAdminstrator_clicked()
{
    qDebug() << "[APP]on_toolButtonSetAdminstrator_clicked";
    emit sigMenuSetAdministratorClicked(m_info);
    hide();
}

void MoreMenuWidget::on_toolButtonRename_clicked()
{
    qDebug() << "[APP]on_toolButtonRename_clicked";
    emit sigMenuRenameClicked(m_info);
    hide();
}

void MoreMenuWidget::on_toolButtonAllLookAtHim_clicked()
{
    qDebug() << "[APP]on_toolButtonAllLookAtHim_clicked";
    // Unlike the microphone and camera flags, bAllLook is sent unflipped: true means the item
    // offered to cancel.
    emit sigMenuAllLookAtHimClicked(m_info);
    hide();
}

void MoreMenuWidget::on_toolButtonLockLookAtHim_clicked()
{
    qDebug() << "[APP]on_toolButtonLockLookAtHim_clicked";
    // bLockLook likewise still holds the state the label was chosen from.
    emit sigMenuLockLookAtHimClicked(m_info);
    hide();
}

void MoreMenuWidget::on_toolButtonExitMeeting_clicked()
{
    qDebug() << "[APP]on_toolButtonExitMeeting_clicked";
    emit sigMenuKickOutAtteneeClicked(m_info);
    hide();
}

void MoreMenuWidget::on_toolButtonTransferModerator_clicked()
{
    qDebug() << "[APP]on_toolButtonTransferModerator_clicked";
    emit sigMenuTransferHostClicked(m_info);
    hide();
}

void MoreMenuWidget::on_toolButtonIdentity_clicked()
{
    // nIdentity goes out as it is now, not as the identity the label offers.
    emit sigIdentityClicked(m_info);
    hide();
}

void MoreMenuWidget::hideEvent(QHideEvent* event)
{
    // Sent however the menu closes, including a press outside the popup, so it does not by itself
    // mean that something was chosen. After a microphone or camera click the record already
    // carries the flipped flag.
    emit sigMoreMenuHide(m_info);
    QWidget::hideEvent(event);
}

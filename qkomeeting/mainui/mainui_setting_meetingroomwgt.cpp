/*
 * Builds the settings page for the user's own meeting room at fixed pixel positions and keeps its
 * controls in step with CGlobal and CKoSignalHelper. Values travel both ways: showEvent and
 * LoadSettings read them into the controls, and the slots write a user's choice back. Filling a
 * combo box emits the same change signal as a user's choice, so LoadSettings blocks those signals,
 * while the check boxes are wired to clicked, which setChecked does not emit. The admission range
 * takes its own path, out and back through the QGlobalData signal sigSaveMeetingRange.
 */
#include "mainui_setting_meetingroomwgt.h"

#include "comboboxlistformainui.h"
#include "common/utility.h"
#include "mainui_messagebox.h"
#include "mainui_setting_meetingroom_roomwgt2.h"
#include "mainuisettingresources.h"
#include "settingwidgets.h"
#include "messagetip.h"
#include "qglobaldata.h"
#include "toast.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// The items go in before the constructor connects a slot to the box, so the jump from index -1 to
// 0 caused by the first item stores nothing.
ComboBoxListForMainUi* Combo(QWidget* parent, const char* name, const QStringList& items, const QRect& geometry)
{
    auto* box = new ComboBoxListForMainUi(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    box->addItems(items);
    box->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    return box;
}

// Without focus the switch is left out of the Tab order and the Space key cannot flip it; a mouse
// click still does.
QCheckBox* Switch(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

} // namespace

MainUi_Setting_MeetingRoomWgt::MainUi_Setting_MeetingRoomWgt(QWidget* parent, int unused) : QWidget(parent)
{
    Q_UNUSED(unused);
    InitSettingResources();
    setObjectName(QStringLiteral("MainUi_Setting_MeetingRoomWgt"));
    resize(672, 572);
    setMinimumSize(672, 572);
    settingui::Label(this, "label", tr("会议室"), QRect(40, 22, 800, 22));
    settingui::Label(this, "label_2", tr("设置仅对本人发起的会议有效"), QRect(40, 48, 461, 22));
    btnViewRights = settingui::Button(this, "btnViewRights", tr("查看权益"), QRect(550, 28, 80, 34));
    settingui::Label(this, "label_3", tr("个人会议室"), QRect(40, 100, 111, 21));
    settingui::Label(this, "label_4", tr("会议号："), QRect(40, 133, 51, 20));
    labelMeetingId = settingui::Label(this, "labelMeetingId", QString(), QRect(96, 133, 121, 20));
    settingui::Label(this, "label_6", tr("会议链接:"), QRect(40, 165, 61, 20));
    labelMeetingLink = settingui::Label(this, "labelMeetingLink", QString(), QRect(106, 165, 401, 20));
    // These two show values from the signal helper. With the default automatic format, a value
    // that looks like HTML would be rendered as rich text instead of being shown letter by letter.
    for (QLabel* l : {labelMeetingId, labelMeetingLink})
        l->setTextFormat(Qt::PlainText);
    btnCopyMeetingLink = settingui::Button(this, "btnCopyMeetingLink", tr("复制链接"), QRect(550, 156, 80, 34));
    settingui::Label(this, "label_8", tr("个人会议室设置"), QRect(40, 217, 131, 20));
    settingui::Label(this, "label_13", tr("允许入会范围"), QRect(40, 259, 101, 20));
    comboBoxEnterRange = Combo(this, "comboBoxEnterRange", {tr("所有人"), tr("组织内成员")}, QRect(310, 252, 320, 34));
    comboBoxEnterRange->setStyleSheet(QStringLiteral("background-color: #FFFFFF"));
    // Parent of the lower rows, whose coordinates therefore count from y 296 of the page: the last
    // switch at y 240 appears at 536. eventFilter has to add this offset back.
    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setGeometry(0, 296, 672, 298);
    settingui::Label(widget, "label_9", tr("静音模式"), QRect(40, 7, 211, 20));
    // The position of an item is the number that gets stored (0, 1 or 2), so reordering the items
    // or inserting one in front changes the meaning of settings already saved.
    comboBoxSlientMode = Combo(widget, "comboBoxSlientMode", {tr("不静音"), tr("加入会议自动静音"), tr("超过6人后自动静音")},
                               QRect(310, 0, 320, 34));
    settingui::Label(widget, "label_10", tr("进出会议室提醒设置"), QRect(40, 53, 211, 20));
    // Positions 0 to 2 are stored as the receiver. Position 3 is no receiver but a separate flag;
    // StoreReminder and LoadSettings translate between the two forms and must change together with
    // this list.
    comboBoxEnterMeetingTip = Combo(widget, "comboBoxEnterMeetingTip",
                                    {tr("主持人和管理员"), tr("主持人"), tr("管理员"), tr("不通知")}, QRect(310, 46, 320, 34));
    for (ComboBoxListForMainUi* box : {comboBoxSlientMode, comboBoxEnterMeetingTip}) {
        box->setMinimumSize(320, 32);
        box->setMaximumHeight(34);
    }
    settingui::Label(widget, "label_12", tr("允许参会者共享"), QRect(40, 98, 140, 20));
    shareDesktopCheckBox = Switch(widget, "shareDesktopCheckBox", QRect(582, 96, 48, 24));
    settingui::Label(widget, "label_11", tr("允许参会者自主解除静音"), QRect(40, 134, 341, 20));
    alarmInOutCheckBox = Switch(widget, "alarmInOutCheckBox", QRect(582, 132, 48, 24));
    alarmInOutCheckBox->setChecked(true);
    settingui::Label(widget, "label_15", tr("会议水印"), QRect(40, 170, 131, 20));
    checkBoxWaterMark = Switch(widget, "checkBoxWaterMark", QRect(582, 168, 48, 24));
    label_14 = settingui::Label(widget, "label_14", tr("会议禁止截屏"), QRect(40, 206, 571, 16));
    labelForbidScreenShotTip = settingui::Label(widget, "labelForbidScreenShotTip", QString(), QRect(110, 209, 16, 16));
    chkBanScreenShot = Switch(widget, "chkBanScreenShot", QRect(582, 204, 48, 24));
    labelSaveMeetingContent = settingui::Label(widget, "labelSaveMeetingContent", tr("保存发言内容到会议纪要"), QRect(40, 242, 291, 20));
    checkBoxSaveMeetingMsg = Switch(widget, "checkBoxSaveMeetingMsg", QRect(582, 240, 48, 24));

    // Picking another entry emits both signals and stores the same index twice; picking the
    // current entry again emits activated alone. The slot names fit the pattern connectSlotsByName
    // looks for, so calling that function on this page as well would connect them a second time.
    connect(comboBoxSlientMode, QOverload<int>::of(&QComboBox::activated), this,
            &MainUi_Setting_MeetingRoomWgt::on_comboBoxSlientMode_activated);
    connect(comboBoxSlientMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainUi_Setting_MeetingRoomWgt::on_comboBoxSlientMode_currentIndexChanged);
    connect(comboBoxEnterMeetingTip, QOverload<int>::of(&QComboBox::activated), this,
            &MainUi_Setting_MeetingRoomWgt::on_comboBoxEnterMeetingTip_activated);
    connect(comboBoxEnterMeetingTip, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainUi_Setting_MeetingRoomWgt::on_comboBoxEnterMeetingTip_currentIndexChanged);
    connect(comboBoxEnterRange, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainUi_Setting_MeetingRoomWgt::on_comboBoxEnterRange_currentIndexChanged);
    // Wired to clicked rather than toggled: LoadSettings and ApplyBan call setChecked freely, and
    // with toggled each of those calls would run the storing slot.
    connect(alarmInOutCheckBox, &QCheckBox::clicked, this, &MainUi_Setting_MeetingRoomWgt::on_alarmInOutCheckBox_clicked);
    connect(shareDesktopCheckBox, &QCheckBox::clicked, this, &MainUi_Setting_MeetingRoomWgt::on_shareDesktopCheckBox_clicked);
    connect(checkBoxSaveMeetingMsg, &QCheckBox::clicked, this,
            &MainUi_Setting_MeetingRoomWgt::on_checkBoxSaveMeetingMsg_clicked);
    connect(checkBoxWaterMark, &QCheckBox::clicked, this, &MainUi_Setting_MeetingRoomWgt::on_checkBoxWaterMark_clicked);
    connect(chkBanScreenShot, &QCheckBox::clicked, this, &MainUi_Setting_MeetingRoomWgt::on_chkBanScreenShot_clicked);

    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainui_setting_meetingroomwgt.qss"));
    connect(btnViewRights, &QPushButton::clicked, this, &MainUi_Setting_MeetingRoomWgt::OpenRights);
    connect(btnCopyMeetingLink, &QPushButton::clicked, this, [this] {
        // Takes the text from the label, so the clipboard gets exactly what showEvent last put
        // there.
        QApplication::clipboard()->setText(labelMeetingLink->text());
        Toast::showTip(tr("邀请链接已复制到剪切板"), this, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
    });
    connect(QGlobalData::Instance(), &QGlobalData::sigSaveMeetingRange, this, &MainUi_Setting_MeetingRoomWgt::SetSelectRange);
    // A second load shortly after construction, besides the one in showEvent. With the page as
    // context object, the call is dropped if the page is destroyed within that second.
    QTimer::singleShot(1000, this, [this] { LoadSettings(); });
    m_pTip = new MessageTip(tr("开启此功能，将同步开启会议水印"), this, 0);
    m_pTip->hide();
    // Comes after m_pTip is created, because eventFilter uses that pointer as soon as the mouse
    // enters the label.
    labelForbidScreenShotTip->installEventFilter(this);
}

MainUi_Setting_MeetingRoomWgt::~MainUi_Setting_MeetingRoomWgt() = default;

// Asked anew at each call instead of being kept, so the watermark and screenshot settings are read
// and written under the id that is logged in at that moment.
QString MainUi_Setting_MeetingRoomWgt::CustomerId()
{
    return QString::fromStdString(CKoAccountHelper::GetInstance().GetLoginUserCustomerID());
}

// Runs at each show, including a restore from the minimised state, so every step here must give
// the same result when repeated.
void MainUi_Setting_MeetingRoomWgt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Captions as wide as their text in the shown font, values right after.
    const std::pair<const char*, QLabel*> rows[] = {{"label_4", labelMeetingId}, {"label_6", labelMeetingLink}};
    for (const auto& row : rows) {
        auto* caption = findChild<QLabel*>(QLatin1String(row.first));
        if (!caption)
            continue;
        const int width = caption->fontMetrics().horizontalAdvance(caption->text()) + 2;
        caption->resize(std::max(caption->width(), width), caption->height());
        // Read before the move, so the value gives up width on its left while its right edge
        // stays. With the constructor's numbers, caption label_4 ends at 90 and its value starts
        // at 96. Widened to 70, the caption ends at 109, the value starts at 115 and keeps its
        // right edge 216 with a width of 102. Below 40 pixels the minimum wins and the edge moves.
        const int right = row.second->geometry().right();
        row.second->move(caption->geometry().right() + 6, row.second->y());
        row.second->resize(std::max(40, right - row.second->x() + 1), row.second->height());
    }
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    signal.GetSignalUserInfoByCustomerID();
    labelMeetingId->setText(QString::fromStdString(signal.GetUserRoomID()));
    labelMeetingLink->setText(QString::fromStdString(signal.GetFixedMeetingUrl()));
    // Both conditions must hold for the row to appear; label and switch are hidden together so
    // neither is left standing alone.
    const bool minutes = CGlobal::Instance().m_iNetType != 2 && signal.GetRightSubtitle() != 0;
    labelSaveMeetingContent->setVisible(minutes);
    checkBoxSaveMeetingMsg->setVisible(minutes);
    // The label was laid out 571 wide, which would push the tip icon far to the right. Shrunk to
    // its text, say 90 wide, it puts the icon at 40 + 90 + 4 = 134.
    label_14->adjustSize();
    labelForbidScreenShotTip->move(label_14->x() + label_14->width() + 4, labelForbidScreenShotTip->y());
    LoadSettings();
}

void MainUi_Setting_MeetingRoomWgt::LoadSettings()
{
    CGlobal& g = CGlobal::Instance();
    // Filling the boxes must not store: a stored receiver stays as it was
    // while "不通知" is shown.
    {
        const QSignalBlocker block(comboBoxSlientMode);
        comboBoxSlientMode->setCurrentIndex(g.GetEnterMeetingMode());
        comboBoxSlientMode->setStyleSheet(QStringLiteral("QComboBox{padding-left: 10px;}"));
    }
    {
        const QSignalBlocker block(comboBoxEnterMeetingTip);
        // Take a stored flag of 1 with receiver 0: the box shows entry 3. Without the blocker,
        // that change would reach StoreReminder(3) and overwrite the receiver with 2.
        comboBoxEnterMeetingTip->setCurrentIndex(g.GetNotMeetingRemind() != 0 ? 3 : g.GetRemindReceiver());
        comboBoxEnterMeetingTip->setStyleSheet(QStringLiteral("QComboBox{padding-left: 10px;}"));
    }
    alarmInOutCheckBox->setChecked(g.IsOpenAllowCancelMute());
    // Ticked for exactly 1, the value the click slot writes; any other number shows as off, unlike
    // the share switch below, which takes every non-zero value as on.
    checkBoxSaveMeetingMsg->setChecked(g.IsEnableMeetingMinutes() == 1);
    shareDesktopCheckBox->setChecked(g.GetOpenAllShareDesktop() != 0);
    const QString customer = CustomerId();
    // Has to come before ApplyBan: under a ban that call ticks the box whatever was loaded, and
    // loading afterwards could clear the tick again.
    checkBoxWaterMark->setChecked(g.LoadShareWatermark(customer));
    const bool ban = g.LoadForbidScreenShot(customer);
    chkBanScreenShot->setChecked(ban);
    ApplyBan(ban);
    // Stays in force to the end of the function. Without it, a changed index would go out as
    // sigSaveMeetingRange, as if the user had chosen it.
    const QSignalBlocker block(comboBoxEnterRange);
    SetSelectRange(g.LoadLocalMeetingRange());
}

// Also the receiver of sigSaveMeetingRange, so a range announced elsewhere shows up here. Entry 0
// is everyone and 1 the organisation; an index outside the list leaves the box with nothing
// selected.
void MainUi_Setting_MeetingRoomWgt::SetSelectRange(int iScop)
{
    comboBoxEnterRange->setCurrentIndex(iScop);
}

// The save call takes no argument, so the new mode has to be set in CGlobal before it.
void MainUi_Setting_MeetingRoomWgt::StoreMuteMode(int index)
{
    CGlobal::Instance().SetEnterMeetingMode(index);
    CGlobal::Instance().SaveLocalMeetingMute();
}

void MainUi_Setting_MeetingRoomWgt::on_comboBoxSlientMode_activated(int index)
{
    qDebug() << "[APP]MainUi_Setting_MeetingRoomWgt::on_comboBoxSlientMode_activated index:" << index;
    StoreMuteMode(index);
}

void MainUi_Setting_MeetingRoomWgt::on_comboBoxSlientMode_currentIndexChanged(int index)
{
    qDebug() << "[APP]MainUi_Setting_MeetingRoomWgt::on_comboBoxSlientMode_currentIndexChanged index:" << index;
    StoreMuteMode(index);
}

// Splits the list position into flag and receiver. Position 1 gives flag 0 and receiver 1;
// position 3 gives flag 1 and receiver 2, which LoadSettings shows as position 3 again because the
// flag outranks the receiver.
void MainUi_Setting_MeetingRoomWgt::StoreReminder(int index)
{
    CGlobal& g = CGlobal::Instance();
    g.SetNotMeetingRemind(0);
    if (index > 2) {
        g.SetNotMeetingRemind(1);
        index = 2;
    }
    g.SetRemindReceiver(index);
    g.SaveLocalMeetingTips();
}

void MainUi_Setting_MeetingRoomWgt::on_comboBoxEnterMeetingTip_activated(int index)
{
    qDebug() << "[APP]MainUi_Setting_MeetingRoomWgt::on_comboBoxEnterMeetingTip_activated index:" << index;
    StoreReminder(index);
}

void MainUi_Setting_MeetingRoomWgt::on_comboBoxEnterMeetingTip_currentIndexChanged(int index)
{
    qDebug() << "[APP]MainUi_Setting_MeetingRoomWgt::on_comboBoxEnterMeetingTip_currentIndexChanged index:" << index;
    StoreReminder(index);
}

// Belongs to the switch beside "允许参会者自主解除静音", so it stores whether participants may unmute
// themselves, not an alarm.
void MainUi_Setting_MeetingRoomWgt::on_alarmInOutCheckBox_clicked(bool checked)
{
    qDebug() << "[APP]MainUi_Setting_MeetingRoomWgt::on_alarmInOutCheckBox_clicked checked:" << checked;
    CGlobal::Instance().SetOpenAllowCancelMute(checked);
    CGlobal::Instance().SaveLocalMeetingAllowCancelMute();
}

void MainUi_Setting_MeetingRoomWgt::on_shareDesktopCheckBox_clicked(bool checked)
{
    qDebug() << "[APP]MainUi_Setting_MeetingRoomWgt::on_shareDesktopCheckBox_clicked checked:" << checked;
    CGlobal::Instance().SetOpenAllShareDesktop(checked ? 1 : 0);
    CGlobal::Instance().SaveLocalMeetingShareDesktop();
    // Apart from the stored default, the choice is also handed to the signal helper right away,
    // which the other switches do not do.
    CKoSignalHelper::GetInstance().SetShareScreenDirectly(checked);
}

void MainUi_Setting_MeetingRoomWgt::on_checkBoxSaveMeetingMsg_clicked(bool checked)
{
    qDebug() << "[APP]MainUi_Setting_MeetingRoomWgt::on_checkBoxSaveMeetingMsg_clicked checked:" << checked;
    // showEvent hides the switch when this right is missing, but the right may have changed while
    // the page stayed open, so it is asked again before switching on. Switching off needs no
    // right.
    if (checked && CKoSignalHelper::GetInstance().GetRightSubtitle() == 0) {
        // Takes back the tick the click has already made. setChecked emits no clicked, so this
        // slot is not entered again.
        checkBoxSaveMeetingMsg->setChecked(false);
        GrayProvider* gray = CGlobal::Instance().m_pGrayProvider;
        if (gray)
            gray->mainUiGrayWindow();
        auto* box = new MainUIMessageBox(tr("您未开通此服务或此服务已到期"), this);
        box->SetTipVisible(false);
        // Blocks in its own event loop until the user closes the box, so the grey cover requested
        // before it is lifted only after the answer. The provider may be null, and then the
        // message appears without a cover.
        box->exec();
        if (gray)
            gray->mainUiDisableGrayWindow();
        delete box;
        return;
    }
    const int v = checked ? 1 : 0;
    CGlobal& g = CGlobal::Instance();
    g.SetEnableMeetingMinutes(v);
    g.SetCurrentEnableMeetingMinutes(v);
    g.SaveLocalMeetingMinutes();
}

// Reached only while no ban is shown, since ApplyBan disables the box; the tick forced by a ban
// therefore never gets stored from here.
void MainUi_Setting_MeetingRoomWgt::on_checkBoxWaterMark_clicked(bool checked)
{
    CGlobal::Instance().SetShareWatermark(checked, CustomerId());
}

// Serves both the click slot and LoadSettings, so a load passes the value it has just read to
// SetForbidScreenShot as well. Lifting the ban enables the watermark box but leaves its tick until
// the next load.
void MainUi_Setting_MeetingRoomWgt::ApplyBan(bool on)
{
    // A ban on screenshots shows the watermark ticked without storing it.
    if (on)
        checkBoxWaterMark->setChecked(true);
    checkBoxWaterMark->setEnabled(!on);
    CGlobal::Instance().SetForbidScreenShot(on, CustomerId());
}

void MainUi_Setting_MeetingRoomWgt::on_chkBanScreenShot_clicked(bool checked)
{
    ApplyBan(checked);
}

// Announces the range instead of writing it to CGlobal. The signal comes straight back to
// SetSelectRange, where the index is already current, so no further change is emitted and the loop
// ends after one round.
void MainUi_Setting_MeetingRoomWgt::on_comboBoxEnterRange_currentIndexChanged(int index)
{
    emit QGlobalData::Instance()->sigSaveMeetingRange(index);
}

void MainUi_Setting_MeetingRoomWgt::OpenRights()
{
    // A window set through SetMainWindowForPanel takes precedence over the manager's. With neither
    // at hand the click has no effect beyond a log line.
    QWidget* main = m_mainForPanel;
    if (!main) {
        VelmoraAppManager* manager = QGlobalData::Instance()->m_pAppManager;
        main = manager ? manager->GetMainWindow() : nullptr;
    }
    if (!main) {
        qDebug() << "btnViewRights cliked return for MainuiPtr=null";
        return;
    }
    // Made at the first opening and reused later; the parent stays the window found then. The
    // fields below are filled at each opening, so changed rights show up without a new panel.
    if (!m_pRoomWgt2) {
        m_pRoomWgt2 = new MainUi_Setting_MeetingRoom_RoomWgt2(main);
        m_pRoomWgt2->hide();
    }
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    m_pRoomWgt2->SetOrgName(signal.GetCompany());
    m_pRoomWgt2->SetCapacity(signal.GetRightCapacity());
    QString expiry;
    // The step through uint32_t drops the sign first: -2147483648 becomes 2147483648. Cast
    // directly, a negative int would turn into a huge number where unsigned long has 64 bits.
    CKoSignalHelper::UtcTimeToLocalTime(static_cast<unsigned long>(static_cast<uint32_t>(signal.GetRightExpired())), expiry);
    m_pRoomWgt2->SetExpiryTime(expiry);
    m_pRoomWgt2->SetSingleDuration(signal.GetSingleDuration());
    m_pRoomWgt2->move(main->width() / 2 - m_pRoomWgt2->width() / 2, main->height() / 2 - m_pRoomWgt2->height() / 2);
    m_pRoomWgt2->show();
}

// Only watches the icon. The result comes from the base class, so the label still gets its own
// enter and leave events.
bool MainUi_Setting_MeetingRoomWgt::eventFilter(QObject* obj, QEvent* event)
{
    if (obj == labelForbidScreenShotTip) {
        if (event->type() == QEvent::Enter) {
            // The icon's position counts from widget and the tip's from the page, hence the added
            // offset. An icon at x 134, 16 wide, with a tip 200 wide gives 134 + 0 + 8 - 100 = 42,
            // which centres the tip over the icon.
            m_pTip->move(labelForbidScreenShotTip->x() + widget->x() + labelForbidScreenShotTip->width() / 2 - m_pTip->width() / 2,
                         labelForbidScreenShotTip->y() + widget->y() - m_pTip->height());
            m_pTip->show();
        } else if (event->type() == QEvent::Leave) {
            m_pTip->hide();
        }
    }
    return QWidget::eventFilter(obj, event);
}

// The settings page's meeting tab: the options of the whole meeting that a
// host or administrator may change. Each change is sent at once as a meeting
// privilege request; the broadcast of an accepted one makes the room call
// the row's refresh, so the controls follow every host's changes.
#include "meetingmoresettingsbasicsettingdlg.h"

#include "common/utility.h"
#include "meetingroomcombox.h"
#include "messagetip.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStackedWidget>

namespace {

// The caption tab button's x from the form, taken on the first call.
int g_captionTabX = -1;

// Quiet-mode box index -> mute mode the server keeps, and back.
constexpr int kMuteModeOfIndex[3] = {1, 2, 0};

// The reverse of the table above: mode 1 gives index 0, mode 2 gives 1, and mode 0 or an unknown
// mode gives 2, the item that mutes nobody.
int QuietIndexOfMode(int mode)
{
    switch (mode) {
    case 1:
        return 0;
    case 2:
        return 1;
    default:
        return 2;
    }
}

void RoomToast(const QString& text)
{
    Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true);
}

QString CustomerId()
{
    return QString::fromStdString(CKoAccountHelper::GetInstance().GetLoginUserCustomerID());
}

void MoveY(QWidget* w, int y)
{
    w->move(w->x(), y);
}

} // namespace

// 0 stands for a missing video control of the local user. Callers need to allow for it: 0 passes
// the <= 2 test in IsCreatorManager, but fails the test for 1 or 2 in
// on_ckxAllowOpenCamera_stateChanged.
int MeetingMoreSettingsBasicSettingDlg::LocalRole() const
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me ? me->GetRole() : 0;
}

// Lower numbers carry more rights; from 3 up the meeting tab is hidden. A creator who now has such
// a role fails the test, so changes made by others do not overwrite the creator's own defaults.
bool MeetingMoreSettingsBasicSettingDlg::IsCreatorManager() const
{
    return CKoSignalHelper::GetInstance().IsCreater() && LocalRole() <= 2;
}

// The setting is compared as text: "2" allows six digits, anything else four. The input field, the
// generated password and the check before saving all use this result and so agree on the limit.
int MeetingMoreSettingsBasicSettingDlg::PasswordMaxLength() const
{
    return CGlobal::Instance().GetSignalSysCfgPwdLimit() == QLatin1String("2") ? 6 : 4;
}

void MeetingMoreSettingsBasicSettingDlg::FillMeetingTab()
{
    // Runs once, from the constructor, when the on_ slots are already bound. The meeting boxes
    // filled below do reach their handlers, but these return at once because the page is not
    // visible, so loading the values sends no request.
    m_pWatermarkTip = new MessageTip(tr("开启此功能，将同步开启会议水印"), ui->stackedWidget->widget(1), 0);
    m_pWatermarkTip->SetArrowOffset(12);
    m_pWatermarkTip->hide();
    ui->labelForbidScreenShotTip->installEventFilter(this);

    // The item order is used as data. The range index is the meeting_scope value itself, the quiet
    // mode index is translated through kMuteModeOfIndex, and in the notice box 0 to 2 name the
    // receiver while 3 means no notice.
    ui->cbxEnterRange->AddItem(tr("所有人"));
    ui->cbxEnterRange->AddItem(tr("组织内成员"));
    ui->cbxQuietMode->AddItem(tr("加入会议自动静音"));
    ui->cbxQuietMode->AddItem(tr("超过6人后自动静音"));
    ui->cbxQuietMode->AddItem(tr("不静音"));
    for (const QString& text : {tr("主持人和管理员"), tr("主持人"), tr("管理员"), tr("不通知")})
        ui->cbxIOMeetingTips->AddItem(text);
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    const int scope = signal.GetCurMeetingInfo().meeting_scope;
    if (scope != 0 && scope != 1)
        qDebug() << "set_meeting_scope=" << scope;
    ui->cbxEnterRange->setCurrentIndex(scope == 1 ? 1 : 0);

    ui->lePassword->setText(QString::fromStdString(signal.GetMeetingPwd()));
    m_bRemoveAudioMute = signal.IsRemoveAudioMute();
    m_bShareScreenDirectly = signal.IsShareScreenDirectly();
    m_bNeedPwd = signal.IsNeedPwd();
    ui->ckxAllowUnmute->setChecked(m_bRemoveAudioMute);
    ui->ckxShareDesktop->setChecked(m_bShareScreenDirectly);
    ui->ckxNeedPasswod->setChecked(m_bNeedPwd);
    if (!m_bNeedPwd) {
        ui->lePassword->clear();
        ui->lePassword->hide();
        ui->pbModify->hide();
    }
    ui->ckxVoiceStimulation->setChecked(CGlobal::Instance().IsOpenVoiceActivate());
    // Only digits can be typed. A shorter entry counts as unfinished input and not as a wrong one,
    // so passwords of four or five digits can still be entered; on_pbModify_clicked checks the
    // length.
    ui->lePassword->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{6}")), ui->lePassword));
}

void MeetingMoreSettingsBasicSettingDlg::UpdateHostOnlyItems(int role)
{
    // Must be read before the first move below. A participant's caption tab goes to the meeting
    // tab's place at 125, and the remembered 230 is what brings it back when the role rises.
    if (g_captionTabX < 0)
        g_captionTabX = ui->pushButtonV2Subtitle->x();
    const int tabY = ui->pushButtonBasicSetting->y();
    if (role >= 3) {
        ui->pushButtonAdvanceSetting->setEnabled(false);
        ui->pushButtonAdvanceSetting->hide();
        ui->pushButtonV2Subtitle->move(ui->pushButtonAdvanceSetting->x(), tabY);
        // Whoever loses the role while looking at this tab is taken to the general one. setChecked
        // emits no idClicked, so btnSettingGroupClicked does not run, and the page and the marker
        // line have to be set here as well.
        if (ui->stackedWidget->currentIndex() == 1) {
            ui->stackedWidget->setCurrentIndex(0);
            ui->pushButtonAdvanceSetting->setChecked(false);
            ui->pushButtonBasicSetting->setChecked(true);
            ui->line->move(37, 39);
        }
    } else {
        ui->pushButtonAdvanceSetting->setEnabled(true);
        ui->pushButtonAdvanceSetting->show();
        ui->pushButtonV2Subtitle->move(g_captionTabX, tabY);
    }
    refreshQuietMode();
    refreshAllowShareMode();
    refreshMeetTips();
    refreshRemoveAudioMute();
    RefreshMeetingPassword();
    if (CKoSignalHelper::GetInstance().IsCreater() && role <= 1) {
        setShowSaveContent(role, true);
        // on_ckxNeedSaveContent_stateChanged ignores the new state and toggles the stored one.
        // Without the block, merely showing the current value could switch the meeting minutes on
        // or off.
        const QSignalBlocker block(ui->ckxNeedSaveContent);
        ui->ckxNeedSaveContent->setChecked(CGlobal::Instance().IsCurrentEnableMeetingMinutes() != 0);
    } else {
        setShowSaveContent(role, false);
    }
}

void MeetingMoreSettingsBasicSettingDlg::setShowSaveContent(int iRole, bool bShow)
{
    ui->lblSaveContent->setVisible(bShow);
    ui->ckxNeedSaveContent->setVisible(bShow);
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    const bool creator = signal.IsCreater();
    const bool right = signal.GetRightSubtitle() != 0;
    qDebug() << "[APP]setShowSaveContent bCreator:" << creator << ",iRole:" << iRole;

    QWidget* banRow[] = {ui->labelForbidScreenShot, ui->labelForbidScreenShotTip, ui->labelForbidScreenShotInfo,
                         ui->checkBoxForbidScreenShot};
    // base is the y of the check box, and the other parts are placed around it. For 405 the title
    // goes to 396, the icon to 399 and the hint line to 418.
    auto placeBan = [&](int base) {
        MoveY(ui->labelForbidScreenShot, base - 9);
        MoveY(ui->labelForbidScreenShotTip, base - 6);
        MoveY(ui->labelForbidScreenShotInfo, base + 13);
        MoveY(ui->checkBoxForbidScreenShot, base);
    };
    // The input field and the save button sit 32 pixels below the switch: for 453 both go to 485.
    auto placePassword = [&](int y) {
        MoveY(ui->lblPassword, y);
        MoveY(ui->ckxNeedPasswod, y);
        ui->lePassword->move(ui->lblPassword->x(), y + 32);
        ui->pbModify->move(192, y + 32);
    };
    // The save row is shown only to the creator in role 1 who has the subtitle right and whose
    // m_iNetType is not 2. This condition overrides bShow, which was applied above.
    if (iRole == 2 || (iRole == 1 && !creator) || CGlobal::Instance().m_iNetType == 2 || !right) {
        ui->lblSaveContent->hide();
        ui->ckxNeedSaveContent->hide();
        // The watermark row takes the save row's place at 309. For roles 1 and 2 the screenshot
        // row follows at 357 and the password at 405. For other roles the screenshot row is hidden
        // and the password moves up to 357.
        int y = 309;
        MoveY(ui->labelShareWatermark, y);
        MoveY(ui->checkBoxShareWatermark, y);
        y += 48;
        if (iRole == 1 || iRole == 2) {
            for (QWidget* w : banRow)
                w->show();
            placeBan(y);
            y += 48;
        } else {
            for (QWidget* w : banRow)
                w->hide();
        }
        placePassword(y);
    } else if (iRole == 1) {
        // All rows are present here, 48 pixels apart: save 309, watermark 357, screenshot 405,
        // password 453. Roles other than 1 that match neither branch keep the positions they had.
        ui->lblSaveContent->show();
        ui->ckxNeedSaveContent->show();
        MoveY(ui->lblSaveContent, 309);
        MoveY(ui->ckxNeedSaveContent, 309);
        MoveY(ui->labelShareWatermark, 357);
        MoveY(ui->checkBoxShareWatermark, 357);
        for (QWidget* w : banRow)
            w->show();
        placeBan(405);
        placePassword(453);
    }
}

// ---- refreshes --------------------------------------------------------------------

void MeetingMoreSettingsBasicSettingDlg::refreshJoinMeetRange()
{
    // Any scope other than 0 and 1 is shown, and for a managing creator also remembered, as 0,
    // everyone.
    int scope = CKoSignalHelper::GetInstance().GetCurMeetingInfo().meeting_scope;
    if (scope != 0 && scope != 1) {
        qDebug() << "set_meeting_scope=" << scope;
        scope = 0;
    }
    ui->cbxEnterRange->setCurrentIndex(scope);
    if (IsCreatorManager())
        emit QGlobalData::Instance()->sigSaveMeetingRange(scope);
}

void MeetingMoreSettingsBasicSettingDlg::refreshQuietMode()
{
    const int mode = CKoSignalHelper::GetInstance().GetCurMeetingInfo().temp_enter_meeting_mode;
    qDebug() << "cbxQuietModeIndex:" << mode;
    ui->cbxQuietMode->setCurrentIndex(QuietIndexOfMode(mode));
    // Read back after the box has been set, so a later refused change returns to the mode the
    // meeting really has.
    m_iQuietModeIndex = ui->cbxQuietMode->currentIndex();
}

void MeetingMoreSettingsBasicSettingDlg::refreshMeetTips()
{
    const MeetingInfoRecord info = CKoSignalHelper::GetInstance().GetCurMeetingInfo();
    qDebug() << "[APP]iRemindReceiver:" << info.set_remind_receiver << ",iNotMeetingRemind:" << info.not_meeting_remind;
    // The "no notice" flag wins over the receiver, because item 3 has no receiver number of its
    // own: on_cbxIOMeetingTips_currentIndexChanged stores it as the flag together with receiver 2.
    // A receiver outside the list leaves the box as it is.
    if (info.not_meeting_remind != 0)
        ui->cbxIOMeetingTips->setCurrentIndex(3);
    else if (info.set_remind_receiver >= 0 && info.set_remind_receiver < ui->cbxIOMeetingTips->count())
        ui->cbxIOMeetingTips->setCurrentIndex(info.set_remind_receiver);
}

void MeetingMoreSettingsBasicSettingDlg::refreshRemoveAudioMute()
{
    const int value = CKoSignalHelper::GetInstance().GetCurMeetingInfo().allow_cancel_mute;
    qDebug() << "[APP]refreshRemoveAudioMute removeAudioMute:" << value;
    ui->ckxAllowUnmute->setChecked(value == 1);
}

void MeetingMoreSettingsBasicSettingDlg::refreshAllowShareMode()
{
    ui->ckxShareDesktop->setChecked(CKoSignalHelper::GetInstance().GetCurMeetingInfo().all_share_desktop == 1);
}

void MeetingMoreSettingsBasicSettingDlg::RefreshMeetingPassword()
{
    const std::string pwd = CKoSignalHelper::GetInstance().GetMeetingPwd();
    if (pwd.empty()) {
        // Set before the box is unchecked, because setChecked calls on_ckxNeedPasswod_stateChanged
        // directly, and that handler reads the flag to leave out its message.
        m_bPwdOffBySync = true;
        ui->ckxNeedPasswod->setChecked(false);
        ui->lePassword->hide();
        ui->pbModify->hide();
        return;
    }
    ui->ckxNeedPasswod->setChecked(true);
    // Has to follow the line above: on a visible page, checking the box fills the field with a
    // random password, and this puts the meeting's real one in its place.
    ui->lePassword->setText(QString::fromStdString(pwd));
    ui->lePassword->show();
    ui->pbModify->show();
}

void MeetingMoreSettingsBasicSettingDlg::RefreshWatermarkForForbidScreenShot()
{
    if (CGlobal::Instance().GetForbidScreenShot()) {
        ui->checkBoxForbidScreenShot->setChecked(true);
        // Forbidding screenshots requires the watermark. setChecked emits no clicked, so the slot
        // that sends the request is called by hand. Below, the box is locked as long as the ban
        // lasts; lifting the ban unlocks it but leaves the watermark on.
        if (!ui->checkBoxShareWatermark->isChecked()) {
            ui->checkBoxShareWatermark->setChecked(true);
            on_checkBoxShareWatermark_clicked(true);
        }
        ui->checkBoxShareWatermark->setEnabled(false);
    } else {
        ui->checkBoxForbidScreenShot->setChecked(false);
        ui->checkBoxShareWatermark->setEnabled(true);
    }
}

// ---- change handlers ----------------------------------------------------------------

void MeetingMoreSettingsBasicSettingDlg::on_cbxEnterRange_currentIndexChanged(int index)
{
    // Values set in code while the tab is out of sight end here, so filling the box is not
    // mistaken for a host's choice. The other handlers with this check use it the same way.
    if (!ui->cbxEnterRange->isVisible())
        return;
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // Zero means the request was accepted. After a failure the method returns before the signal
    // below, so a refused range does not become the creator's default.
    if (index == 0 && signal.SetMeetingAllJoinRange() != 0) {
        RoomToast(tr("设置允许所有人入会失败"));
        return;
    }
    if (index == 1 && signal.SetMeetingOrganizationJoinRange() != 0) {
        RoomToast(tr("设置允许组织内成员入会失败"));
        return;
    }
    if (IsCreatorManager())
        emit QGlobalData::Instance()->sigSaveMeetingRange(index);
}

void MeetingMoreSettingsBasicSettingDlg::on_cbxQuietMode_currentIndexChanged(int index)
{
    if (!ui->cbxQuietMode->isVisible())
        return;
    if (m_bQuietModeReset) {
        ui->cbxQuietMode->setCurrentText(ui->cbxQuietMode->itemText(m_iQuietModeIndex));
        m_bQuietModeReset = false;
        return;
    }
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (!signal.CanChangeMuteMode()) {
        RoomToast(tr("当前会议暂不允许修改静音模式"));
        m_bQuietModeReset = true;
        const QSignalBlocker block(ui->cbxQuietMode);
        ui->cbxQuietMode->setCurrentIndex(m_iQuietModeIndex);
        return;
    }
    // Taken over only once the change is allowed. Until then the field holds the earlier index,
    // which the refusal above puts back.
    m_iQuietModeIndex = index;
    // Mode 0 belongs to the last item, so the default case can leave it. Index 1, for example, is
    // kept as mode 2, which QuietIndexOfMode turns back into 1.
    int mode = 0;
    switch (index) {
    case 0:
        signal.OpenMuteMeeting();
        mode = kMuteModeOfIndex[0];
        break;
    case 1:
        signal.Open6ParicipantsMuteMeeting();
        mode = kMuteModeOfIndex[1];
        break;
    default:
        signal.CloseMuteMeeting();
        break;
    }
    if (IsCreatorManager()) {
        CGlobal::Instance().SetEnterMeetingMode(mode);
        CGlobal::Instance().SaveLocalMeetingMute();
    }
}

void MeetingMoreSettingsBasicSettingDlg::on_cbxIOMeetingTips_currentIndexChanged(int index)
{
    if (!ui->cbxIOMeetingTips->isVisible())
        return;
    CKoSignalHelper::GetInstance().setTipsMeeting(index);
    if (!IsCreatorManager())
        return;
    CGlobal& g = CGlobal::Instance();
    // One index is stored as two settings. Index 1 gives flag 0 and receiver 1; index 3, no
    // notice, gives flag 1 and receiver 2, so the stored receiver stays within 0 to 2.
    g.SetNotMeetingRemind(0);
    int receiver = index;
    if (index > 2) {
        g.SetNotMeetingRemind(1);
        receiver = 2;
    }
    g.SetRemindReceiver(receiver);
    g.SaveLocalMeetingTips();
}

void MeetingMoreSettingsBasicSettingDlg::on_ckxShareDesktop_stateChanged(int state)
{
    if (!ui->ckxShareDesktop->isVisible())
        return;
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    const bool on = state == Qt::Checked;
    // Only the call that matches the new state is made. If it fails, neither the remembered value
    // nor the creator's default is touched.
    if ((on ? signal.OpenScnShareMeeting() : signal.CloseScnShareMeeting()) != 0) {
        RoomToast(on ? tr("打开允许所有人共享桌面失败") : tr("关闭允许所有人共享桌面失败"));
        return;
    }
    m_bShareScreenDirectly = on;
    if (IsCreatorManager()) {
        CGlobal::Instance().SetOpenAllShareDesktop(on ? 1 : 0);
        CGlobal::Instance().SaveLocalMeetingShareDesktop();
    }
}

void MeetingMoreSettingsBasicSettingDlg::on_ckxAllowUnmute_stateChanged(int state)
{
    if (!ui->ckxAllowUnmute->isVisible())
        return;
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    const bool on = state == Qt::Checked;
    if ((on ? signal.OpenAudioMuteMeeting() : signal.CloseAudioMuteMeeting()) != 0) {
        RoomToast(on ? tr("打开允许参会者自己解除静音失败") : tr("关闭允许参会者自己解除静音失败"));
        return;
    }
    m_bRemoveAudioMute = on;
    if (IsCreatorManager()) {
        CGlobal::Instance().SetOpenAllowCancelMute(on);
        CGlobal::Instance().SaveLocalMeetingAllowCancelMute();
    }
}

void MeetingMoreSettingsBasicSettingDlg::on_ckxAllowOpenCamera_stateChanged(int state)
{
    // This handler checks the role and not visibility, so code that sets the box has to block its
    // signals, as the constructor and showEvent do.
    const int role = LocalRole();
    if (role != 1 && role != 2)
        return;
    qDebug() << "[APP]on_ckxAllowOpenCamera_stateChanged:" << state << ",iRole:" << role;
    if (state == Qt::Checked)
        CKoSignalHelper::GetInstance().OpenAllowOpenCamera(true);
    else if (state == Qt::Unchecked)
        CKoSignalHelper::GetInstance().OpenAllowOpenCamera(false);
}

void MeetingMoreSettingsBasicSettingDlg::on_ckxNeedSaveContent_stateChanged(int)
{
    CGlobal& g = CGlobal::Instance();
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // The stored state decides, not the box: 1 means the minutes are running, so the change closes
    // them. The stored state changes only after a successful request, so a failure leaves it true
    // to the meeting.
    if (g.IsCurrentEnableMeetingMinutes() == 1) {
        if (signal.CloseMeetingMinutes() != 0)
            RoomToast(tr("关闭保存发言到会议纪要失败"));
        else
            g.SetCurrentEnableMeetingMinutes(0);
    } else if (signal.GetUseMeetingMinutes() == 2) {
        g.SetCurrentEnableMeetingMinutes(0);
    } else if (signal.OpenMeetingMinutes() != 0) {
        RoomToast(tr("打开保存发言到会议纪要失败"));
    } else {
        g.SetCurrentEnableMeetingMinutes(1);
    }
}

void MeetingMoreSettingsBasicSettingDlg::on_checkBoxShareWatermark_clicked(bool checked)
{
    qDebug() << "[APP]on_checkBoxShareWatermark_clicked, checked:" << checked;
    CKoSignalHelper::GetInstance().OpenShareWatermark(checked);
}

// Stores the creator's default for any change of the box, also one made in code, while the request
// to the meeting belongs to the clicked slot above. This split lets a reported value be shown
// without being sent again.
void MeetingMoreSettingsBasicSettingDlg::on_checkBoxShareWatermark_stateChanged(int state)
{
    if (IsCreatorManager())
        CGlobal::Instance().SetShareWatermark(state == Qt::Checked, CustomerId());
}

void MeetingMoreSettingsBasicSettingDlg::on_checkBoxForbidScreenShot_clicked(bool checked)
{
    qDebug() << "[APP]on_checkBoxForbidScreenShot_clicked, checked:" << checked;
    if (checked) {
        // Same rule as in RefreshWatermarkForForbidScreenShot. The watermark request goes out
        // first, ahead of the one for the ban at the end.
        if (!ui->checkBoxShareWatermark->isChecked()) {
            ui->checkBoxShareWatermark->setChecked(true);
            on_checkBoxShareWatermark_clicked(true);
        }
        ui->checkBoxShareWatermark->setEnabled(false);
    } else {
        ui->checkBoxShareWatermark->setEnabled(true);
    }
    if (IsCreatorManager())
        CGlobal::Instance().SetForbidScreenShot(checked, CustomerId());
    CKoSignalHelper::GetInstance().OpenForbidScreenShot(checked);
}

bool MeetingMoreSettingsBasicSettingDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->labelForbidScreenShotTip) {
        QLabel* icon = ui->labelForbidScreenShotTip;
        if (event->type() == QEvent::Enter) {
            // Centres the tip above the icon and then shifts it right by 12, the same number given
            // to SetArrowOffset in FillMeetingTab, so the two should change together. With the
            // icon at x 114, 16 wide, a tip 200 wide would start at 114 + 8 - 100 + 12 = 34.
            m_pWatermarkTip->move(icon->x() + icon->width() / 2 - m_pWatermarkTip->width() / 2 + 12,
                                  icon->y() - m_pWatermarkTip->height());
            m_pWatermarkTip->show();
        } else if (event->type() == QEvent::Leave) {
            m_pWatermarkTip->hide();
        }
    }
    // The event is passed on in every case, so the icon still handles its own enter and leave.
    return QDialog::eventFilter(watched, event);
}

// ---- password ---------------------------------------------------------------------

void MeetingMoreSettingsBasicSettingDlg::SetModifyButtonLook(bool enabled)
{
    // The grey look comes before the skin: a disabled button gets it under either skin, and the
    // skin's own look returns only when the button is enabled.
    ui->pbModify->setEnabled(enabled);
    if (!enabled)
        SetCssProperty(ui->pbModify, QStringLiteral("statusGrey"));
    else if (IsNewSkin())
        SetCssProperty(ui->pbModify, QStringLiteral("kochat"));
    else
        ClearCssProperty(ui->pbModify);
}

void MeetingMoreSettingsBasicSettingDlg::on_ckxNeedPasswod_stateChanged(int state)
{
    if (!ui->ckxNeedPasswod->isVisible()) {
        m_bPwdOffBySync = false;
        return;
    }
    if (state == Qt::Checked) {
        m_bNeedPwd = true;
        ui->lePassword->show();
        ui->pbModify->show();
        // Needed besides on_lePassword_textChanged, because setText emits nothing if the new text
        // equals the old one. Usually the field is empty here, so the button is greyed first and
        // enabled by the generated password in the next line.
        SetModifyButtonLook(ui->lePassword->text().size() >= 4);
        // Only a suggestion in the field at this point; it is sent when the user presses the save
        // button.
        ui->lePassword->setText(QGlobalFunc::GetRandomPassword(PasswordMaxLength()));
    } else {
        CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
        // The server is asked first. Only after it has accepted are the field, the remembered
        // password and the saved start password cleared, so a failed request loses nothing.
        if (signal.DeletePasswordMeeting() != 0) {
            RoomToast(tr("关闭会议密码失败"));
            return;
        }
        ui->lePassword->hide();
        ui->pbModify->hide();
        ui->lePassword->clear();
        signal.SetMeetingPwd(std::string());
        CGlobal::Instance().SaveLocalStartPwd(QString());
        m_bNeedPwd = false;
        if (!m_bPwdOffBySync)
            RoomToast(tr("已取消入会密码"));
    }
    m_bPwdOffBySync = false;
}

void MeetingMoreSettingsBasicSettingDlg::on_lePassword_textChanged(QString text)
{
    // The upper bound of 6 also fits the four digit setting, because setMaxLength already stops
    // longer input there.
    SetModifyButtonLook(text.size() >= 4 && text.size() <= 6);
}

void MeetingMoreSettingsBasicSettingDlg::on_pbModify_clicked()
{
    if (!ui->pbModify->isVisible())
        return;
    const QString text = ui->lePassword->text();
    if (text.isEmpty()) {
        RoomToast(tr("如果想取消入会密码，请直接关闭入会密码开关"));
        return;
    }
    // Repeats the length check even though the button is greyed for shorter text. With a limit of
    // 6, lengths 4, 5 and 6 pass; otherwise exactly 4 is required. An empty field was answered
    // above with a hint to use the switch instead.
    if (PasswordMaxLength() == 6) {
        if (text.size() < 4 || text.size() > 6) {
            RoomToast(tr("密码必须是4~6位数字"));
            return;
        }
    } else if (text.size() != 4) {
        RoomToast(tr("密码必须是4位数字"));
        return;
    }
    if (CKoSignalHelper::GetInstance().ModifyPasswordMeeting(text.toUtf8().toStdString()) != 0) {
        RoomToast(tr("修改会议密码失败，请检查网络"));
        // A refused change is no new default either.
        return;
    }
    if (IsCreatorManager())
        CGlobal::Instance().SaveLocalStartPwd(text);
}

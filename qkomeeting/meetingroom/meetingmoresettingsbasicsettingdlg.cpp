// The settings page itself: its form, the tabs, the general and caption
// tabs, showing, hiding and dragging. The meeting tab's rows are in
// meetingmoresettingsbasicsettingdlg_meeting.cpp.
#include "meetingmoresettingsbasicsettingdlg.h"

#include "common/utility.h"
#include "dualscreensource.h"
#include "mainuisubtitle.h"
#include "meetingcontroller.h"
#include "meetingroomcombox.h"
#include "meetingroomdialog.h"
#include "meetingsettingsresources.h"
#include "messagetip.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "qtvideohelper.h"
#include "roomformhelpers.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>

namespace {

// Process-wide, taken on the first run.
int g_dualRowShift = -1;
// Must outlive a single event: DragMove hands this same point to DragWindowByMouse on the mouse
// press and on each move that follows.
QPoint g_dragPoint;

QLabel* Text(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* label = MakeNamedChild<QLabel>(parent, name, geometry);
    label->setText(text);
    return label;
}

QPushButton* TabButton(QWidget* parent, const char* name, const QString& text, int x)
{
    auto* button = MakeNamedChild<QPushButton>(parent, name, QRect(x, 20, 75, 31));
    button->setText(text);
    button->setCheckable(true);
    return button;
}

void MoveY(QWidget* w, int y)
{
    w->move(w->x(), y);
}

// Turns the stored font size into an index of combox_fontSize, whose items are added as large,
// medium and small. 20 gives 1 (medium), 16 gives 2 (small), and every other number gives 0
// (large), so the result is always a valid index.
int FontIndexOf(int pixels)
{
    switch (pixels) {
    case 20:
        return 1;
    case 16:
        return 2;
    default:
        return 0;
    }
}

void RoomToast(const QString& text)
{
    Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true);
}

} // namespace

// The order matters. BuildForm makes the widgets and binds the on_ slots, then FillMeetingTab and
// UpdateHostOnlyItems load the meeting's values while the page is still hidden, so handlers that
// check visibility send nothing. InitV2SubtitleUI loads the caption values before
// InitV2SubtitleUISlot connects their handlers, so stored values are not taken for a user's
// change.
MeetingMoreSettingsBasicSettingDlg::MeetingMoreSettingsBasicSettingDlg(int role, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui)
{
    InitMeetingSettingsResources();
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingmoresettingsbasicsettingdlg.qss"));
    BuildForm();
    // Without a native frame there is no title bar: closing goes through pbClose, and moving the
    // window through DragMove.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowTitle(tr("Kolo会议"));
    setAttribute(Qt::WA_TranslucentBackground);

    ui->line->setFrameShape(QFrame::Panel);
    ui->line->setLineWidth(0);
    ui->line->resize(32, 2);
    ui->line->move(37, 39);

    FillMeetingTab();
    for (MeetingRoomCombox* box : {ui->cbxEnterRange, ui->cbxQuietMode, ui->cbxIOMeetingTips})
        GiveSettingsPopupView(box);

    UpdateHostOnlyItems(role);
    InitV2SubtitleUI();
    InitV2SubtitleUISlot();
    // The page is not visible yet, so the handler returns at its first check whatever state it
    // gets: no request is sent and no password is made. What the call does is clear
    // m_bPwdOffBySync. RefreshMeetingPassword, run inside UpdateHostOnlyItems, sets that flag when
    // the meeting has no password, and a box that is already unchecked emits nothing that would
    // clear it.
    on_ckxNeedPasswod_stateChanged(m_bNeedPwd ? Qt::Checked : Qt::Unchecked);
    const int maxLength = PasswordMaxLength();
    ui->lePassword->setPlaceholderText(maxLength == 6 ? tr("请设置4~6位数字密码") : tr("请设置4位数字密码"));
    // The validator from FillMeetingTab lets up to six digits through, so a four digit limit is
    // kept by this length alone.
    ui->lePassword->setMaxLength(maxLength);
    QPalette palette = ui->lePassword->palette();
    palette.setColor(QPalette::Active, QPalette::PlaceholderText, Qt::darkGray);
    ui->lePassword->setPalette(palette);

    // The ids must equal the page indexes of stackedWidget, because btnSettingGroupClicked passes
    // the id straight to setCurrentIndex. The group gets no parent, so the destructor has to
    // delete it.
    m_pBtnGroup = new QButtonGroup();
    m_pBtnGroup->addButton(ui->pushButtonBasicSetting, 0);
    m_pBtnGroup->addButton(ui->pushButtonAdvanceSetting, 1);
    m_pBtnGroup->addButton(ui->pushButtonV2Subtitle, 2);
    m_pBtnGroup->setExclusive(true);
    connect(m_pBtnGroup, &QButtonGroup::idClicked, this,
            &MeetingMoreSettingsBasicSettingDlg::btnSettingGroupClicked);
    ui->pushButtonBasicSetting->setChecked(true);
    ui->stackedWidget->setCurrentIndex(0);

    const bool pipHidden = CGlobal::Instance().m_bPicInPicHide;
    ui->checkBoxPip->setChecked(pipHidden);
    // Called directly because setChecked(false) on a box that is already unchecked emits no
    // stateChanged, and on_checkBoxPip_stateChanged would then not run. The stored setting means
    // "hide", hence the negation here and in that slot.
    QtVideoHelper::ShowPicInPic(!pipHidden);

    setFixedHeight(600);
    // The room's page is made in every meeting: checking the camera switch
    // here would tell the server "participants may open cameras" and
    // override the meeting's setting, so only a user's change sends it.
    {
        const QSignalBlocker block(ui->ckxAllowOpenCamera);
        ui->ckxAllowOpenCamera->setChecked(true);
    }

    QGlobalFunc::AddShadowFrame(this, ui->frmFrame, 4, false, false);
    for (QPushButton* tab : {ui->pushButtonBasicSetting, ui->pushButtonAdvanceSetting, ui->pushButtonV2Subtitle})
        MoveY(tab, 10);

    QGlobalData* hub = QGlobalData::Instance();
    // Bound to clicked, which setChecked does not emit. A mode change reported through
    // sigSwitchDualMode therefore updates the box without running slotCheckState and switching the
    // mode a second time.
    connect(ui->checkBoxDoubleScreen, &QCheckBox::clicked, this, &MeetingMoreSettingsBasicSettingDlg::slotCheckState);
    connect(hub, &QGlobalData::sigSwitchDualMode, this,
            [this](bool open) { ui->checkBoxDoubleScreen->setChecked(open); });
    // Setting the box in code emits no clicked, so OpenShareWatermark is not sent again in answer
    // to the report. on_checkBoxShareWatermark_stateChanged still runs and stores the value for a
    // creator who manages the meeting.
    connect(hub, &QGlobalData::sigOpenShareWatermark, this,
            [this](bool on) { ui->checkBoxShareWatermark->setChecked(on); });
    connect(hub, &QGlobalData::sigOpenForbidScreenShot, this,
            [this](bool on) { ui->checkBoxForbidScreenShot->setChecked(on); });
    setConfigInfo();
    connect(DualScreenSource::Current(), &DualScreenSource::sgScreenChanged, this,
            &MeetingMoreSettingsBasicSettingDlg::slHideOrShowDualScreenInterface);
    // The dual screen row gets its first arrangement from this single run, since the connection
    // above only reacts to later changes. With the page as context object, the call is dropped if
    // the page is destroyed within the 300 ms.
    QTimer::singleShot(300, this, &MeetingMoreSettingsBasicSettingDlg::slHideOrShowDualScreenInterface);
    connect(hub, &QGlobalData::sigShowMainWidget, this, &QWidget::close);
}

// Frees only what Qt does not own: the button group without a parent and the struct of pointers.
// The widgets themselves are children of the page and are destroyed afterwards by the base class.
MeetingMoreSettingsBasicSettingDlg::~MeetingMoreSettingsBasicSettingDlg()
{
    delete m_pBtnGroup;
    delete ui;
}

// ---- form ---------------------------------------------------------------------

void MeetingMoreSettingsBasicSettingDlg::BuildForm()
{
    setObjectName(QStringLiteral("MeetingMoreSettingsBasicSettingDlg"));
    resize(520, 602);
    ui->frmFrame = MakeNamedChild<QFrame>(this, "frmFrame", QRect(0, 0, 520, 601));
    ui->frmFrame->setFrameShape(QFrame::StyledPanel);
    ui->frmFrame->setFrameShadow(QFrame::Raised);
    QWidget* f = ui->frmFrame;
    ui->pbClose = MakeNamedChild<QPushButton>(f, "pbClose", QRect(480, 16, 20, 20));
    ui->pbClose->setFlat(true);
    ui->pbClose->setFocusPolicy(Qt::NoFocus);
    ui->pbClose->setIcon(QIcon(QStringLiteral(":/Image/close_20x20.svg")));
    ui->pushButtonBasicSetting = TabButton(f, "pushButtonBasicSetting", tr("通用设置"), 20);
    ui->pushButtonAdvanceSetting = TabButton(f, "pushButtonAdvanceSetting", tr("高级设置"), 125);
    ui->pushButtonV2Subtitle = TabButton(f, "pushButtonV2Subtitle", tr("字幕设置"), 230);
    ui->line = MakeNamedChild<QFrame>(f, "line", QRect(40, 45, 41, 20));
    ui->stackedWidget = MakeNamedChild<QStackedWidget>(f, "stackedWidget", QRect(0, 57, 520, 531));
    // This order fixes the page indexes: 0 general, 1 meeting, 2 captions. The widget(n) calls
    // below, the button ids and the currentIndex() == 1 test in UpdateHostOnlyItems all rely on
    // it.
    for (const char* name : {"page", "page_2", "pageV2Subtitle"}) {
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(name));
        ui->stackedWidget->addWidget(page);
    }
    BuildGeneralTab(ui->stackedWidget->widget(0));
    BuildMeetingTab(ui->stackedWidget->widget(1));
    BuildCaptionTab(ui->stackedWidget->widget(2));
    ui->stackedWidget->setCurrentIndex(1);
    // Has to come last, because it binds on_<object name>_<signal> slots only to children that
    // already exist. The names must match letter by letter, as ckxNeedPasswod and its slot do. A
    // widget renamed on one side only loses its handler without a compile error.
    QMetaObject::connectSlotsByName(this);
}

void MeetingMoreSettingsBasicSettingDlg::BuildGeneralTab(QWidget* p)
{
    ui->lblVoiceStimulation = Text(p, "lblVoiceStimulation", tr("语音激励"), QRect(20, 10, 291, 20));
    Text(p, "lblVoiceStimulationInfo", tr("开启语音激励后，发言方的窗口将优先显示"), QRect(20, 30, 311, 21));
    ui->ckxVoiceStimulation = MakeNamedChild<QCheckBox>(p, "ckxVoiceStimulation", QRect(450, 18, 48, 24));
    ui->ckxVoiceStimulation->setAcceptDrops(false);
    ui->lblDoubleScreen = Text(p, "lblDoubleScreen", tr("双屏模式"), QRect(20, 63, 281, 20));
    ui->lblDoubleScreenInfo = Text(p, "lblDoubleScreenInfo", tr("开启后，视频画面和共享画面分别显示在两屏幕中"),
                                   QRect(20, 83, 331, 21));
    ui->checkBoxDoubleScreen = MakeNamedChild<QCheckBox>(p, "checkBoxDoubleScreen", QRect(450, 68, 48, 24));
    // From here down the rows move up when the dual screen row is hidden.
    // slHideOrShowDualScreenInterface repeats their y values (118, 154, 174, 162) as plain
    // numbers, so a change here must be made there too.
    ui->lblPip = Text(p, "lblPip", tr("画中画模式下自动隐藏小窗口"), QRect(20, 118, 301, 20));
    ui->checkBoxPip = MakeNamedChild<QCheckBox>(p, "checkBoxPip", QRect(450, 118, 48, 24));
    ui->lblHDVideo = Text(p, "lblHDVideo", tr("高清视频会议"), QRect(20, 154, 291, 20));
    ui->lblHDVideoInfo =
        Text(p, "lblHDVideoInfo", tr("开启后将支持1080P视频，对设备性能要求较高"), QRect(20, 174, 311, 21));
    ui->checkBoxHDVideo = MakeNamedChild<QCheckBox>(p, "checkBoxHDVideo", QRect(450, 162, 48, 24));
}

void MeetingMoreSettingsBasicSettingDlg::BuildMeetingTab(QWidget* p)
{
    Text(p, "lblEnterRange", tr("允许入会范围"), QRect(20, 13, 201, 16));
    ui->cbxEnterRange = MakeNamedChild<MeetingRoomCombox>(p, "cbxEnterRange", QRect(300, 5, 200, 34));
    Text(p, "lblQuietMode", tr("静音模式"), QRect(20, 62, 191, 20));
    ui->cbxQuietMode = MakeNamedChild<MeetingRoomCombox>(p, "cbxQuietMode", QRect(300, 55, 200, 34));
    Text(p, "lblIOMeetingTips", tr("进出会议提示通知范围"), QRect(20, 112, 191, 21));
    ui->cbxIOMeetingTips = MakeNamedChild<MeetingRoomCombox>(p, "cbxIOMeetingTips", QRect(300, 105, 200, 34));
    Text(p, "lblShareDesktop", tr("允许参会者共享"), QRect(20, 167, 181, 20));
    ui->ckxShareDesktop = MakeNamedChild<QCheckBox>(p, "ckxShareDesktop", QRect(452, 165, 48, 24));
    Text(p, "lblAllowUnmute", tr("允许参会者自我解除静音"), QRect(20, 215, 231, 20));
    ui->ckxAllowUnmute = MakeNamedChild<QCheckBox>(p, "ckxAllowUnmute", QRect(452, 213, 48, 24));
    Text(p, "lblAllowOpenCamera", tr("允许参会者开启摄像头"), QRect(20, 263, 231, 20));
    ui->ckxAllowOpenCamera = MakeNamedChild<QCheckBox>(p, "ckxAllowOpenCamera", QRect(452, 261, 48, 24));
    // From this row down the positions are only a start: setShowSaveContent places the rows again
    // for each role, with its own numbers.
    ui->lblSaveContent = Text(p, "lblSaveContent", tr("保存会议内容到会议纪要"), QRect(20, 311, 221, 20));
    ui->ckxNeedSaveContent = MakeNamedChild<QCheckBox>(p, "ckxNeedSaveContent", QRect(452, 309, 48, 24));
    ui->labelShareWatermark = Text(p, "labelShareWatermark", tr("会议水印"), QRect(20, 359, 221, 20));
    ui->checkBoxShareWatermark = MakeNamedChild<QCheckBox>(p, "checkBoxShareWatermark", QRect(452, 357, 48, 24));
    ui->labelForbidScreenShot = Text(p, "labelForbidScreenShot", tr("会议禁止截屏"), QRect(20, 400, 90, 20));
    ui->labelForbidScreenShotTip = MakeNamedChild<QLabel>(p, "labelForbidScreenShotTip", QRect(114, 401, 16, 16));
    ui->labelForbidScreenShotTip->setStyleSheet(QStringLiteral("image: url(:/Image/mainUiSvg/AppointTips.svg);"));
    ui->labelForbidScreenShotInfo =
        Text(p, "labelForbidScreenShotInfo", tr("开启后请勿使用映递盒投屏功能"), QRect(20, 422, 191, 16));
    ui->checkBoxForbidScreenShot = MakeNamedChild<QCheckBox>(p, "checkBoxForbidScreenShot", QRect(452, 405, 48, 24));
    ui->lblPassword = Text(p, "lblPassword", tr("入会密码"), QRect(20, 467, 71, 20));
    ui->ckxNeedPasswod = MakeNamedChild<QCheckBox>(p, "ckxNeedPasswod", QRect(452, 468, 48, 24));
    ui->lePassword = MakeNamedChild<QLineEdit>(p, "lePassword", QRect(20, 490, 171, 34));
    ui->pbModify = MakeNamedChild<QPushButton>(p, "pbModify", QRect(197, 490, 48, 34));
    ui->pbModify->setText(tr("保存"));
}

// The order of the items carries meaning: the handlers for language, position and screen store the
// bare index, and InitV2SubtitleUI selects by it again. Other code depends on it too, as position
// 1 is the side display in OnSubtitleItemBtn and screen 0 is the main screen in
// OnShowScreenChanged. An item inserted in the middle would change what already stored numbers
// mean.
void MeetingMoreSettingsBasicSettingDlg::BuildCaptionTab(QWidget* p)
{
    Text(p, "label_srcLanguage", tr("声源语言"), QRect(20, 13, 201, 16));
    ui->combox_srcLanguage = MakeNamedChild<MeetingRoomCombox>(p, "combox_srcLanguage", QRect(300, 5, 200, 34));
    ui->combox_srcLanguage->AddItem(QStringLiteral("简体中文"));
    ui->combox_srcLanguage->AddItem(QStringLiteral("English"));
    Text(p, "label_showDulLang", tr("字幕同时显示双语"), QRect(20, 62, 181, 20));
    ui->checkbox_showDulLang = MakeNamedChild<QCheckBox>(p, "checkbox_showDulLang", QRect(450, 55, 48, 24));
    Text(p, "label_showPos", tr("显示位置"), QRect(20, 112, 201, 16));
    ui->combox_showPos = MakeNamedChild<MeetingRoomCombox>(p, "combox_showPos", QRect(300, 105, 200, 34));
    ui->combox_showPos->AddItem(tr("悬浮"));
    ui->combox_showPos->AddItem(tr("侧边显示"));
    Text(p, "label_showScreen", tr("显示屏幕"), QRect(20, 167, 201, 16));
    ui->combox_showScreen = MakeNamedChild<MeetingRoomCombox>(p, "combox_showScreen", QRect(300, 155, 200, 34));
    ui->combox_showScreen->AddItem(tr("主屏"));
    ui->combox_showScreen->AddItem(tr("扩展屏"));
    ui->combox_showScreen->AddItem(tr("同时显示"));
    Text(p, "label_fontSize", tr("字号大小"), QRect(20, 215, 201, 16));
    ui->combox_fontSize = MakeNamedChild<MeetingRoomCombox>(p, "combox_fontSize", QRect(300, 205, 200, 34));
    ui->combox_fontSize->AddItem(tr("大"));
    ui->combox_fontSize->AddItem(tr("中"));
    ui->combox_fontSize->AddItem(tr("小"));
    ui->widgetFontExample = MakeNamedChild<MainUiSubtitleFontExample>(p, "widgetFontExample", QRect(20, 260, 480, 84));
}

// ---- tabs -----------------------------------------------------------------------

void MeetingMoreSettingsBasicSettingDlg::btnSettingGroupClicked(int id)
{
    if (id == 0)
        ui->lePassword->clearFocus();
    ui->stackedWidget->setCurrentIndex(id);
    // The marker stands 17 pixels right of its tab's left edge: 20 + 17 = 37, 125 + 17 = 142, 230
    // + 17 = 247. When UpdateHostOnlyItems has hidden the meeting tab, the caption tab sits at 125
    // instead, so its marker goes to 142. isVisibleTo judges the button relative to this page, so
    // the answer also holds while the page itself is hidden.
    int x = 37;
    if (id == 1)
        x = 142;
    else if (id == 2)
        x = ui->pushButtonAdvanceSetting->isVisibleTo(this) ? 247 : 142;
    ui->line->move(x, 39);
}

// ---- general tab ----------------------------------------------------------------

void MeetingMoreSettingsBasicSettingDlg::setConfigInfo()
{
    // Without a speaker device the voice box is shown as off, but the stored setting stays,
    // because setChecked emits no clicked and the saving slot does not run. The dual screen and HD
    // boxes are bound to stateChanged instead: if the value set here differs from the box, their
    // slots run and store it again, and the HD slot also applies the local resolution.
    CGlobal& g = CGlobal::Instance();
    if (!CKoRTCHelper::GetInstance().m_vecSpeakerDevices.empty()) {
        ui->ckxVoiceStimulation->setChecked(g.IsOpenVoiceActivate());
    } else {
        ui->ckxVoiceStimulation->setChecked(false);
        qDebug() << "There is no speaker device,auto close voice activation!";
    }
    ui->checkBoxDoubleScreen->setChecked(DualScreenSource::Current()->IsDualScreenMode());
    ui->checkBoxHDVideo->setChecked(g.m_bEnable1080);
    if (g.IsKoChatMeeting())
        ui->checkBoxDoubleScreen->setEnabled(false);
}

// The choice is stored only while a speaker device is known. Otherwise the box is put back to off,
// which emits no clicked and so does not enter this slot again.
void MeetingMoreSettingsBasicSettingDlg::on_ckxVoiceStimulation_clicked(bool checked)
{
    qDebug() << "[APP] checked:" << checked;
    CGlobal& g = CGlobal::Instance();
    if (!CKoRTCHelper::GetInstance().m_vecSpeakerDevices.empty()) {
        g.SetOpenVoiceActivate(checked);
        g.SaveLocalGeneralVoiceActivate();
        return;
    }
    Toast::showTipNew(this, tr("打开失败，请接入扬声器后重试"), Toast::POS_CENTER, 0, 0,
                      QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
    ui->ckxVoiceStimulation->setChecked(false);
}

// By the time this runs, the click has already toggled the box and
// on_checkBoxDoubleScreen_stateChanged has saved the new mode. With one screen, a click to on
// first saves true, then the setChecked(false) below makes that slot save false, so the refused
// mode does not stay stored.
void MeetingMoreSettingsBasicSettingDlg::slotCheckState(bool bChecked)
{
    qDebug() << "[APP]MeetingMoreSettingsBasicSettingDlg::slotCheckState bChecked:" << bChecked;
    DualScreenSource* screens = DualScreenSource::Current();
    if (bChecked && !screens->IsHasDulScreen()) {
        RoomToast(tr("未检测到扩展屏设备"));
        ui->checkBoxDoubleScreen->setChecked(false);
        return;
    }
    ui->checkBoxDoubleScreen->setChecked(bChecked);
    screens->SetUserDualMode(bChecked);
    emit QGlobalData::Instance()->sigWBDulScreenChange();
    showNormal();
    raise();
}

// Runs for each change of the box, by the user or by code, so the saved mode also follows
// sigSwitchDualMode and the value loaded by setConfigInfo.
void MeetingMoreSettingsBasicSettingDlg::on_checkBoxDoubleScreen_stateChanged(int state)
{
    CGlobal& g = CGlobal::Instance();
    g.SetDoubleScreenMode(state == Qt::Checked);
    g.SaveLocalDoubleScreenMode();
}

void MeetingMoreSettingsBasicSettingDlg::on_checkBoxPip_stateChanged(int state)
{
    CGlobal::Instance().SetPicInPicHide(state == Qt::Checked);
    QtVideoHelper::ShowPicInPic(state != Qt::Checked);
}

// The flag is set first, so that SetLocalRes and the preview run with the new value. The preview
// is started again only if the local user has a video control and its camera is open; otherwise
// changing this option would turn on a preview nobody asked for.
void MeetingMoreSettingsBasicSettingDlg::on_checkBoxHDVideo_stateChanged(int state)
{
    CGlobal::Instance().SetEnable1080(state == Qt::Checked);
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.SetLocalRes();
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (me && me->IsOpenCamera())
        rtc.StartLocalPreviewEx(CRTCRenderCallback::GetInstance(), me->GetIdentity() != 0, true);
}

void MeetingMoreSettingsBasicSettingDlg::slHideOrShowDualScreenInterface()
{
    // Measured once from the untouched form: 118 - 63 = 55. A later measurement would be wrong,
    // because the lines below move lblPip. The value can serve later pages too, since each is
    // built from the same form.
    if (g_dualRowShift < 0)
        g_dualRowShift = ui->lblPip->y() - ui->lblDoubleScreen->y();
    const bool dual = DualScreenSource::Current()->IsHasDulScreen();
    for (QWidget* w : {static_cast<QWidget*>(ui->lblDoubleScreen), static_cast<QWidget*>(ui->lblDoubleScreenInfo),
                       static_cast<QWidget*>(ui->checkBoxDoubleScreen)})
        w->setVisible(dual);
    // With a second screen nothing is shifted. Without one everything below moves up by 55: the
    // picture-in-picture row from 118 to 63, where the hidden row was, and the HD row from 154 to
    // 99. The targets are computed from fixed numbers, not from current positions, so repeated
    // calls do not add up.
    const int d = dual ? 0 : g_dualRowShift;
    MoveY(ui->lblPip, (dual ? 120 : 118) - d);
    MoveY(ui->checkBoxPip, 118 - d);
    MoveY(ui->lblHDVideo, 154 - d);
    MoveY(ui->lblHDVideoInfo, 174 - d);
    MoveY(ui->checkBoxHDVideo, 162 - d);
}

// ---- caption tab ----------------------------------------------------------------

void MeetingMoreSettingsBasicSettingDlg::InitV2SubtitleUI()
{
    // Runs in the constructor and again on each showing. By the second run the change handlers are
    // connected, but Qt emits a change only when the value really differs, so reloading the same
    // settings does not mark the page as changed.
    for (MeetingRoomCombox* box : {ui->combox_srcLanguage, ui->combox_showPos, ui->combox_showScreen, ui->combox_fontSize})
        GiveSettingsPopupView(box);
    ui->combox_srcLanguage->setCurrentIndex(CGlobalSubtitleData::iSrcLanguageType);
    ui->combox_showPos->setCurrentIndex(CGlobalSubtitleData::iPosition);
    ui->combox_showScreen->setCurrentIndex(CGlobalSubtitleData::iShowScreenType);
    ui->widgetFontExample->SetMeetingStyle(true);
    ui->combox_fontSize->setCurrentIndex(FontIndexOf(CGlobalSubtitleData::iFontSizeType));
    ui->checkbox_showDulLang->setChecked(CGlobalSubtitleData::bOpenDulLanguage);
}

// To be called once only: a second call would double each connection, and every change would then
// run its handler twice.
void MeetingMoreSettingsBasicSettingDlg::InitV2SubtitleUISlot()
{
    auto changed = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(ui->combox_fontSize, changed, this, &MeetingMoreSettingsBasicSettingDlg::OnFontSizeChanged);
    connect(ui->combox_showPos, changed, this, &MeetingMoreSettingsBasicSettingDlg::OnShowPosChanged);
    connect(ui->combox_srcLanguage, changed, this, &MeetingMoreSettingsBasicSettingDlg::OnSrcLanguageChanged);
    connect(ui->combox_showScreen, changed, this, &MeetingMoreSettingsBasicSettingDlg::OnShowScreenChanged);
    connect(ui->checkbox_showDulLang, &QCheckBox::stateChanged, this,
            &MeetingMoreSettingsBasicSettingDlg::OnDulLangChanged);
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigClickSubtitleItemBtn, this, &MeetingMoreSettingsBasicSettingDlg::OnSubtitleItemBtn);
    connect(hub, &QGlobalData::sigOpenV2Subtitle, this, &MeetingMoreSettingsBasicSettingDlg::OnOpenV2Subtitle);
}

void MeetingMoreSettingsBasicSettingDlg::OnFontSizeChanged(int index)
{
    ui->widgetFontExample->SetFontSizeType(index);
    m_bSubtitleChanged = true;
}

// The position cannot be changed while the room window is full screen or maximized. iPosition
// still holds the old value at that point, so the box is set back from it, with signals blocked
// because setCurrentIndex would otherwise call this handler again. If there is no
// MeetingRoomDialog, the cast gives null and the change is accepted.
void MeetingMoreSettingsBasicSettingDlg::OnShowPosChanged(int index)
{
    auto* room = qobject_cast<MeetingRoomDialog*>(MeetingController::GetInstance()->GetMeetingRoomWidget());
    if (room && (room->IsFullScreenState() || room->IsMaximizedState())) {
        const QSignalBlocker block(ui->combox_showPos);
        ui->combox_showPos->setCurrentIndex(CGlobalSubtitleData::iPosition);
        return;
    }
    CGlobalSubtitleData::iPosition = index;
    if (CGlobalSubtitleData::bOpenV2Subtitle)
        emit QGlobalData::Instance()->sigSubtitlePositionChange();
    m_bSubtitleChanged = true;
}

void MeetingMoreSettingsBasicSettingDlg::OnSrcLanguageChanged(int index)
{
    qDebug() << "combox_srcLanguage currentIndexChanged" << index;
    // Stored before the reconnect and the language check, so both run with the new language
    // already in place.
    CGlobalSubtitleData::iSrcLanguageType = index;
    QGlobalFunc::ReconnectAudioNmai();
    m_bSubtitleChanged = true;
    QGlobalFunc::CheckLanguageSettings();
}

void MeetingMoreSettingsBasicSettingDlg::OnShowScreenChanged(int index)
{
    // The main screen (0) is always allowed, while the extended screen (1) and both screens (2)
    // need a second screen. A refused choice leaves iShowScreenType as it was and does not mark
    // the settings for saving.
    if (index != 0 && !DualScreenSource::Current()->IsHasDulScreen()) {
        RoomToast(tr("未检测到扩展屏设备"));
        return;
    }
    CGlobalSubtitleData::iShowScreenType = index;
    if (CGlobalSubtitleData::bOpenV2Subtitle)
        emit QGlobalData::Instance()->sigShowSwitchScreenChange();
    m_bSubtitleChanged = true;
}

void MeetingMoreSettingsBasicSettingDlg::OnDulLangChanged(int state)
{
    qDebug() << "checkbox_showDulLang stateChanged" << state;
    // Written before sigUpdateV2Subtitle goes out, so that whoever reacts to the signal finds the
    // new value.
    CGlobalSubtitleData::bOpenDulLanguage = state == Qt::Checked;
    m_bSubtitleChanged = true;
    if (CGlobalSubtitleData::bOpenV2Subtitle)
        emit QGlobalData::Instance()->sigUpdateV2Subtitle();
    QGlobalFunc::CheckLanguageSettings();
}

void MeetingMoreSettingsBasicSettingDlg::OnSubtitleItemBtn(int iBtnType)
{
    qDebug() << "sigClickSubtitleItemBtn, iBtnType:" << iBtnType;
    if (iBtnType == 1) {
        showNormal();
        raise();
        ui->pushButtonV2Subtitle->setChecked(true);
        // setChecked only presses the button and emits no idClicked. Emitting it by hand runs
        // btnSettingGroupClicked, which switches the page and moves the marker line.
        emit m_pBtnGroup->idClicked(2);
    } else if (iBtnType == 2) {
        CGlobalSubtitleData::iPosition = 1;
        // The new position is already stored. Unblocked, the box would run OnShowPosChanged, which
        // emits sigSubtitlePositionChange and may refuse the change for a full screen room.
        const QSignalBlocker block(ui->combox_showPos);
        ui->combox_showPos->setCurrentIndex(1);
    }
}

void MeetingMoreSettingsBasicSettingDlg::OnOpenV2Subtitle(bool bOpen, bool)
{
    if (!bOpen)
        return;
    // Only brings the box in line with the stored position. With signals blocked, this is not
    // treated as a change made by the user.
    const QSignalBlocker block(ui->combox_showPos);
    ui->combox_showPos->setCurrentIndex(CGlobalSubtitleData::iPosition);
}

// ---- showing, hiding, dragging --------------------------------------------------

void MeetingMoreSettingsBasicSettingDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    refreshQuietMode();
    // on_ckxAllowOpenCamera_stateChanged does not check visibility, so loading the meeting's value
    // unblocked would send it back to the server as a request whenever the local role is 1 or 2.
    ui->ckxAllowOpenCamera->blockSignals(true);
    ui->ckxAllowUnmute->blockSignals(true);
    ui->ckxAllowOpenCamera->setChecked(CKoSignalHelper::GetInstance().GetCurMeetingInfo().allow_open_camera != 0);
    // Has to come before the next call, which looks at this box: if screenshots are forbidden and
    // the watermark is off, it switches the watermark on. In the other order this line could undo
    // that.
    ui->checkBoxShareWatermark->setChecked(CGlobal::Instance().GetShareWatermark());
    RefreshWatermarkForForbidScreenShot();
    QGlobalFunc::MoveToAppCenter(this);
    ui->ckxAllowOpenCamera->blockSignals(false);
    ui->ckxAllowUnmute->blockSignals(false);
    ui->pushButtonV2Subtitle->setVisible(CKoSignalHelper::GetInstance().IsMeetingTranslationRight());
    // The caption settings are static data that can change while the page is hidden, so the
    // controls are loaded afresh each time.
    InitV2SubtitleUI();
}

void MeetingMoreSettingsBasicSettingDlg::hideEvent(QHideEvent* event)
{
    emit QGlobalData::Instance()->sigWBDialogShow(this, false);
    // The caption handlers only set the flag, so any number of changes made during one showing
    // ends in a single write here. Clearing it keeps the next hide from saving again without a
    // change.
    if (m_bSubtitleChanged) {
        m_bSubtitleChanged = false;
        CGlobalSubtitleData::SaveSubtitleConfig();
    }
    QDialog::hideEvent(event);
}

void MeetingMoreSettingsBasicSettingDlg::DragMove(QWidget* page, QEvent* event)
{
    if (page != this)
        return;
    // These two types arrive as QMouseEvent, which is what makes the static_cast valid. Other
    // events must not reach it.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)
        DragWindowByMouse(this, static_cast<QMouseEvent*>(event), g_dragPoint);
}

void MeetingMoreSettingsBasicSettingDlg::on_pbClose_clicked()
{
    close();
}

/*
 * Shows the local camera in a frameless dialog and lets the user pick the camera, mirror the
 * picture and prefer clarity. While the window is shown, the user's own video control draws into
 * its preview; showing attaches the preview, and hiding or destruction detaches it. The camera
 * list is refilled on show, on the hub's refresh signal and on a device change message, with the
 * combo's signals blocked so that a refill is not taken for a choice. A real choice restarts the
 * camera, asks the room to restart its preview and stores the camera's id.
 */
#include "videosettingpopwindow.h"

#include "ckosignallistener.h"
#include "mainui_setting_videodlg.h"
#include "meetingroomcombox.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "roomcontrolsresources.h"
#include "roomformhelpers.h"
#include "common/utility.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>

#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>

namespace {
// One remembered drag point for every window of this kind.
QPoint g_dragPoint;

} // namespace

VideoSettingPopWindow::VideoSettingPopWindow(QWidget* parent)
    : QDialog(parent)
    , m_pParent(parent)
{
    InitRoomControlsResources();
    setObjectName(QStringLiteral("VideoSettingPopWindow"));
    resize(520, 481);
    setWindowTitle(QStringLiteral("Dialog"));
    frmFrame = MakeNamedChild<QFrame>(this, "frmFrame", QRect(0, 0, 520, 481));
    frmFrame->setFrameShape(QFrame::StyledPanel);
    frmFrame->setFrameShadow(QFrame::Raised);
    pbClose = MakeNamedChild<QPushButton>(frmFrame, "pbClose", QRect(480, 20, 20, 20));
    pbClose->setIcon(QIcon(QStringLiteral(":/Image/close_20x20.svg")));
    pbClose->setIconSize(QSize(20, 20));
    pbClose->setFlat(true);
    lblTitle = MakeNamedChild<QLabel>(frmFrame, "lblTitle", QRect(20, 30, 441, 22));
    lblTitle->setText(QStringLiteral("视频设置"));
    lblInputVideo = MakeNamedChild<QLabel>(frmFrame, "lblInputVideo", QRect(30, 355, 111, 20));
    lblInputVideo->setText(QStringLiteral("视频输入"));
    lblVideoImage = MakeNamedChild<mainui_setting_videodlg>(frmFrame, "lblVideoImage", QRect(30, 62, 460, 270));
    lblVideoMirroring = MakeNamedChild<QLabel>(frmFrame, "lblVideoMirroring", QRect(30, 400, 101, 20));
    lblVideoMirroring->setText(QStringLiteral("视频镜像"));
    ckxVideoMirroring = MakeNamedChild<QCheckBox>(frmFrame, "ckxVideoMirroring", QRect(370, 400, 48, 24));
    cbxInputCamera = MakeNamedChild<MeetingRoomCombox>(frmFrame, "cbxInputCamera", QRect(140, 350, 281, 34));
    cbxInputCamera->setMinimumSize(100, 34);
    cbxInputCamera->setMaximumSize(16777215, 34);
    checkBoxVideoClarity = MakeNamedChild<QCheckBox>(frmFrame, "checkBoxVideoClarity", QRect(370, 440, 48, 24));
    labelVideoClarity = MakeNamedChild<QLabel>(frmFrame, "labelVideoClarity", QRect(30, 440, 101, 20));
    labelVideoClarity->setText(QStringLiteral("视频清晰度优先"));
    // Connects slots named on_<object>_<signal> to children by object name, so the children must
    // already exist and keep their names. Renaming pbClose, cbxInputCamera or ckxVideoMirroring
    // would silently cut its slot off.
    QMetaObject::connectSlotsByName(this);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/videosettingpopwindow.qss"));

    auto* view = new QListView(cbxInputCamera);
    cbxInputCamera->setView(view);
    // Must follow setView, which moves the list into the combo's popup. Before that, window()
    // would be this dialog, and the popup flags would land on it.
    view->window()->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    view->window()->setAttribute(Qt::WA_TranslucentBackground);
    cbxInputCamera->setAttribute(Qt::WA_NoMousePropagation);
    cbxInputCamera->SetPopupParent(this);
    cbxInputCamera->SetPlaceholderText(QStringLiteral("未检测到设备"));
    ckxVideoMirroring->setChecked(CGlobal::Instance().GetCameraMirror());

    // The payload is unpacked here into the plain arguments the handler takes; with this as
    // context, the connection ends with the window.
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            [this](KoMsgPayload p) { on_middleLayerPostMsg(p.msg(), p.wParam(), p.lParam()); });
    // Connected by hand because the slot's name does not follow the pattern connectSlotsByName
    // looks for.
    connect(checkBoxVideoClarity, &QCheckBox::clicked, this, &VideoSettingPopWindow::OnClarityClicked);
    connect(QGlobalData::Instance(), &QGlobalData::sigShowMainWidget, this, &QWidget::close);
    connect(QGlobalData::Instance(), &QGlobalData::sigHadRefreshCameraDevices, this,
            &VideoSettingPopWindow::RefreshCameraCombo);

    // No Windows 7 look on Linux: the shadow frame always.
    QGlobalFunc::AddShadowFrame(this, frmFrame, 4, false, false);
    lblTitle->resize(200, lblTitle->height());
    // Centres the 200 wide title and shifts it 20 to the left: in a 520 wide window it starts at
    // 140.
    lblTitle->move((width() - 200) / 2 - 20, 16);
    lblTitle->setAlignment(Qt::AlignCenter);
    checkBoxVideoClarity->setChecked(CGlobal::Instance().GetClarityFirst());
}

// setChecked does not emit clicked, so loading the stored values here does not write them back or
// reach the engine.
void VideoSettingPopWindow::UpdateCheckBoxes()
{
    checkBoxVideoClarity->setChecked(CGlobal::Instance().GetClarityFirst());
    ckxVideoMirroring->setChecked(CGlobal::Instance().GetCameraMirror());
}

void VideoSettingPopWindow::RefreshCameraCombo()
{
    // Clearing and filling move the current index. Unblocked, that would run
    // on_cbxInputCamera_currentIndexChanged, which restarts the camera and overwrites the stored
    // id.
    const bool blocked = cbxInputCamera->blockSignals(true);
    cbxInputCamera->ClearItems();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.RefreshCameraListInfo();
    const QString stored = CGlobal::Instance().m_qstrSelectCameraID;
    // Rows are added in the order of the helper's list, and the index handler relies on this to
    // use a row number as a camera index.
    for (const RTCDeviceRecord& camera : rtc.GetCameraList()) {
        const QString name = QString::fromStdString(camera.strName);
        cbxInputCamera->AddItem(name);
        // Matched by id, not by name. If the stored camera is not plugged in, no row is picked
        // here and the stored id stays as it was.
        if (QString::fromStdString(camera.strId) == stored)
            cbxInputCamera->setCurrentText(name);
    }
    // Puts back the earlier state instead of plain false, in case the caller had already blocked
    // the signals.
    cbxInputCamera->blockSignals(blocked);
}

// Lines everything up between a left margin of 20 and the close button's right edge r. With r at
// 500 the preview is 480 wide and 480 / 16 * 9 = 270 high. The division comes first, so a width of
// 490 also gives 270.
void VideoSettingPopWindow::LayOut()
{
    const int r = pbClose->x() + pbClose->width();
    lblVideoImage->setGeometry(20, lblVideoImage->y(), r - 20, (r - 20) / 16 * 9);
    for (QWidget* label : {static_cast<QWidget*>(lblInputVideo), static_cast<QWidget*>(lblVideoMirroring),
                           static_cast<QWidget*>(labelVideoClarity)})
        label->move(20, label->y());
    cbxInputCamera->move(r - cbxInputCamera->width(), cbxInputCamera->y());
    ckxVideoMirroring->move(r - ckxVideoMirroring->width(), ckxVideoMirroring->y());
    const int previewRight = lblVideoImage->x() + lblVideoImage->width();
    checkBoxVideoClarity->move(previewRight - checkBoxVideoClarity->width(), checkBoxVideoClarity->y());
}

// Static, so the first-show step runs once for all windows of this kind, not once for each window.
bool VideoSettingPopWindow::s_firstShow = true;

VideoSettingPopWindow::~VideoSettingPopWindow()
{
    // Deleted while shown (with its room), the window gets no hide event:
    // the local camera must not keep drawing into the preview that goes.
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // Detaches only if the callback is still this preview; another view may have taken the camera
    // picture over since.
    if (me && me->VideoCallback() == lblVideoImage)
        me->SetVideoCallback(nullptr);
}

void VideoSettingPopWindow::showEvent(QShowEvent* event)
{
    qDebug() << "[APP]VideoSettingPopWindow::showEvent";
    QDialog::showEvent(event);
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (me)
        me->SetVideoCallback(lblVideoImage);
    // Filled before the first-show step and again after it, so the list also reflects what
    // starting the preview may have changed.
    RefreshCameraCombo();
    if (s_firstShow) {
        s_firstShow = false;
        // Starts the local preview and stops it at once. This is skipped while the camera is open,
        // since the stop would end a picture in use.
        if (me && !me->IsOpenCamera()) {
            CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
            rtc.StartLocalPreviewEx(CRTCRenderCallback::GetInstance(), false, true);
            rtc.StopLocalPreviewEx(false);
        }
    }
    LayOut();
    RefreshCameraCombo();
    QGlobalFunc::MoveToAppCenter(this);
}

void VideoSettingPopWindow::hideEvent(QHideEvent* event)
{
    // Hiding also covers closing, so the camera stops drawing into a preview nobody sees; the next
    // showEvent attaches it again.
    if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
        me->SetVideoCallback(nullptr);
    emit QGlobalData::Instance()->sigWBDialogShow(this, false);
    QDialog::hideEvent(event);
}

void VideoSettingPopWindow::on_cbxInputCamera_currentIndexChanged(int index)
{
    qDebug() << "Current selection: " << cbxInputCamera->currentText();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const std::vector<RTCDeviceRecord> cameras = rtc.GetCameraList();
    // A combo reports -1 when nothing is selected, and the camera list may have shrunk since the
    // rows were filled, so the index is checked against the current list.
    if (index < 0 || cameras.empty() || index >= int(cameras.size()))
        return;
    rtc.ReStartCameraIfNeeded(index);
    // The room restarts its local preview on the new camera.
    if (m_pParent && !QMetaObject::invokeMethod(m_pParent, "RestartLocalPreview"))
        qDebug() << "[APP]VideoSettingPopWindow: the room has no local preview to restart yet";
    // The id is stored, not the row, because row numbers shift when cameras are plugged in or
    // removed. It is saved even when the room had no preview to restart.
    CGlobal::Instance().m_qstrSelectCameraID = QString::fromStdString(cameras[size_t(index)].strId);
    CGlobal::Instance().SaveLocalVideoSelectCamera();
}

void VideoSettingPopWindow::on_pbClose_clicked()
{
    close();
}

void VideoSettingPopWindow::on_middleLayerPostMsg(int msg, uintptr_t wParam, uintptr_t)
{
    // wParam is a pointer to a device record only for this message, so the test must come before
    // the cast.
    if (msg != WM_DEVICE_CHANGE)
        return;
    const auto* change = reinterpret_cast<const RTCDeviceChangeRecord*>(wParam);
    // Changes of other device types leave the camera list alone.
    if (change && change->iDeviceType == 2)
        RefreshCameraCombo();
}

void VideoSettingPopWindow::on_ckxVideoMirroring_clicked(bool checked)
{
    qDebug() << "[APP]on_ckxVideoMirroring_clicked bMirror:" << checked;
    CGlobal::Instance().SetCameraMirror(checked);
    // The engine may not exist yet; the choice is still kept in the globals and saved below.
    if (IKoCloudRTCEngine* engine = CKoRTCHelper::GetInstance().rtc_engine())
        engine->SetLocalVideoMirror(checked);
    CGlobal::Instance().SaveLocalVideoCameraMirror();
}

void VideoSettingPopWindow::OnClarityClicked(bool checked)
{
    CGlobal::Instance().SetClarityFirst(checked);
    // The choice takes effect at once, passed to the helper as 1 for checked and 0 for unchecked.
    CKoRTCHelper::GetInstance().SetVideoOption(TagKoCloudVideoOption(3), nullptr, checked ? 1 : 0);
}

void VideoSettingPopWindow::onClickMacBtn(int iBtnType, QPushButton*)
{
    // Only button type 0 closes the window; other types are ignored.
    if (iBtnType == 0)
        close();
}

void VideoSettingPopWindow::DragMove(QMouseEvent* event)
{
    // The drag point is shared by all windows of this kind, which works because the mouse drags
    // one window at a time.
    DragWindowByMouse(this, event, g_dragPoint);
}

// Holds a camera preview: its window is made able to show OpenGL.
void VideoSettingPopWindow::setVisible(bool visible)
{
    // Has to happen before QDialog::setVisible, which would otherwise create the native window
    // first. Hiding needs no such preparation.
    if (visible)
        mainui_setting_videodlg::CreateHostWindow(this);
    QDialog::setVisible(visible);
}

/*
 * Keeps a chosen video device and its live preview in step while the dialog is open. Showing the
 * dialog, picking another combo entry and a camera being plugged in or out lead to the same two
 * steps: a device is selected, then StartPreview runs for it. The selection is an index into
 * m_vecDevices, and SelectDevice hands the id to DeviceShareManager and CGlobal at once; the OK
 * button adds the saving to local settings. Frames come back through OnPreviewFrame on the
 * engine's thread and are dropped unless m_bShown is set. Hiding or closing stops the preview.
 */
#include "dlgselectvcdsource.h"

#include "ckosignallistener.h"
#include "devicesharemanager.h"
#include "mainui_setting_videodlg.h"
#include "meetingroomcombox.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "common/utility.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>

namespace {

constexpr int kToastMs = 3000;
const char kBusyText[] = "设备异常或已被占用，请重新选择设备";

} // namespace

DlgSelectVCDSource::DlgSelectVCDSource(QWidget* parent) : QDialog(parent)
{
    // Has to come first: the rest of the constructor configures and connects widgets that
    // BuildForm creates.
    BuildForm();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/dlgselectvcdsource.qss"));

    auto* view = new QListView(cbxInputCamera);
    cbxInputCamera->setView(view);
    // After setView the view sits in the combo's popup container, so window() is that popup.
    // Before setView it would be this dialog, and the popup flags would land on the wrong window.
    view->window()->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    view->window()->setAttribute(Qt::WA_TranslucentBackground);
    cbxInputCamera->setAttribute(Qt::WA_NoMousePropagation);
    cbxInputCamera->SetPopupParent(this);
    cbxInputCamera->SetPlaceholderText(QStringLiteral("未检测到设备"));

    // Connected for the dialog's whole life, so device changes are handled while it is hidden too;
    // the handler itself decides whether a refresh is due.
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &DlgSelectVCDSource::on_middleLayerPostMsg);
    connect(cbxInputCamera, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DlgSelectVCDSource::on_cbxInputCamera_currentIndexChanged);
    connect(pbClose, &QPushButton::clicked, this, &DlgSelectVCDSource::on_pbClose_clicked);
    connect(pushButtonVCDCancel, &QPushButton::clicked, this, &DlgSelectVCDSource::on_pushButtonVCDCancel_clicked);
    connect(pushButtonVCDOk, &QPushButton::clicked, this, &DlgSelectVCDSource::on_pushButtonVCDOk_clicked);

    if (CGlobal::Instance().IsWin7())
        frmFrame->setStyleSheet(QStringLiteral("#frmFrame{background-color: #383C44;border-radius:0px;}"));
    else
        QGlobalFunc::AddShadowFrame(this, frmFrame, 4, false, false);
    lblTitle->resize(200, lblTitle->height());
    // With a width of 520 this gives (520 - 200) / 2 - 20 = 140, so the title's middle is at 240,
    // 20 pixels left of the dialog's.
    lblTitle->move((width() - 200) / 2 - 20, 16);
    connect(QGlobalData::Instance(), &QGlobalData::sigShowMainWidget, this, [this] { on_pbClose_clicked(); });
    // Registers this dialog as the receiver of preview frames; the destructor has to undo it.
    DeviceShareManager::GetInstance()->SetVCDSourceDialog(this);
}

DlgSelectVCDSource::~DlgSelectVCDSource()
{
    // The manager outlives every dialog: no frame may reach a freed one.
    DeviceShareManager::GetInstance()->ForgetVCDSourceDialog(this);
}

void DlgSelectVCDSource::BuildForm()
{
    setWindowTitle(QStringLiteral("Dialog"));
    resize(520, 536);
    frmFrame = new QFrame(this);
    frmFrame->setObjectName(QStringLiteral("frmFrame"));
    frmFrame->setGeometry(0, 0, 520, 536);
    frmFrame->setFrameShape(QFrame::StyledPanel);
    frmFrame->setFrameShadow(QFrame::Raised);

    pbClose = new QPushButton(frmFrame);
    pbClose->setObjectName(QStringLiteral("pbClose"));
    pbClose->setGeometry(480, 20, 20, 20);
    pbClose->setFlat(true);
    pbClose->setIcon(QIcon(QStringLiteral(":/Image/close_20x20.svg")));
    pbClose->setIconSize(QSize(20, 20));
    pbClose->setAccessibleName(QStringLiteral("关闭"));

    const auto label = [this](const char* name, const QString& text, const QRect& rc) {
        auto* l = new QLabel(text, frmFrame);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(rc);
        return l;
    };
    lblTitle = label("lblTitle", QStringLiteral("HDMI共享源设置"), QRect(20, 20, 441, 22));
    lblTitle->setAlignment(Qt::AlignCenter);
    lblInputVideo = label("lblInputVideo", QStringLiteral("输入源"), QRect(20, 62, 111, 20));
    cbxInputCamera = new MeetingRoomCombox(frmFrame);
    cbxInputCamera->setObjectName(QStringLiteral("cbxInputCamera"));
    cbxInputCamera->setGeometry(20, 90, 481, 34);
    cbxInputCamera->setFixedHeight(34);
    cbxInputCamera->setMinimumWidth(100);
    lblVideoPreview = label("lblVideoPreview", QStringLiteral("效果预览"), QRect(20, 144, 101, 20));
    lblVideoImage = new mainui_setting_videodlg(frmFrame);
    lblVideoImage->setObjectName(QStringLiteral("lblVideoImage"));
    lblVideoImage->setGeometry(20, 172, 481, 270);
    // No resize waits for the hidden preview: a parent with a drop shadow
    // (the share source dialog) renders its hidden children at its first
    // showing, and a waiting resize delivered there started OpenGL in the
    // middle of the parent's painting and crashed the client. The preview
    // gets its size when this dialog shows (showEvent).
    lblVideoImage->setAttribute(Qt::WA_PendingResizeEvent, false);

    const auto button = [this](const char* name, const QString& text, const QRect& rc) {
        auto* b = new QPushButton(text, frmFrame);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(rc);
        b->setAccessibleName(text);
        return b;
    };
    pushButtonVCDCancel = button("pushButtonVCDCancel", QStringLiteral("取消"), QRect(174, 482, 80, 34));
    pushButtonVCDOk = button("pushButtonVCDOk", QStringLiteral("保存"), QRect(266, 482, 80, 34));
}

const RTCDeviceRecord* DlgSelectVCDSource::SelectedDevice() const
{
    // Covers -1 as well as an index past the end of the list. The returned pointer aims into
    // m_vecDevices, so it must not be kept across RefreshDevices, which replaces the vector and
    // may grow it.
    if (m_iSelected < 0 || size_t(m_iSelected) >= m_vecDevices.size())
        return nullptr;
    return &m_vecDevices[size_t(m_iSelected)];
}

void DlgSelectVCDSource::RefreshDevices()
{
    // Filling the combo would otherwise fire currentIndexChanged, and its slot would select a
    // device and start a preview in the middle of the rebuild.
    const bool blocked = cbxInputCamera->blockSignals(true);
    cbxInputCamera->ClearItems();
    m_iSelected = -1;
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.RefreshCameraListInfo();
    m_vecDevices = rtc.GetCameraList();
    CGlobal& global = CGlobal::Instance();
    // Copied up front because SelectDevice overwrites m_qstrVCDShareDevID while the loop still
    // compares against the saved id.
    const std::string saved = global.m_qstrVCDShareDevID.toStdString();
    const std::string meetingCamera = global.m_qstrSelectCameraID.toStdString();
    // Candidates for when the saved id is not found; later matches overwrite earlier ones. With
    // nothing saved and the list meeting camera, capture card, webcam A, webcam B, capture ends as
    // 1 and other as 3, and 1 is picked. Without the card, webcam B wins over webcam A because it
    // comes last.
    int capture = -1, other = -1;
    for (size_t i = 0; i < m_vecDevices.size(); ++i) {
        const RTCDeviceRecord& record = m_vecDevices[i];
        cbxInputCamera->AddItem(QString::fromStdString(record.strName));
        if (!saved.empty() && record.strId == saved)
            SelectDevice(int(i));
        else if (DeviceShareManager::IsCaptureDevice(record.strName))
            capture = int(i);
        else if (record.strId != meetingCamera)
            other = int(i);
    }
    if (m_iSelected < 0 && capture >= 0)
        SelectDevice(capture);
    if (m_iSelected < 0 && other >= 0)
        SelectDevice(other);
    if (m_iSelected < 0) {
        // The meeting's camera, kept as a record of its own when the list lacks it.
        const RTCDeviceRecord current = rtc.GetCurCamera();
        int found = -1;
        for (size_t i = 0; i < m_vecDevices.size(); ++i)
            if (m_vecDevices[i].strId == current.strId)
                found = int(i);
        // An empty id means there is no current camera to fall back on, and the selection then
        // stays at -1.
        if (found < 0 && !current.strId.empty()) {
            m_vecDevices.push_back(current);
            found = int(m_vecDevices.size()) - 1;
        }
        if (found >= 0)
            SelectDevice(found);
    }
    const RTCDeviceRecord* selected = SelectedDevice();
    // A record appended above has no combo entry. With two listed cameras it gets index 2 while
    // count() is 2, so setCurrentIndex is skipped and just the text is set.
    if (selected && m_iSelected < cbxInputCamera->count())
        cbxInputCamera->setCurrentIndex(m_iSelected);
    cbxInputCamera->setCurrentText(selected ? QString::fromStdString(selected->strName) : QString());
    // Restores the earlier state rather than plain false, so a caller that had already blocked the
    // signals keeps them blocked.
    cbxInputCamera->blockSignals(blocked);
}

void DlgSelectVCDSource::SelectDevice(int index)
{
    // An index outside the list becomes -1. The manager and CGlobal then keep the last id they
    // were given, since the function returns before touching them.
    m_iSelected = index >= 0 && size_t(index) < m_vecDevices.size() ? index : -1;
    const RTCDeviceRecord* record = SelectedDevice();
    if (!record)
        return;
    DeviceShareManager::GetInstance()->SetVCDDeviceID(record->strId);
    CGlobal::Instance().m_qstrVCDShareDevID = QString::fromStdString(record->strId);
}

void DlgSelectVCDSource::StartPreview()
{
    const RTCDeviceRecord* record = SelectedDevice();
    if (!record || record->strName.empty())
        return;
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // When the local user's camera is already open on this very device, the user gets the busy
    // message and no second capture is started.
    if (me && me->IsOpenCamera() && CGlobal::Instance().m_qstrSelectCameraID.toStdString() == record->strId) {
        Toast::showTipMeetingRoom(QString::fromUtf8(kBusyText), nullptr, nullptr, QString(), kToastMs, true);
        return;
    }
    DeviceShareManager* manager = DeviceShareManager::GetInstance();
    // The order matters: the running preview ends before the device id changes, and the new one
    // starts once the id is set.
    manager->StopPreviewVCD();
    manager->SetCaptureDeivceID(record->strId.c_str(), "VCDShare");
    manager->StartPreviewVCD();
}

void DlgSelectVCDSource::OnPreviewFrame(KoCloudRTCVideoFrame* frame)
{
    // m_bShown is atomic because the GUI thread writes it while the engine's thread reads it here;
    // widget state such as isVisible() is not meant to be read from another thread.
    if (m_bShown && frame)
        lblVideoImage->OnRenderVideoFrame(nullptr, TagKoCloudRTCStreamType(2), frame);
}

void DlgSelectVCDSource::on_cbxInputCamera_currentIndexChanged(int index)
{
    qInfo() << "Current selection: " << cbxInputCamera->currentText();
    // Qt reports -1 when the combo has no current item. The upper bound keeps the index within the
    // records read by the last refresh.
    if (index < 0 || m_vecDevices.empty() || size_t(index) >= m_vecDevices.size())
        return;
    SelectDevice(index);
    StartPreview();
}

void DlgSelectVCDSource::on_pbClose_clicked()
{
    close();
    // Closing a visible dialog already stops the preview through hideEvent. This call also covers
    // a dialog that is hidden when the slot runs, for example on sigShowMainWidget.
    DeviceShareManager::GetInstance()->StopPreviewVCD();
}

void DlgSelectVCDSource::on_pushButtonVCDCancel_clicked() { on_pbClose_clicked(); }

void DlgSelectVCDSource::on_pushButtonVCDOk_clicked()
{
    const RTCDeviceRecord* record = SelectedDevice();
    // Without a usable device the dialog stays open, so the user can pick another one.
    if (!record || record->strId.empty()) {
        Toast::showTipMeetingRoom(QStringLiteral("保存失败，请重新设置"), parentWidget(), nullptr, QString(), kToastMs,
                                  true);
        return;
    }
    Toast::showTipMeetingRoom(QStringLiteral("保存成功"), parentWidget(), nullptr, QString(), kToastMs, true);
    DeviceShareManager::GetInstance()->SetVCDDeviceID(record->strId);
    CGlobal& global = CGlobal::Instance();
    // SaveLocalVCDShareDevID takes no argument, so the id must be in CGlobal before it is called.
    global.m_qstrVCDShareDevID = QString::fromStdString(record->strId);
    global.SaveLocalVCDShareDevID();
    on_pbClose_clicked();
}

void DlgSelectVCDSource::onClickMacBtn(int iBtnType, QPushButton*)
{
    if (iBtnType == 0)
        on_pbClose_clicked();
}

void DlgSelectVCDSource::on_middleLayerPostMsg(KoMsgPayload payload)
{
    if (payload.msg() != WM_DEVICE_CHANGE)
        return;
    // The message carries a pointer to the change record in wParam; null and devices other than
    // cameras are ignored.
    const auto* record = reinterpret_cast<const RTCDeviceChangeRecord*>(payload.wParam());
    if (!record || record->iDeviceType != KoDevice_Camera)
        return;
    if (record->iDeviceState == KoDeviceState_Added) {
        DeviceShareManager* manager = DeviceShareManager::GetInstance();
        // A newly plugged capture card becomes the capture device.
        for (const RTCDeviceRecord& camera : CKoRTCHelper::GetInstance().GetCameraList()) {
            if (camera.strId != record->strDeviceId)
                continue;
            // Applies when the manager has no device id yet, so plugging in a second card does not
            // replace an earlier choice.
            if (manager->GetVCDDeviceID().empty() && DeviceShareManager::IsCaptureDevice(camera.strName))
                manager->SetVCDDeviceID(camera.strId);
            break;
        }
    } else if (record->iDeviceState == KoDeviceState_Removed) {
        // Removing any camera drops the selection, not just removing the selected one, because the
        // indexes may no longer match the engine's list.
        m_iSelected = -1;
    } else {
        return;
    }
    // A hidden dialog needs no refresh here, since showEvent reads the list again.
    if (isVisible()) {
        RefreshDevices();
        StartPreview();
    }
}

void DlgSelectVCDSource::showEvent(QShowEvent* event)
{
    qInfo() << "[APP]DlgSelectVCDSource::showEvent";
    m_bShown = true;
    QDialog::showEvent(event);
    // From the geometry set in BuildForm, right is 480 + 20 = 500 and w is 480, which makes the
    // preview 480 by (480 / 16) * 9 = 270, a 16:9 picture. The combo, 481 wide, moves to x = 19 so
    // that its right edge lines up with the close button.
    const int right = pbClose->x() + pbClose->width();
    const int w = right - 20;
    lblVideoImage->setGeometry(20, lblVideoImage->y(), w, (w / 16) * 9);
    lblInputVideo->move(20, lblInputVideo->y());
    lblVideoPreview->move(20, lblVideoPreview->y());
    cbxInputCamera->move(right - cbxInputCamera->width(), cbxInputCamera->y());
    // Must precede StartPreview, which previews whatever device this call selected.
    RefreshDevices();
    QGlobalFunc::MoveToAppCenter(this);
    StartPreview();
}

void DlgSelectVCDSource::hideEvent(QHideEvent* event)
{
    // Cleared first, so frames that arrive while the dialog is being hidden are no longer drawn.
    m_bShown = false;
    emit QGlobalData::Instance()->sigWBDialogShow(this, false);
    QDialog::hideEvent(event);
    DeviceShareManager::GetInstance()->StopPreviewVCD();
}

void DlgSelectVCDSource::HandleDragEvent(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress) {
        // Remembers where in the window the press fell. A window at (100, 100) pressed at (130,
        // 120) stores (30, 20); moving the cursor to (200, 200) then puts the window at (170,
        // 180).
        m_ptDrag = mouse->globalPos() - pos();
    } else if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
        move(mouse->globalPos() - m_ptDrag);
    }
}

void DlgSelectVCDSource::mousePressEvent(QMouseEvent* event) { HandleDragEvent(event); }

void DlgSelectVCDSource::mouseMoveEvent(QMouseEvent* event) { HandleDragEvent(event); }

// Holds a camera preview: its window is made able to show OpenGL.
void DlgSelectVCDSource::setVisible(bool visible)
{
    // Done before the base call, which creates the native window if there is none yet and shows
    // it.
    if (visible)
        mainui_setting_videodlg::CreateHostWindow(this);
    QDialog::setVisible(visible);
}

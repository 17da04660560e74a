/*
 * Builds the camera page, with a live preview, a camera list and switches for mirroring and
 * clarity. Each choice goes two ways, into CGlobal as the setting and to the RTC helper or its
 * engine to take effect. Showing the page starts the preview, refills the list and applies the
 * stored settings again, and a camera message does the first two while the page is visible. The
 * preview widget exists from construction on, but gets its parent only in AttachPreview, which
 * showEvent queues.
 */
#include "mainuisettingvideowgt.h"

#include "ckosignallistener.h"
#include "comboboxlistformainui.h"
#include "common/utility.h"
#include "mainui_setting_videodlg.h"
#include "mainuisettingresources.h"
#include "settingwidgets.h"
#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>

#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QSignalBlocker>

namespace {

QCheckBox* Switch(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    return box;
}

} // namespace

MainUISettingVideoWgt::MainUISettingVideoWgt(QWidget* parent) : QWidget(parent)
{
    InitSettingResources();
    setObjectName(QStringLiteral("MainUISettingVideoWgt"));
    setWindowTitle(QStringLiteral("MainUISettingVideoWgt"));
    resize(672, 550);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frmFrame"));
    frame->setGeometry(1, 0, 672, 550);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    lblVideo = settingui::Label(frame, "lblVideo", tr("视频"), QRect(40, 22, 161, 22));
    wgtVideo = new QWidget(frame);
    wgtVideo->setObjectName(QStringLiteral("wgtVideo"));
    wgtVideo->setGeometry(40, 64, 592, 333);
    // Joins the page when the page first shows (AttachPreview): an OpenGL
    // child makes the window hold the GL driver from then on.
    lblVideoImage = new mainui_setting_videodlg(nullptr);
    lblVideoImage->setObjectName(QStringLiteral("lblVideoImage"));
    lblVideoInput = settingui::Label(frame, "lblVideoInput", tr("视频输入"), QRect(40, 439, 91, 20));
    cbxAvailableVideo = new ComboBoxListForMainUi(frame);
    cbxAvailableVideo->setObjectName(QStringLiteral("cbxAvailableVideo"));
    cbxAvailableVideo->setGeometry(149, 432, 491, 34);
    lblVideoMapping = settingui::Label(frame, "lblVideoMapping", tr("视频镜像"), QRect(40, 480, 271, 20));
    ckxMappingEffect = Switch(frame, "ckxMappingEffect", QRect(582, 478, 48, 24));
    labelVideoClarityFirst = settingui::Label(frame, "labelVideoClarityFirst", tr("视频清晰度优先"), QRect(40, 514, 271, 20));
    checkBoxVideoClarityFirst = Switch(frame, "checkBoxVideoClarityFirst", QRect(582, 514, 48, 24));

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuisettingvideowgt.qss"));
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &MainUISettingVideoWgt::on_middleLayerPostMsg);
    connect(checkBoxVideoClarityFirst, &QCheckBox::clicked, this, [](bool checked) {
        CGlobal::Instance().SetClarityFirst(checked);
        CKoRTCHelper::GetInstance().SetVideoOption(KoVideoOption_ClarityFirst, nullptr, checked ? 1 : 0);
    });
    connect(ckxMappingEffect, &QCheckBox::clicked, this, &MainUISettingVideoWgt::on_ckxMappingEffect_clicked);
    connect(cbxAvailableVideo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainUISettingVideoWgt::on_cbxAvailableVideo_currentIndexChanged);
    cbxAvailableVideo->setView(new QListView());
    QWidget* popup = cbxAvailableVideo->view()->window();
    popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    popup->setAttribute(Qt::WA_TranslucentBackground);
    cbxAvailableVideo->setAttribute(Qt::WA_NoMousePropagation);
    cbxAvailableVideo->setPlaceholderText(tr("未检测到设备"));
    // Sends the stored choice to the engine even if the page is not shown; showEvent sends it
    // again.
    EngineMirror(CGlobal::Instance().GetCameraMirror());
}

MainUISettingVideoWgt::~MainUISettingVideoWgt()
{
    qDebug() << "[APP]~MainUISettingVideoWgt";
    // Until AttachPreview has run, the preview has no parent to delete it, so the page must;
    // afterwards its Qt parent does.
    if (!lblVideoImage->parent())
        delete lblVideoImage;
}

void MainUISettingVideoWgt::AttachPreview()
{
    // This call is queued, so by the time it runs the page may be hidden again or the preview
    // already attached. If the page is hidden it gives up, and the next showEvent queues it again.
    if (lblVideoImage->parent() || !isVisible())
        return;
    mainui_setting_videodlg::CreateHostWindow(window());
    lblVideoImage->setParent(wgtVideo);
    // Starts one pixel above wgtVideo and is one pixel taller: -1 + 334 = 333, so the lower edges
    // still meet.
    lblVideoImage->setGeometry(0, -1, 592, 334);
    // Needed because setParent hides a widget, even when the new parent is visible.
    lblVideoImage->show();
}

IKoCloudRTCVideoRenderCallback* MainUISettingVideoWgt::GetPreviewRenderCallback()
{
    return lblVideoImage;
}

bool MainUISettingVideoWgt::ReportFlag()
{
    // No local participant before any meeting.
    const CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me && me->m_iIdentity != 0;
}

void MainUISettingVideoWgt::EngineMirror(bool on)
{
    // Without an engine nothing is sent; the setting stays in CGlobal and a later showEvent
    // applies it.
    if (IKoCloudRTCEngine* engine = CKoRTCHelper::GetInstance().rtc_engine())
        engine->SetLocalVideoMirror(on);
}

void MainUISettingVideoWgt::RefreshCameras()
{
    // Clearing and filling the box changes its index. Unblocked, that would run
    // on_cbxAvailableVideo_currentIndexChanged, which restarts the camera and could save the first
    // camera in place of the user's choice.
    const QSignalBlocker block(cbxAvailableVideo);
    cbxAvailableVideo->clear();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.RefreshCameraListInfo();
    const QString selected = CGlobal::Instance().m_qstrSelectCameraID;
    // Every camera is added, in list order, because the slot uses the box index as an index into
    // GetCameraList.
    for (const RTCDeviceRecord& camera : rtc.GetCameraList()) {
        const QString name = QString::fromStdString(camera.strName);
        cbxAvailableVideo->addItem(name);
        // The stored choice is matched by ID, not by name. If that camera is not in the list, the
        // stored ID is left alone, so the camera can be picked again once it is back.
        if (QString::fromStdString(camera.strId) == selected)
            cbxAvailableVideo->setCurrentText(name);
    }
}

void MainUISettingVideoWgt::RestartPreview()
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.StopLocalPreviewEx(ReportFlag());
    rtc.StartLocalPreviewEx(GetPreviewRenderCallback(), ReportFlag(), true);
}

void MainUISettingVideoWgt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // After the input that showed the page: the window's native window may
    // be made again.
    if (!lblVideoImage->parent())
        QMetaObject::invokeMethod(this, &MainUISettingVideoWgt::AttachPreview, Qt::QueuedConnection);
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    // Comes before the queued AttachPreview, so on the first show the render callback is handed
    // over while the preview still has no parent.
    rtc.StartLocalPreviewEx(GetPreviewRenderCallback(), ReportFlag(), true);
    RefreshCameras();
    // Lines both columns up with the title: with x = 40 and a 592-wide preview the right edge is
    // 632, so the 491-wide box starts at 141 and a 48-wide switch at 584.
    const int x = lblVideo->x();
    for (QWidget* w : {wgtVideo, static_cast<QWidget*>(lblVideoInput), static_cast<QWidget*>(lblVideoMapping),
                       static_cast<QWidget*>(labelVideoClarityFirst)})
        w->move(x, w->y());
    const int right = x + wgtVideo->width();
    for (QWidget* w : {static_cast<QWidget*>(cbxAvailableVideo), static_cast<QWidget*>(ckxMappingEffect),
                       static_cast<QWidget*>(checkBoxVideoClarityFirst)})
        w->move(right - w->width(), w->y());
    // The switches are set from CGlobal and the same values go to the engine. setChecked doesn't
    // emit clicked, so the click handlers don't run.
    CGlobal& g = CGlobal::Instance();
    const bool clarity = g.GetClarityFirst();
    checkBoxVideoClarityFirst->setChecked(clarity);
    rtc.SetVideoOption(KoVideoOption_ClarityFirst, nullptr, clarity ? 1 : 0);
    const bool mirror = g.GetCameraMirror();
    ckxMappingEffect->setChecked(mirror);
    g.SetCameraMirror(mirror);
    EngineMirror(mirror);
}

void MainUISettingVideoWgt::on_ckxMappingEffect_clicked(bool checked)
{
    qDebug() << "[APP]on_ckxMappingEffect_clicked:" << checked;
    CGlobal& g = CGlobal::Instance();
    g.SetCameraMirror(checked);
    EngineMirror(checked);
    g.SaveLocalVideoCameraMirror();
}

void MainUISettingVideoWgt::on_cbxAvailableVideo_currentIndexChanged(int index)
{
    qDebug() << "[APP]on_cbxAvailableVideo_currentIndexChanged index:" << index;
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    // Held by value, so the chosen entry stays valid through the calls below, even if they change
    // the helper's own list.
    const std::vector<RTCDeviceRecord> cameras = rtc.GetCameraList();
    if (index < 0 || cameras.empty() || size_t(index) >= cameras.size())
        return;
    rtc.ReStartCameraIfNeeded(index);
    RestartPreview();
    CGlobal& g = CGlobal::Instance();
    // The ID is stored and not the index, as a camera's place in the list can change when others
    // are plugged in or out.
    g.m_qstrSelectCameraID = QString::fromStdString(cameras[size_t(index)].strId);
    g.SaveLocalVideoSelectCamera();
}

void MainUISettingVideoWgt::on_middleLayerPostMsg(KoMsgPayload payload)
{
    // A hidden page needs no work, since showEvent reads the cameras anew. wParam is read as a
    // device record only once the message type is known.
    if (!isVisible() || payload.msg() != WM_DEVICE_CHANGE)
        return;
    const auto* change = reinterpret_cast<const RTCDeviceChangeRecord*>(payload.wParam());
    if (!change || change->iDeviceType != 2)
        return;
    RefreshCameras();
    // Called directly, because RefreshCameras blocks the signal whose slot would otherwise restart
    // the preview.
    RestartPreview();
}

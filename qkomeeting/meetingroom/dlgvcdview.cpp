/*
 * Feeds video frames to a preview widget inside a frameless dialog spread over the primary screen.
 * The show and hide handlers keep an atomic flag of the window's state. Frames that arrive while
 * it is false are dropped before they reach the preview widget.
 */
#include "dlgvcdview.h"

#include "mainui_setting_videodlg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>

DlgVCDView::DlgVCDView(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgVCDViewClass"));
    setWindowTitle(QStringLiteral("DlgVCDView"));
    resize(600, 400);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(1);
    layout->setContentsMargins(1, 1, 1, 1);
    m_pVideo = new mainui_setting_videodlg(this);
    m_pVideo->setObjectName(QStringLiteral("lblVideoImage"));
    layout->addWidget(m_pVideo);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // These bounds replace the 600 by 400 size set above, which stays in force only when Qt
    // reports no primary screen.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        setGeometry(primary->geometry());
    hide();
}

void DlgVCDView::OnVideoFrame(KoCloudRTCVideoFrame* frame)
{
    if (m_bShown && frame)
        m_pVideo->OnRenderVideoFrame(nullptr, TagKoCloudRTCStreamType(2), frame);
}

void DlgVCDView::mousePressEvent(QMouseEvent*)
{
    raise();
}

void DlgVCDView::showEvent(QShowEvent* event)
{
    m_bShown = true;
    QDialog::showEvent(event);
}

void DlgVCDView::hideEvent(QHideEvent* event)
{
    // Cleared before the base handler runs, so OnVideoFrame turns away later frames at once; a
    // call already past its check still completes.
    m_bShown = false;
    QDialog::hideEvent(event);
}

// Holds a camera preview: its window is made able to show OpenGL.
void DlgVCDView::setVisible(bool visible)
{
    if (visible)
        mainui_setting_videodlg::CreateHostWindow(this);
    QDialog::setVisible(visible);
}

/*
 * Paints two of the room's small buttons by hand and builds its hint bubble from plain widgets.
 * The full-screen button only displays a state: a press emits the state it holds, and picture and
 * caption change when SetFullScreen is called. Its pictures sit in one static store that the first
 * constructor fills, so later buttons and each repaint only read them. The drop button loads its
 * own pair of skin pictures and swaps them on hover.
 */
#include "roomsmallbuttons.h"

#include "qglobalfunc.h"
#include "roomcontrolsresources.h"
#include "common/utility.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

namespace {
struct FullScreenImages {
    QImage enter;
    QImage exit;
    // Serves both as the figure RenderCount returns and as the "already filled" mark: 0 means the
    // next constructor has to render the two pictures.
    int renders = 0;
};

FullScreenImages& SharedImages()
{
    // Built on the first call and returned by reference, so the images the constructor fills are
    // the very ones paintEvent draws.
    static FullScreenImages images;
    return images;
}
} // namespace

// ---- full-screen button -----------------------------------------------------

WidgetFullScreenButton::WidgetFullScreenButton(QWidget* parent)
    : QWidget(parent)
{
    InitRoomControlsResources();
    setWindowFlags(Qt::FramelessWindowHint);
    // Needed for the partly transparent brush in paintEvent: the room shows through it and around
    // the rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, 98, 32);
    FullScreenImages& images = SharedImages();
    if (images.renders == 0) {
        // Rendered at 48x48 but drawn into a 12x12 square, which leaves four source pixels a side
        // for each logical one on scaled displays.
        QGlobalFunc::GetSvgImage(QStringLiteral(":/Image/VideoSvg/fullscreen_enter.svg"), 48, 48, images.enter, false);
        QGlobalFunc::GetSvgImage(QStringLiteral(":/Image/VideoSvg/fullscreen_exit.svg"), 48, 48, images.exit, false);
        ++images.renders;
    }
}

int WidgetFullScreenButton::RenderCount()
{
    return SharedImages().renders;
}

void WidgetFullScreenButton::SetFullScreen(bool fullScreen)
{
    m_bFullScreen = fullScreen;
    update();
}

void WidgetFullScreenButton::mousePressEvent(QMouseEvent* event)
{
    // QWidget's own handler ignores the event, so the press also travels on to the parent widget.
    QWidget::mousePressEvent(event);
    qDebug() << "[APP]WidgetFullScreenButton::mousePressEvent";
    // Carries the state before any change, true while in full screen; the button does not flip
    // itself but waits for SetFullScreen.
    emit sigFullScreen(m_bFullScreen);
}

void WidgetFullScreenButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    // The first two hex digits are the alpha: 80 is about half opaque, CC is 204 of 255, or 80
    // percent.
    painter.setBrush(QColor(IsNewSkin() ? QStringLiteral("#801C1D20") : QStringLiteral("#CC1C1D20")));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawRoundedRect(rect(), 4, 4);
    painter.setPen(QColor(QStringLiteral("#FFFFFF")));
    QFont font;
    font.setPixelSize(14);
    font.setFamily(QStringLiteral("Microsoft YaHei"));
    painter.setFont(font);
    const FullScreenImages& images = SharedImages();
    painter.drawImage(QRect(12, (height() - 12) / 2, 12, 12), m_bFullScreen ? images.exit : images.enter);
    // The text box ends 12 pixels before the right edge, matching the icon's left margin: at width
    // 98 it spans 20 + 66 = 86.
    painter.drawText(QRect(20, 0, width() - 32, height()), Qt::AlignRight | Qt::AlignVCenter,
                     m_bFullScreen ? QStringLiteral("退出全屏") : QStringLiteral("进入全屏"));
}

// ---- side panel drop button -----------------------------------------------

WidgetForAttendeeBtnDrop::WidgetForAttendeeBtnDrop(QWidget* parent)
    : QPushButton(parent)
{
    InitRoomControlsResources();
    setMouseTracking(true);
    QGlobalFunc::GetSvgImage(GetSkinImagePath() + QStringLiteral("VideoSvg/btnmenu_attendee_normal.svg"), 16, 16,
                             m_imgNormal, false);
    QGlobalFunc::GetSvgImage(GetSkinImagePath() + QStringLiteral("VideoSvg/btnmenu_attendee_on.svg"), 16, 16,
                             m_imgHover, false);
    m_rcIcon = QRect((width() - 16) / 2, (height() - 16) / 2, 16, 16);
}

void WidgetForAttendeeBtnDrop::enterEvent(QEvent* event)
{
    m_bHover = true;
    update();
    QPushButton::enterEvent(event);
}

void WidgetForAttendeeBtnDrop::leaveEvent(QEvent* event)
{
    m_bHover = false;
    update();
    QPushButton::leaveEvent(event);
}

void WidgetForAttendeeBtnDrop::paintEvent(QPaintEvent*)
{
    // Worked out again at each paint because the button may have been resized since construction.
    // A 40x32 button puts the icon at (40 - 16) / 2 = 12 and (32 - 16) / 2 = 8.
    m_rcIcon = QRect((width() - 16) / 2, (height() - 16) / 2, 16, 16);
    QPainter painter(this);
    painter.fillRect(rect(), QColor(GetPopDlgBkColor()));
    painter.drawImage(m_rcIcon, m_bHover ? m_imgHover : m_imgNormal);
}

// ---- blue tip ------------------------------------------------------------

MyBlueToolTip::MyBlueToolTip(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MyBlueToolTip"));
    // 35 pixels of blue box plus the 3-pixel strip of label_2 below it.
    setFixedSize(178, 38);
    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setGeometry(0, 0, 178, 35);
    widget->setFixedSize(178, 35);
    // Set without a selector, so the blue also reaches the label inside, whose own sheet names
    // only font, colour and alignment.
    widget->setStyleSheet(QStringLiteral("background-color:#5998FF;border-radius: 4px;"));
    auto* gridLayout_2 = new QGridLayout(widget);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    label = new QLabel(widget);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumHeight(20);
    label->setMaximumHeight(20);
    label->setStyleSheet(
        QStringLiteral("font-family: Microsoft YaHei;\nfont-size: 14px;\ncolor: #FFFFFF;\ntext-align: center;"));
    label->setText(QStringLiteral("点击获取二维码邀请参会"));
    gridLayout_2->addWidget(label, 0, 0);
    label_2 = new QLabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setGeometry(0, 35, 178, 3);
    label_2->setFixedSize(178, 3);
    label_2->setAlignment(Qt::AlignCenter);
}

void MyBlueToolTip::SetText(const QString& text)
{
    // The box and the dialog have fixed sizes, so adjustSize leaves them at 178x35 and 178x38
    // however long the text is.
    label->setText(text);
    label->adjustSize();
    widget->adjustSize();
    adjustSize();
}

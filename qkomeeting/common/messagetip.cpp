/*
 * Draws a tip bubble with a pointer and reports showing, clicks and timeout by signals. The type
 * number given at construction steers size, colour, pointer side, text layout and click signal, so
 * a new type has to be considered in FitToText, mousePressEvent, BodyColor, PointerPolygon and
 * paintEvent alike.
 */
#include "messagetip.h"

#include "shadowborder.h"
#include "ui_messagetip.h"

#include "common/utility.h"
#include "qglobaldata.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kCloseAfterMs = 10000;
constexpr int kShadowWidth = 8;
} // namespace

MessageTip::MessageTip(QString text, QWidget* parent, int type)
    : QWidget(parent)
    , ui(new Ui::MessageTip)
    , m_text(std::move(text))
    , m_type(type)
{
    ui->setupUi(this);
    // Carries no window type, so a tip with a parent stays a child widget inside it.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    FitToText(true);
    ui->pushClose->hide();
}

MessageTip::~MessageTip() = default;

// Types 3 and 7 have fixed sizes because their text wraps; the others widen with the text. A text
// 100 wide makes type 1 148 by 45 and type 5 140 by 48.
void MessageTip::FitToText(bool building)
{
    switch (m_type) {
    case 1:
    case 2:
    case 4:
        // Measured once: later texts keep the first width.
        if (building)
            resize(TextWidth(m_text, 14) + 48, 45);
        break;
    case 3:
        resize(410, 70);
        break;
    case 7:
        resize(326, 60);
        break;
    case 5:
        resize(TextWidth(m_text, 13) + 40, 48);
        break;
    case 0:
    case 6:
        resize(TextWidth(m_text, 13) + 40, height());
        break;
    default: // unknown types are sized like 0 when built, then kept
        if (building)
            resize(TextWidth(m_text, 13) + 40, height());
        break;
    }
}

int MessageTip::TextWidth(const QString& text, int px)
{
    return QFontMetrics(GetYaHeiFont(px)).boundingRect(text).width();
}

void MessageTip::SetMessage(QString text)
{
    m_text = std::move(text);
    FitToText(false);
    // Requested explicitly, since a refit to the same size would not repaint the new text.
    update();
}

// Each call restarts the full ten seconds. The timeout only emits sigCloseMessageTip; whoever
// receives it has to close the tip.
void MessageTip::StartCloseTimer()
{
    if (!m_closeTimer) {
        m_closeTimer = new QTimer(this);
        m_closeTimer->setSingleShot(true);
        connect(m_closeTimer, &QTimer::timeout, this, &MessageTip::timerClose);
    }
    m_closeTimer->start(kCloseAfterMs);
}

void MessageTip::SetArrowOffset(int offset)
{
    m_arrowOffset = offset;
    update();
}

void MessageTip::timerClose()
{
    emit sigCloseMessageTip();
}

void MessageTip::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    switch (m_type) {
    case 1:
        emit sigClickMessageTip();
        break;
    case 2:
        emit SigClickGroupDiscussTip();
        break;
    case 4:
        emit sigClickDiscussHelpTip();
        break;
    default:
        break;
    }
}

void MessageTip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit sigShowMsgTip();
}

int MessageTip::Margin() const
{
    return IsNewSkin() ? kShadowWidth : 0;
}

QColor MessageTip::BodyColor() const
{
    if (IsNewSkin())
        return QColor(QStringLiteral("#FFFFFF"));
    switch (m_type) {
    case 1:
    case 2:
    case 4:
        return QColor(22, 129, 255);
    case 6:
        return QColor(QStringLiteral("#FF2C2C2C"));
    case 7:
        return QColor(QStringLiteral("#E08C00"));
    default:
        return QColor(0, 0, 0, 205);
    }
}

// Leaves 6 at the sides and 5 above and below for the pointer. A 148 by 45 tip without margin gets
// a body of 136 by 35 at (6, 5).
QRect MessageTip::DrawnBodyRect() const
{
    const int m = Margin();
    return QRect(m + 6, m + 5, width() - 2 * m - 12, height() - 2 * m - 10);
}

// Types 5 and 6 point left, 7 points up and the rest point down. A positive offset moves the upper
// or lower pointer to the left; the left ones ignore it.
QPolygon MessageTip::PointerPolygon() const
{
    const int w = width();
    const int h = height();
    const int cx = (w - 10) / 2;
    const int o = m_arrowOffset;
    const QRect r = DrawnBodyRect();
    QPolygon p;
    switch (m_type) {
    case 5:
        p << QPoint(0, h / 2) << QPoint(6, h / 2 - 6) << QPoint(6, h / 2 + 6) << QPoint(0, h / 2);
        break;
    case 6: {
        // y0 + 5 is the body's middle: with a top of 5 and a height of 36, y0 is 18 and the tip
        // lies at 23. The base reaches 2 into the body, leaving no gap.
        const int y0 = r.y() + (r.height() - 10) / 2;
        p << QPoint(r.left() - 5, y0 + 5) << QPoint(r.left() + 2, y0 + 12) << QPoint(r.left() + 2, y0 - 2);
        break;
    }
    case 7:
        p << QPoint(cx + 10 - o, 5) << QPoint(w / 2 - o, 0) << QPoint(cx - o, 5) << QPoint(cx + 10 - o, 5);
        break;
    default: {
        const int y = IsNewSkin() ? h - Margin() - 2 : h - 5;
        // In the old skin a 148 by 45 tip with offset 0 has its base from 69 to 79 at y 40, the
        // body's lower edge, and its tip at (74, 45).
        p << QPoint(cx + 10 - o, y) << QPoint(w / 2 - o, y + 5) << QPoint(cx - o, y) << QPoint(cx + 10 - o, y);
        break;
    }
    }
    return p;
}

void MessageTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont font = painter.font();
    // Has to agree with the sizes FitToText measures with: 13 for types 0, 5 and 6, and 14 for 1,
    // 2 and 4. Otherwise the text no longer fits its width.
    font.setPixelSize((m_type == 0 || m_type == 5 || m_type == 6) ? 13 : 14);
    SetDefaultFontFamily(font);
    painter.setFont(font);

    const int m = Margin();
    if (IsNewSkin())
        PaintShadowBorder(this, painter, kShadowWidth, 4, QColor(Qt::white));

    m_bodyRect = QRect(m, m, width() - 2 * m, height() - 5 - 2 * m);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Without an outline, body and pointer merge into one shape.
    painter.setPen(Qt::transparent);
    const QColor body = BodyColor();
    painter.setBrush(body);
    const QRect drawn = DrawnBodyRect();
    painter.drawRoundedRect(drawn, 5, 5);
    painter.drawPolygon(PointerPolygon());

    painter.setPen(QColor(GetFontColor(false)));
    if (m_type == 3 || m_type == 7) {
        painter.drawText(drawn.adjusted(10, 6, -10, -6), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_text);
    } else {
        painter.drawText(drawn, Qt::AlignCenter, m_text);
    }
}

/*
 * Draws one chat message and works out how large its text box must be. The setters store text,
 * side and popup state; CssValue turns side and popup state into the property value the style
 * sheet sees. The final placing happens in resizeEvent, with sizes measured on a throwaway editor.
 * setMessage has to come before any size is asked for, because GetTextSize measures the stored
 * text. Right-hand boxes share a static edge, so the order in which they are resized affects where
 * they land.
 */
#include "chatmessagewidget.h"

#include "panelresources.h"

#include "common/utility.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QTextDocument>
#include <QTime>

#include <algorithm>
#include <memory>

int ChatMessageWidget::s_iMaxRight = 0;

namespace {

constexpr int kMaxTextWidth = 284;

// The editor is never shown and belongs to the caller. It uses the same font as the callers'
// metrics, so document heights can be compared with line heights.
std::unique_ptr<QTextEdit> ScratchEdit(const QString& text, int limit)
{
    auto edit = std::make_unique<QTextEdit>();
    edit->setFont(GetYaHeiFont(14));
    edit->setLineWrapMode(QTextEdit::WidgetWidth);
    edit->setMaximumWidth(limit);
    edit->setMinimumWidth(1);
    edit->setPlainText(text);
    edit->adjustSize();
    edit->updateGeometry();
    return edit;
}

} // namespace

ChatMessageWidget::ChatMessageWidget(QWidget* parent)
    : QWidget(parent)
{
    InitPanelResources();
    setWindowTitle(QStringLiteral("Form"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    grid->addWidget(m_frame, 0, 0);
    m_labelFromTo = new QLabel(m_frame);
    m_labelFromTo->setObjectName(QStringLiteral("labelFromTo"));
    m_labelMessage = new QTextEdit(m_frame);
    m_labelMessage->setObjectName(QStringLiteral("labelMessage"));
    m_labelMessage->setEnabled(false);
    m_labelMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_labelMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_labelMessage->setStyleSheet(QStringLiteral("padding-left:9px;"));
    m_labelTime = new QLabel(m_frame);
    m_labelTime->setObjectName(QStringLiteral("labelTime"));

    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/chatmessage.qss"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_labelFromTo->move(13, 10);
    m_labelMessage->move(13, 31);
    m_labelTime->resize(40, 17);
    // Each new message restarts the shared right edge, which then grows again as right-hand boxes
    // are resized.
    s_iMaxRight = 0;
}

void ChatMessageWidget::SetFromTo(QString from, QString to, int type)
{
    // Names are the participants' own texts: never read as markup.
    const QString f = from.toHtmlEscaped();
    const QString t = to.toHtmlEscaped();
    // The two-argument arg() fills both places in one pass, so a name that itself contains "%2" is
    // left alone.
    if (type == 0) {
        m_labelFromTo->setText(
            tr("<html><head/><body><p>%1<span style=\" color:#CE5454;\">私聊</span>%2：</p></body></html>")
                .arg(f, t));
    } else if (type == 1) {
        // The name goes in unescaped here, so the label must be set to plain text first; otherwise
        // a name such as "<b>x</b>" could be drawn as markup.
        m_labelFromTo->setTextFormat(Qt::PlainText);
        m_labelFromTo->setText(from + tr("："));
        return;
    } else {
        m_labelFromTo->setText(
            tr("<html><head/><body><p>%1对<span style=\" color:#5998FF;\">%2</span>说：</p></body></html>").arg(f, t));
    }
    m_labelFromTo->setTextFormat(Qt::RichText);
}

int ChatMessageWidget::setMessage(QString msg)
{
    m_strMessage = msg;
    // A message is another participant's text: shown as it was typed.
    m_labelMessage->setPlainText(msg);
    m_labelMessage->adjustSize();
    // The text starts at y 31, so 37 leaves 6 px below it. ChatWidget::addMessage adds the same 37
    // and has to stay in step.
    resize(m_labelMessage->width() + 10, m_labelMessage->height() + 37);
    return height();
}

void ChatMessageWidget::SetAlign(QFlags<Qt::AlignmentFlag> align, bool self)
{
    m_bSelf = self;
    m_align = align;
    // This is the moment of the call, not the timestamp carried in a chat record.
    m_labelTime->setText(QTime::currentTime().toString(QStringLiteral("hh:mm")));
    m_labelTime->move(width() - m_labelTime->width(), 10);
    m_labelFromTo->resize(380, 17);
    if (m_align & Qt::AlignRight) {
        m_labelFromTo->move(width() - 380 - m_labelTime->width(), 10);
        m_labelFromTo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_labelMessage->move(width() - m_labelMessage->width() - 7, m_labelMessage->y() + 10);
    } else {
        m_labelFromTo->move(13, 10);
        m_labelFromTo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_labelMessage->move(13, 41);
    }
    ApplyCss();
}

void ChatMessageWidget::SetPopup(bool popup)
{
    m_bPopup = popup;
    ApplyCss();
}

QString ChatMessageWidget::CssValue() const
{
    if (!(m_align & Qt::AlignRight))
        return m_bPopup ? QStringLiteral("leftPopup") : QStringLiteral("left");
    // Own messages get their own look in the new skin only; otherwise they share the values of
    // other right-hand messages.
    const bool self = IsNewSkin() && m_bSelf;
    if (m_bPopup)
        return self ? QStringLiteral("selfPopup") : QStringLiteral("rightPopup");
    return self ? QStringLiteral("self") : QStringLiteral("right");
}

void ChatMessageWidget::ApplyCss()
{
    SetCssProperty(m_labelMessage, CssValue());
}

QSize ChatMessageWidget::GetTextSize(int limit)
{
    return CalcTextSize(m_strMessage, std::min(limit, kMaxTextWidth));
}

QSize ChatMessageWidget::CalcTextSize(const QString& text, int limit)
{
    const QFontMetrics metrics(GetYaHeiFont(14));
    const int textWidth = metrics.boundingRect(text).width() + 16;
    const int lineHeight = metrics.height();
    auto edit = ScratchEdit(text, limit);
    edit->document()->setTextWidth(0);
    const QSizeF narrow = edit->document()->size();
    // A height below two lines means the text did not wrap. A text 100 px wide then gives a box of
    // 100 + 16 + 10 = 126 px.
    if (narrow.height() < 2 * lineHeight)
        return QSize(textWidth + 10, static_cast<int>(narrow.height()));

    int longest = 0;
    if (text.contains(QLatin1Char('\n'))) {
        for (const QString& part : text.split(QLatin1Char('\n')))
            longest = std::max(longest, CalcLineWidth(part, limit));
    }
    edit->setMaximumWidth(limit + (limit - static_cast<int>(narrow.width())));
    edit->adjustSize();
    edit->document()->setTextWidth(limit - 8);
    const QSizeF wide = edit->document()->size();
    // Text with line breaks shrinks to its longest line: at limit 284, lines of 60 and 120 px
    // measure 70 and 130, so the box is 130 wide. A longest of 0 means there was no line break,
    // and the full limit is used.
    const int width = longest != 0 && longest < limit ? longest : limit;
    return QSize(width, static_cast<int>(wide.height()));
}

int ChatMessageWidget::CalcLineWidth(const QString& line, int limit)
{
    const QFontMetrics metrics(GetYaHeiFont(14));
    const int width = metrics.boundingRect(line).width();
    auto edit = ScratchEdit(line, limit);
    edit->document()->setTextWidth(limit);
    // The 10 px margin is added only if the line fits in one row at this limit; a wrapping line
    // returns its bare unwrapped width.
    return edit->document()->size().height() < 2 * metrics.height() ? width + 10 : width;
}

void ChatMessageWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    m_labelTime->move(w - m_labelTime->width(), 10);
    const QSize text = GetTextSize(w);
    if (m_align & Qt::AlignRight) {
        m_labelFromTo->move(w - m_labelFromTo->width() - 10 - m_labelTime->width(), 10);
        m_labelFromTo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        int x = std::max(13, w - text.width() - 7);
        // The edge only moves outwards here. At width 380 a 100 px text gets x 273 and sets the
        // edge to 373; at width 370 the next one would end at 363 and is shifted back to x 273.
        if (x + text.width() > s_iMaxRight)
            s_iMaxRight = x + text.width();
        else
            x = s_iMaxRight - text.width();
        m_labelMessage->setGeometry(x, 31, text.width(), text.height());
    } else {
        m_labelFromTo->move(13, 10);
        m_labelFromTo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The height is measured again at the width just found, since a narrower limit can wrap
        // the text into more rows.
        m_labelMessage->setGeometry(13, 31, text.width(), GetTextSize(text.width()).height());
    }
}

void ChatMessageWidget::hideEvent(QHideEvent* event)
{
    // An edge left over from a wide panel would push boxes past the side of a narrower one when it
    // is next shown.
    s_iMaxRight = 0;
    QWidget::hideEvent(event);
}

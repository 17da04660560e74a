/*
 * Shows a short text line that hides itself after a given time. Both public show calls prepare the
 * text and end in showAt, which sizes and places the toast and starts a 200 ms timer; slTimerHide
 * counts the ticks down and hides it.
 */
#include "qtoast.h"

#include "globals.h"

#include <Slatehost/roomprotocol.h>

#include <QLabel>

QToast::QToast(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QToast"));
    resize(108, 36);
    setMinimumSize(0, 36);
    // 16777215 is Qt's largest widget size, so the width is free while the height is fixed at 36.
    setMaximumSize(16777215, 36);
    setStyleSheet(QStringLiteral("background: rgba(0,0,0,0.80);\nborder-radius: 4px;\nborder-radius: 4px;"));
    setWindowTitle(QStringLiteral("QToast"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setGeometry(12, 0, 108, 36);
    m_label->setMinimumSize(0, 36);
    m_label->setMaximumSize(16777215, 36);
    m_label->setStyleSheet(QStringLiteral("font-family: Microsoft Yahei;\nfont-size: 14px;\ncolor: #FFFFFF;"));
    m_label->setText(QStringLiteral("西红柿很忙..."));

    if (Globals::GetStartParam().isAnnotate != 0) {
        setParent(nullptr);
        setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        // winId() creates the native window, so it comes after the parent and flags are set;
        // changing those later could replace the window and make the id passed here stale.
        Globals::UnShareWindow(static_cast<uint64_t>(winId()), L"QToast", slatehost::room::WB2MT_UNSHARE_WND);
    } else {
        // A native child of another program's window is not possible here: a
        // toast over the board stays a Qt child of the board window.
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    }
    connect(&m_timer, &QTimer::timeout, this, &QToast::slTimerHide);
}

QToast::~QToast()
{
    m_timer.disconnect();
    m_timer.stop();
}

QString QToast::text() const
{
    return m_label->text();
}

QString QToast::ShortPeerName(const QString& name)
{
    QString out;
    int count = 0;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool narrow = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        // ASCII letters and digits cost 1, everything else 2, with a budget of 10. Eleven letters
        // give ten and "...", and so do six Chinese characters give five and "...".
        const int add = narrow ? 1 : 2;
        if (count + add > 10) {
            out += QStringLiteral("...");
            break;
        }
        count += add;
        out += c;
    }
    return out;
}

void QToast::showToast(const std::string& text, int x, int y, int durationMs)
{
    m_peerName.clear();
    showAt(QString::fromLocal8Bit(text.c_str()), x, y, true, durationMs);
}

void QToast::showPeerToast(const std::string& peerName, const std::string& text, int x, int y, int durationMs)
{
    m_peerName = peerName;
    const QString peer = QString::fromLocal8Bit(peerName.c_str());
    // The name is shortened only when it stands alone; with a text after it, it is shown in full.
    const QString shown = text.empty() ? ShortPeerName(peer) : peer + QString::fromLocal8Bit(text.c_str());
    showAt(shown, x, y, false, durationMs);
}

void QToast::showAt(const QString& text, int x, int y, bool centred, int durationMs)
{
    hide();
    resize(2000, height());
    m_label->setText(text);
    m_label->setContentsMargins(12, 0, 12, 0);
    m_label->adjustSize();
    m_label->move(0, 0);
    resize(m_label->width(), height());
    // Centring needs the final width, so the move follows the resize: x = 500 and width 120 put
    // the left edge at 440. Peer toasts take x as the left edge.
    move(centred ? x - width() / 2 : x, y);
    show();
    raise();
    // Rounds up to whole ticks: 3000 ms gives 15, 500 ms gives 3 and so lasts about 600 ms.
    // Starting a running timer restarts it, so a new toast gets its full time.
    m_ticks = durationMs / 200 + (durationMs % 200 != 0 ? 1 : 0);
    m_timer.start(200);
}

void QToast::slTimerHide()
{
    --m_ticks;
    if (m_ticks > 0)
        return;
    hide();
    m_timer.stop();
    m_peerName.clear();
}

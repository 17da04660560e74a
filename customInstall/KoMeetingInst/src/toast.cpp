/*
 * Shows a centred tip and fades it by lowering the window opacity on a repeating timer.
 * showToast() sizes and places the window and records the start time; slTimeout() works out the
 * opacity from the time passed and finally hides the window and stops the timer.
 */
#include "toast.h"

#include "global.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <algorithm>

namespace {
constexpr int kFadeStepMs = 100;
constexpr int kHeight = 34;
} // namespace

Toast::Toast(QWidget* parent) : QWidget(parent), ui(new Form)
{
    setObjectName(QStringLiteral("Toast"));
    resize(221, kHeight);
    setContextMenuPolicy(Qt::NoContextMenu);
    ui->frame = new QFrame(this);
    ui->frame->setObjectName(QStringLiteral("frame"));
    ui->frame->setGeometry(0, 0, 221, kHeight);
    ui->frame->setFrameShape(QFrame::NoFrame);
    ui->frame->setFrameShadow(QFrame::Raised);
    ui->frame->setContextMenuPolicy(Qt::NoContextMenu);
    ui->label = new QLabel(ui->frame);
    ui->label->setObjectName(QStringLiteral("label"));
    ui->label->setGeometry(0, 0, 221, kHeight);
    ui->label->setAlignment(Qt::AlignCenter);
    ui->label->setContextMenuPolicy(Qt::NoContextMenu);
    ui->label->setText(QStringLiteral("TextLabel"));

    // Qt::Tool makes this a window of its own even with a parent, so move() takes screen
    // coordinates.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("toast"));
    ui->frame->setGeometry(0, 0, width(), height());
    ui->label->setGeometry(0, 0, ui->frame->width(), ui->frame->height());
    m_timer.setInterval(kFadeStepMs);
    connect(&m_timer, &QTimer::timeout, this, &Toast::slTimeout);
    Global::LoadStyleSheet(this, QStringLiteral(":/toast.qss"));
}

// Frees only the struct of pointers; the frame and label are child widgets and go with the toast.
Toast::~Toast() { delete ui; }

void Toast::setRefWidget(QWidget* widget) { m_refWidget = widget; }

void Toast::setClock(Clock clock) { m_clock = std::move(clock); }

QString Toast::text() const { return ui->label->text(); }

// An empty clock falls back to the elapsed timer, which showToast() restarts.
qint64 Toast::now() const { return m_clock ? m_clock() : m_elapsed.elapsed(); }

void Toast::showToast(const QString& text, int msec)
{
    const int w = ui->label->fontMetrics().horizontalAdvance(text);
    // The 20 extra pixels leave 10 on either side of the centred text, so a text 80 wide gives a
    // toast 100 wide.
    const QSize size(w + 20, kHeight);
    setFixedSize(size);
    ui->frame->setFixedSize(size);
    ui->label->setFixedSize(size);
    ui->label->setText(text);

    QRect area;
    // The pointer turns null when the reference widget is destroyed, and the screen is used
    // instead. The reference should be a top-level window, as geometry() of a child is relative to
    // its parent.
    if (m_refWidget) {
        area = m_refWidget->geometry();
    } else {
        QScreen* screen = QGuiApplication::screenAt(geometry().center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            area = screen->availableGeometry();
    }
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);

    setWindowOpacity(1.0);
    repaint();
    show();
    raise();
    m_duration = msec;
    m_elapsed.start();
    // Taken as a baseline, so a clock that was set from outside need not begin at zero.
    m_startMs = now();
    m_timer.start();
}

void Toast::slTimeout()
{
    // The opacity follows the clock rather than the number of ticks, so late ticks do not stretch
    // the fade. With 1000 ms, 250 ms after the start leaves 750 and an opacity of 0.75. A duration
    // of 0 hides the tip at the first tick.
    const qint64 remaining = std::max<qint64>(0, m_duration - (now() - m_startMs));
    setWindowOpacity(m_duration > 0 ? double(remaining) / m_duration : 0.0);
    repaint();
    if (remaining == 0) {
        hide();
        m_timer.stop();
    }
}

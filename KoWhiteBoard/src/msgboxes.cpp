/*
 * Implements two frameless dialogs and one shared instance of the second. The first is an
 * application-modal base that shows a rounded, shadowed frame inside a transparent window. The
 * second asks a question without blocking: its buttons pass 1 for OK, or 0 for cancel and close,
 * to a stored callback and then hide the box. ShowSharedMsgBox keeps one such box and refills its
 * callback, buttons and texts before each showing.
 */
#include "msgboxes.h"

#include "globals.h"

#include <Slatehost/roomprotocol.h>

#include <Common/log.h>

#include <QCursor>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

using namespace kowb;

RoundCornerDialog::RoundCornerDialog(QWidget* parent) : QDialog(parent), m_frame(new QFrame())
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::ApplicationModal);
    m_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_frame->setParent(this);
    m_frame->setStyleSheet(QStringLiteral("background-color:%1; border-radius: 8px;").arg(Skin::kBodyBackground));
    // The shadow is drawn outside the frame's own rectangle, so the frame has to stay smaller than
    // the dialog; paintEvent leaves that margin.
    auto* shadow = new QGraphicsDropShadowEffect(m_frame);
    shadow->setOffset(0, scale(2));
    shadow->setColor(QColor(0, 0, 0, 77));
    shadow->setBlurRadius(scale(16));
    m_frame->setGraphicsEffect(shadow);
    setStyleSheet(QStringLiteral("background-color: transparent;"));
}

int RoundCornerDialog::exec()
{
    return QDialog::exec();
}

void RoundCornerDialog::paintEvent(QPaintEvent* event)
{
    // The frame is fitted at each paint, so it follows the dialog's size without a layout or a
    // resize handler. The margin of scale(20) on each side has room for the shadow's blur of
    // scale(16) plus its offset of scale(2).
    m_frame->setGeometry(scale(20), scale(20), width() - scale(40), height() - scale(40));
    QDialog::paintEvent(event);
}

DlgTORMsgBox::DlgTORMsgBox(QWidget* parent)
    : QDialog(parent), m_frame(new QFrame(this)), m_ok(new QPushButton(m_frame)), m_cancel(new QPushButton(m_frame)),
      m_title(new QLabel(m_frame)), m_text(new QLabel(m_frame))
{
    setObjectName(QStringLiteral("DlgTORMsgBox"));
    resize(400, 210);
    setStyleSheet(QStringLiteral("#DlgTORMsgBox{\n\tbackground-color: rgba(255, 255, 255, 0);\n}"));
    setWindowTitle(QStringLiteral("Form"));
    m_frame->setObjectName(QStringLiteral("frameTORMsgbox"));
    m_frame->setGeometry(0, 0, 400, 210);
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    m_ok->setObjectName(QStringLiteral("pushButtonOK"));
    m_ok->setGeometry(210, 155, 80, 34);
    m_ok->setText(QStringLiteral("确定"));
    m_cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    m_cancel->setGeometry(100, 155, 80, 34);
    m_cancel->setText(QStringLiteral("取消"));
    m_title->setObjectName(QStringLiteral("labelTORMsgBoxTip"));
    m_title->setGeometry(60, 24, 290, 22);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setText(QStringLiteral("提示"));
    m_text->setObjectName(QStringLiteral("labelTORMsgBoxInfo"));
    m_text->setGeometry(35, 54, 334, 100);
    m_text->setMinimumSize(334, 20);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setText(QStringLiteral("测试MSG"));

    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    // The box is hidden and not closed or deleted, so the same instance can be shown again with
    // another question.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        notifyResult(0);
        hide();
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        notifyResult(1);
        hide();
    });
    applySkin();
    // winId() creates the native window if there is none yet. It comes after the window flags and
    // the translucency are set, because a later change of flags can recreate the window and leave
    // the registered handle stale.
    Globals::UnShareWindow(static_cast<uint64_t>(winId()), L"MsgBox", slatehost::room::WB2MT_UNSHARE_WND);
    // A sibling of m_frame created after it, so it stacks above the frame and receives its own
    // clicks.
    m_close = new QPushButton(this);
    m_close->setStyleSheet(QStringLiteral("QPushButton{border:0px;background-color:%1;border-radius:0px;image:url(:/"
                                          "assets/close_20x20.svg);}")
                               .arg(Skin::kBodyBackground));
    m_close->setGeometry(width() - scale(40), scale(20), scale(20), scale(20));
    connect(m_close, &QPushButton::clicked, this, [this] {
        notifyResult(0);
        hide();
    });
    // Only an annotation session starts the timer, which then raises the visible box about ten
    // times a second.
    if (Globals::GetStartParam().isAnnotate != 0)
        m_topmostTimer = startTimer(100, Qt::CoarseTimer);
}

// The selectors match the object names given in the constructor; renaming a widget there without
// changing its sheet here loses the style.
void DlgTORMsgBox::applySkin()
{
    m_frame->setStyleSheet(QStringLiteral("#frameTORMsgbox{background:%1;border-radius:4px;}").arg(Skin::kBodyBackground));
    m_text->setStyleSheet(
        QStringLiteral("#labelTORMsgBoxInfo{font-family:Microsoft YaHei;font-size: 14px;color: %1;}").arg(Skin::kLabelText));
    m_title->setStyleSheet(
        QStringLiteral("#labelTORMsgBoxTip{font-family:Microsoft YaHei;font-size: 16px;color: %1;}").arg(Skin::kLabelText));
    m_cancel->setStyleSheet(
        QStringLiteral("#pushButtonCancel{font-family:Microsoft YaHei;border:1px solid %1;border-radius:4px;border-radius:"
                       "4px;font-size:14px;color:%2;background:%3;}#pushButtonCancel:hover{background:%4;}"
                       "#pushButtonCancel:pressed {background:%5;}")
            .arg(Skin::kCancel, Skin::kCancelText, Skin::kCancel, Skin::kCancel, Skin::kCancel));
    m_ok->setStyleSheet(QStringLiteral("#pushButtonOK{font-family:Microsoft YaHei;border:0px solid #ffffff;border-radius:"
                                       "4px;border-radius:4px;font-size:14px;color:#FFFFFF;background:%1;}#pushButtonOK:"
                                       "hover{background:%2;}#pushButtonOK:pressed {background:%3;}")
                            .arg(Skin::kOk, Skin::kOk, Skin::kOk));
}

void DlgTORMsgBox::setText(const QString& title, const QString& text)
{
    m_title->setText(title);
    m_text->setText(text);
}

void DlgTORMsgBox::setButtonText(const QString& okText, const QString& cancelText)
{
    m_ok->setText(okText);
    m_cancel->setText(cancelText);
    const int w = m_frame->width();
    // An empty cancel text makes a one-button box: with a 400 wide frame and an 80 wide OK button,
    // OK moves to x = 160.
    if (cancelText.isEmpty()) {
        m_cancel->hide();
        m_ok->move((w - m_ok->width()) / 2, m_ok->y());
    } else {
        // The shared box may have had its cancel button hidden by an earlier question, so it is
        // shown again. If scale(12) is 12, the pair starts at (400 - 12 - 80 - 80) / 2 = 114 and
        // OK lands at 206.
        m_cancel->show();
        const int gap = scale(12);
        const int x = (w - gap - m_cancel->width() - m_ok->width()) / 2;
        m_cancel->move(x, m_cancel->y());
        m_ok->move(x + m_cancel->width() + gap, m_ok->y());
    }
    m_title->move((w - m_title->width()) / 2, m_title->y());
}

void DlgTORMsgBox::setCallback(Callback callback)
{
    m_callback = std::move(callback);
}

void DlgTORMsgBox::notifyResult(int result)
{
    // A box without a callback just hides. The callback is kept after the call, until setCallback
    // replaces it.
    if (m_callback)
        m_callback(result, nullptr);
}

void DlgTORMsgBox::mousePressEvent(QMouseEvent*)
{
    m_dragging = true;
    // Screen coordinates are used because positions relative to the box would shift as the box
    // moves under the cursor.
    m_lastCursor = QCursor::pos();
}

void DlgTORMsgBox::mouseMoveEvent(QMouseEvent*)
{
    if (!m_dragging)
        return;
    const QPoint now = QCursor::pos();
    move(pos() + (now - m_lastCursor));
    m_lastCursor = now;
}

void DlgTORMsgBox::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void DlgTORMsgBox::timerEvent(QTimerEvent* event)
{
    // Keeps the box above the shared screen's windows during an annotation.
    if (event->timerId() == m_topmostTimer && isVisible())
        raise();
}

DlgTORMsgBox* ShowSharedMsgBox(const QString& title, const QString& text, DlgTORMsgBox::Callback callback,
                               QWidget* parent, const QString& okText, const QString& cancelText)
{
    // The box dies with the parent it was made with (a canvas of an ended
    // session); the next question then makes a new one.
    static QPointer<DlgTORMsgBox> box;
    // QPointer turns null when the box is destroyed, which is what this test detects. The parent
    // argument sets ownership only at creation; a later call with another parent just centres the
    // box over that one.
    if (!box)
        box = new DlgTORMsgBox(parent);
    // A parent at x = 100 and 1000 wide puts the 400 wide box at 100 + 300 = 400. Without a parent
    // the box stays where it was.
    if (parent)
        box->move(parent->pos().x() + (parent->width() - box->width()) / 2,
                  parent->pos().y() + (parent->height() - box->height()) / 2);
    box->setCallback(std::move(callback));
    box->setButtonText(okText, cancelText);
    box->setText(title, text);
    // show() does nothing on a box that is still visible, so hiding it first makes each question a
    // fresh showing. The call returns at once; the answer arrives through the callback set last.
    box->hide();
    box->show();
    box->raise();
    return box;
}

/*
 * Tells a click on a tool bar button from a drag of the whole bar, and wires the redo and clean
 * signals. The press, move and release handlers share m_drag and m_bMoved, so a left-button
 * gesture ends as one or the other. Drag steps travel through sgPressAndMove to the slMove that
 * the derived bar implements.
 */
#include "menubarbase.h"

#include <QMouseEvent>
#include <QTimer>

// ---- MenuBarBtn ----

void MenuBarBtn::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_drag.press(event->globalPos());
}

void MenuBarBtn::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint d = m_drag.step(event->globalPos());
    if (d.isNull())
        return;
    m_bMoved = true;
    Q_EMIT sgPressAndMove(d, false);
}

void MenuBarBtn::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The base class handlers are not called, so the click is emitted by hand. After a drag, only
    // the distance left since the last step goes out, with true marking the end.
    if (m_bMoved) {
        Q_EMIT sgPressAndMove(event->globalPos() - m_drag.last, true);
    } else if (m_drag.pressed) {
        setChecked(true);
        Q_EMIT clicked(false);
    }
    m_drag.pressed = false;
    m_bMoved = false;
}

// ---- MenuBarBase ----

QStringList MenuBarBase::ButtonTexts()
{
    // The order follows the Button enum: 重做 is at index 9, kRedo.
    return {QStringLiteral("收起"),   QStringLiteral("选择"), QStringLiteral("画笔"), QStringLiteral("荧光笔"),
            QStringLiteral("激光笔"), QStringLiteral("文字"), QStringLiteral("形状"), QStringLiteral("擦除"),
            QStringLiteral("撤销"),   QStringLiteral("重做"), QStringLiteral("清屏"), QStringLiteral("保存"),
            QStringLiteral("批注权限"), QStringLiteral("退出")};
}

void MenuBarBase::connectCleanAndRedo(QObject* context, std::function<void()> redo,
                                      std::function<void(int)> cleanKind, std::function<void()>)
{
    connect(this, &MenuBarBase::redo, context, std::move(redo));
    connect(this, &MenuBarBase::clean, context, std::move(cleanKind));
}

bool MenuBarBase::emitOwnButtonSignal(int index)
{
    if (index != kRedo)
        return false;
    Q_EMIT redo();
    return true;
}

void MenuBarBase::connectOwnButtons(ButtonType* const* buttons)
{
    // The buttons must already exist, as the array is read up to kButtonCount.
    buttons[kRedo]->setObjectName(QStringLiteral("btnRedo"));
    connect(buttons[kRedo], &QToolButton::clicked, this, &MenuBarBase::on_btnRedo);
    for (int i = 0; i < kButtonCount; ++i)
        connect(buttons[i], &MenuBarBtn::sgPressAndMove, this, &MenuBarBase::slMove);
}

void MenuBarBase::placeSoon()
{
    QTimer::singleShot(100, this, &MenuBarBase::move2CurScreen);
}

#pragma once

// What the newer tool bar has of its own: the redo button, the clean that
// names what to clear, its own placement and buttons that drag the bar.

#include "floating.h"

#include <QPoint>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>

// A tool bar button: a press and move on it drags the whole bar.
class MenuBarBtn : public QToolButton {
    Q_OBJECT
public:
    explicit MenuBarBtn(QWidget* parent = nullptr) : QToolButton(parent) {}

Q_SIGNALS:
    void sgPressAndMove(QPoint delPos, bool bMouseRelease);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    kowb::DragTracker m_drag;
    bool m_bMoved = false;
};

class MenuBarBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    enum Button {
        kFold = 0, kSelect, kPen, kEpointer, kLaserPen, kText, kShape, kErase,
        kUndo, kRedo, kClean, kSave, kComment, kExit, kButtonCount
    };
    static constexpr int kRedoButton = kRedo;
    // The initiator picks what to clear from the clear menu; the others
    // clear their own marks.
    static constexpr bool kCleanPicksKind = true;
    using ButtonType = MenuBarBtn;

    // The buttons' texts in button order.
    static QStringList ButtonTexts();
    static ButtonType* NewButton() { return new MenuBarBtn(); }

    // Hands the clean and redo signals to a receiver living as long as
    // context: the kind of clean, or redo.
    void connectCleanAndRedo(QObject* context, std::function<void()> redo, std::function<void(int)> cleanKind,
                             std::function<void()> cleanPage);

Q_SIGNALS:
    void redo();
    void clean(int clearType);

public Q_SLOTS:
    void move2CurScreen() { placeAtBottom(); }

private Q_SLOTS:
    void on_btnRedo(bool) { onButton(kRedo); }

protected:
    virtual void onButton(int index) = 0;
    virtual void placeAtBottom() = 0;
    virtual void slMove(QPoint delPos, bool bMouseRelease) = 0;
    // Emits a button's signal that only this bar has; false when the
    // button is not one of those.
    bool emitOwnButtonSignal(int index);
    void emitClean(int clearType) { Q_EMIT clean(clearType); }
    // The redo button's click and each button's drag.
    void connectOwnButtons(ButtonType* const* buttons);
    // The bar places itself once it is laid out.
    void placeSoon();
};

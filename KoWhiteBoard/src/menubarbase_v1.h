#pragma once

// What the older tool bar has of its own: no redo, a clean of the whole
// page only, plain buttons, and no placement of its own (its controller
// places it).

#include <QPoint>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>

class OlderMenuBarBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    enum Button {
        kFold = 0, kSelect, kPen, kEpointer, kLaserPen, kText, kShape, kErase,
        kUndo, kClean, kSave, kComment, kExit, kButtonCount
    };
    static constexpr int kRedoButton = -1; // none
    static constexpr bool kCleanPicksKind = false;
    using ButtonType = QToolButton;

    static QStringList ButtonTexts();
    static ButtonType* NewButton() { return new QToolButton(); }

    // The whole page's clean goes to cleanPage; there is no redo.
    void connectCleanAndRedo(QObject* context, std::function<void()> redo, std::function<void(int)> cleanKind,
                             std::function<void()> cleanPage);

Q_SIGNALS:
    void clean();

protected:
    virtual void onButton(int index) = 0;
    virtual void placeAtBottom() = 0;
    virtual void slMove(QPoint delPos, bool bMouseRelease) = 0;
    bool emitOwnButtonSignal(int) { return false; }
    // The kind is not asked: the older bar clears the whole page.
    void emitClean(int) { Q_EMIT clean(); }
    void connectOwnButtons(ButtonType* const*) {}
    void placeSoon() {}
};

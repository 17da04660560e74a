#pragma once

// The library's questions: the non-modal message box that answers through a
// callback, the frameless dialog base with a shadowed body, and the shared
// box that every question of one kind reuses.

#include "ratio.h"

#include <QDialog>
#include <QPoint>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;

// Body colours of the first skin.
namespace kowb::Skin {
constexpr const char* kBodyBackground = "#383C44";
constexpr const char* kLabelText = "#FFFFFF";
constexpr const char* kOk = "#5998FF";
constexpr const char* kCancel = "#565E6C";
constexpr const char* kCancelText = "#FFFFFF";
} // namespace kowb::Skin

class RoundCornerDialog : public QDialog, public Ratio {
    Q_OBJECT
public:
    explicit RoundCornerDialog(QWidget* parent);
    QFrame* body() const { return m_frame; }

public Q_SLOTS:
    int exec() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFrame* m_frame;
};

class DlgTORMsgBox : public QDialog, public Ratio {
    Q_OBJECT
public:
    using Callback = std::function<void(int result, void* user)>;

    explicit DlgTORMsgBox(QWidget* parent);
    void setText(const QString& title, const QString& text);
    void setButtonText(const QString& okText, const QString& cancelText);
    void setCallback(Callback callback);
    void notifyResult(int result);
    void applySkin();

    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* closeButton() const { return m_close; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* textLabel() const { return m_text; }
    QFrame* frame() const { return m_frame; }
    bool topmostTimerRunning() const { return m_topmostTimer != 0; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    bool m_dragging = false;
    QPoint m_lastCursor;
    QFrame* m_frame;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QLabel* m_title;
    QLabel* m_text;
    QPushButton* m_close;
    Callback m_callback;
    int m_topmostTimer = 0;
};

// Shows the shared box of its kind (created on the first call, with that
// call's parent, and made again once that parent has taken it along)
// centred on `parent`, with the new texts and callback; the answer comes
// later: 1 for OK, 0 for Cancel or close.
DlgTORMsgBox* ShowSharedMsgBox(const QString& title, const QString& text, DlgTORMsgBox::Callback callback,
                               QWidget* parent, const QString& okText, const QString& cancelText);

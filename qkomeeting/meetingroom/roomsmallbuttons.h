#pragma once
// Small hand-painted controls of the room: the full-screen label-button,
// the side panel's drop button and the blue hint bubble.

#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QWidget>

class QLabel;

// Shows the state the room gives it and reports presses with that state.
class WidgetFullScreenButton : public QWidget {
    Q_OBJECT
public:
    explicit WidgetFullScreenButton(QWidget* parent = nullptr);
    void SetFullScreen(bool fullScreen);
    bool IsFullScreen() const { return m_bFullScreen; }
    // How often the two shared pictures were rendered (once per process).
    static int RenderCount();

signals:
    void sigFullScreen(bool bCurFullScreen);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bFullScreen = false;
};

class WidgetForAttendeeBtnDrop : public QPushButton {
    Q_OBJECT
public:
    explicit WidgetForAttendeeBtnDrop(QWidget* parent = nullptr);
    QRect IconRect() const { return m_rcIcon; }
    bool IsHover() const { return m_bHover; }

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_imgNormal;
    QImage m_imgHover;
    QRect m_rcIcon;
    bool m_bHover = false;
};

class MyBlueToolTip : public QDialog {
    Q_OBJECT
public:
    explicit MyBlueToolTip(QWidget* parent = nullptr);
    void SetText(const QString& text);

    QWidget* widget = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
};

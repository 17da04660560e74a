#pragma once
// The self-painted buttons of the meeting tool bar and of its more panel.

#include "common/utility.h" // GetSkinImagePath
#include <QImage>
#include <QPushButton>
#include <QRect>
#include <QTimer>
#include <QToolButton>

// Icon over caption with a rounded hover background; optionally an arrow
// strip on the right edge that opens a device menu.
class ToolbarButton : public QToolButton {
    Q_OBJECT
public:
    explicit ToolbarButton(QWidget* parent = nullptr);

    void SetIconAndText(QString iconPath, QString text, bool exitStyle = false);
    void SetText(QString text);
    void SetHasArrow(bool hasArrow);
    void ResetArrow();

    QString Caption() const { return m_qstrText; }
    bool IsExitStyle() const { return m_bExitStyle; }
    bool HasArrow() const { return m_bHasArrow; }
    bool IsArrowUp() const { return m_bArrowUp; }
    bool IsHovered() const { return m_bHover; }
    bool IsOverArrow() const { return m_bOverArrow; }
    bool IsCursorTimerActive() const { return m_timerCursor.isActive(); }
    QRect ArrowRect() const { return m_rcArrow; }
    QColor HoverColor() const { return m_colorHover; }
    // The caption's colour for the current skin and hover state.
    QColor CaptionColor() const;

signals:
    void sigBtnArrowClicked(bool bArrowUp);

public slots:
    void updateMouseMove();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_qstrText;
    bool m_bExitStyle = false;
    QImage m_imgNormal;
    QImage m_imgHover;
    QImage m_imgArrowDown;
    QImage m_imgArrowUp;
    QRect m_rcArrow;
    bool m_bHover = false;
    bool m_bOverArrow = false;
    bool m_bHasArrow = false;
    bool m_bArrowUp = false;
    QTimer m_timerCursor;
    QColor m_colorHover = Qt::transparent;
};

// A row of the tool bar's more panel: small icon left, caption right.
class ToolbarMoreButton : public QPushButton {
    Q_OBJECT
public:
    explicit ToolbarMoreButton(QWidget* parent = nullptr);

    void SetIconAndText(QString iconPath, QString text);
    QString Caption() const { return m_qstrText; }
    QColor BackgroundColor() const { return m_colorBk; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_qstrText;
    QImage m_imgIcon;
    QColor m_colorBk;
};

// The meeting room window as the application manager knows it; null when
// no room is open.
QWidget* CurrentMeetingRoomWidget();

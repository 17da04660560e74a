#pragma once
// The frame around a side panel of the room: it hosts one content widget
// and keeps it filling the frame, offers "关闭" and "弹出" in a small
// drop-down and reports its showing and hiding. Where it stands is the
// room's business.

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

class ResizeableWindowWidget : public QWidget {
    Q_OBJECT
public:
    explicit ResizeableWindowWidget(QWidget* parent = nullptr);

    void SetTitle(const QString& text);
    void SetTopStyle();
    void SetContentWidget(QWidget* widget);
    // 4 makes the drop button inert; other values change nothing.
    void SetPopupStyle(int style) { m_iPopupStyle = style; }
    void ShowPopup();
    void HidePopup();

    QFrame* frame = nullptr;
    QWidget* widgetTitle = nullptr;
    QLabel* labelTitle = nullptr;
    QPushButton* pushButtonTitleClose = nullptr;
    QPushButton* pushButtonDrop = nullptr;
    QFrame* frameContent = nullptr;
    QFrame* framePopup = nullptr;
    QPushButton* pushButtonClose = nullptr;
    QPushButton* pushButtonFloat = nullptr;
    QFrame* frameAttendee = nullptr;
    QWidget* widgetNameCircleList = nullptr;

signals:
    void floatAttendee();
    void pushClose();
    void visibleSignal(bool show);

private slots:
    void on_pushButtonClose_clicked();
    void on_pushButtonDrop_clicked();
    void on_pushButtonFloat_clicked();
    void on_pushButtonTitleClose_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_iPopupStyle = 2;
    QWidget* m_pContent = nullptr;
};

// The container of the attendee and chat panels: one colour, 8 px corners,
// square where it joins the room while docked.
class MeetingRoomDialog_WidgetAttendeeAndChat : public QWidget {
    Q_OBJECT
public:
    explicit MeetingRoomDialog_WidgetAttendeeAndChat(QWidget* parent = nullptr);
    void SetPanelWindowFlags(Qt::WindowFlags flags);
    void SetBorderColor(QColor colour);
    bool IsFloating() const { return m_bFloating; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bFloating = false;
    QColor m_colour;
};

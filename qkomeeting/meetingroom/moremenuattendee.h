#pragma once
// The attendee panel's more menu: open all cameras, close all cameras,
// and (for the meeting's creator who is not host) take the host role back.
// Which buttons show follows from the height the panel gives it alone.

#include <QWidget>

class QFrame;
class QToolButton;

class MoreMenuAttendee : public QWidget {
    Q_OBJECT
public:
    explicit MoreMenuAttendee(QWidget* parent = nullptr);

    QFrame* frame = nullptr;
    QToolButton* toolButtonAllOpenCamera = nullptr;
    QToolButton* toolButtonAllCloseCamera = nullptr;
    QToolButton* toolButtonRetrieveHost = nullptr;

    // The height the panel gives the menu: 145 for a creator who is not
    // host now (the host item shows), else 100.
    static int MenuHeight(bool createdBySameAccount, int myRole);

private slots:
    void on_toolButtonAllOpenCamera_clicked();
    void on_toolButtonAllCloseCamera_clicked();
    void on_toolButtonRetrieveHost_clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
};

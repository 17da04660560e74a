#pragma once
// The incoming-invitation pop-up in the lower right corner of the screen:
// the inviter's avatar and name, Refuse and Join. It closes itself after
// five seconds and deletes itself when it closes.

#include <QDialog>
#include <QPoint>
#include <QRect>

class ContactWgt;
class QTimer;

namespace Ui {
class mainui_invitationdlg;
}

class mainui_invitationdlg : public QDialog {
    Q_OBJECT
public:
    // inviter: the name the avatar shows letters of; name: the text beside it.
    mainui_invitationdlg(QWidget* parent, QString inviter, QString name);
    ~mainui_invitationdlg() override;

    // Top-left corner that puts the pop-up's lower right corner on the task
    // bar at the right edge: the first screen and the primary screen's
    // available area give the task bar's height.
    static QPoint CornerPosition(const QRect& firstScreen, const QRect& available);

    ContactWgt* avatar() const { return m_pAvatar; }
    QTimer* stayTimer() const { return m_pTimer; }

public slots:
    void on_refuseButton_clicked();
    void on_joinButton_clicked();
    void myStay();

private:
    Ui::mainui_invitationdlg* ui;
    ContactWgt* m_pAvatar = nullptr;
    QTimer* m_pTimer = nullptr;
    int m_iTicks = 0;
};

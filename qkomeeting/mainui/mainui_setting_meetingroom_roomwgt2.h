#pragma once
// The account's rights ("账号权益": organisation, capacity, meeting length,
// expiry) over the dimmed main window, and the capacity upgrade dialog with
// the server's contact text.

#include "settingwidgets.h"

#include <QDialog>
#include <QPoint>
#include <QWidget>

class QLabel;
class QPushButton;
class MainUi_Setting_MeetingRoom_UpgradeDlg;

class MainUi_Setting_MeetingRoom_RoomWgt2 : public QWidget {
    Q_OBJECT
public:
    explicit MainUi_Setting_MeetingRoom_RoomWgt2(QWidget* parent = nullptr);
    ~MainUi_Setting_MeetingRoom_RoomWgt2() override;

    // Called in this order: the capacity text depends on the organisation.
    void SetOrgName(const QString& name);
    void SetCapacity(int count);
    void SetExpiryTime(const QString& text);
    void SetSingleDuration(int minutes);

    MainUi_Setting_MeetingRoom_UpgradeDlg* UpgradeDialog() const { return m_pUpgradeDlg; }
    QLabel* labelOrgText = nullptr;
    QLabel* labelVolumeText = nullptr;
    QLabel* labelTimeText = nullptr;
    QLabel* labelDateText = nullptr;
    QPushButton* pushButtonUpgrade = nullptr;
    QPushButton* pushButtonClose = nullptr;

signals:
    void showGrayWindow();
    void hideGrayWindow();

public slots:
    void OnBtnUpgrade();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_bPressed = false;
    QString m_qstrOrgName;
    QPoint m_pressPos;
    MainUi_Setting_MeetingRoom_UpgradeDlg* m_pUpgradeDlg = nullptr;
};

class MainUi_Setting_MeetingRoom_UpgradeDlg : public settingui::DragDialog {
    Q_OBJECT
public:
    explicit MainUi_Setting_MeetingRoom_UpgradeDlg(QWidget* parent = nullptr);
    ~MainUi_Setting_MeetingRoom_UpgradeDlg() override;

    // The first line goes above, the rest below, each trimmed; without a
    // line feed the whole text goes below.
    void SetContactText(const QString& text);

    QLabel* labelUpgradeText1 = nullptr;
    QLabel* labelUpgradeText2 = nullptr;
    QPushButton* pushButton = nullptr;
    QPushButton* pushButtonOK = nullptr;

signals:
    void closeRoomwgt2();

public slots:
    void on_pushButton_clicked();
};

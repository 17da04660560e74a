/*
 * Declares the page as a plain QWidget whose controls are public pointers, set once in the
 * constructor and owned through Qt's parent tree. Outside code can read or drive the controls
 * directly, while storing stays in the private slots and helpers.
 */
#pragma once
// The "会议室" page of the settings window: the personal room and its link,
// the account's rights, and the defaults of meetings the user starts.

#include <QWidget>

class ComboBoxListForMainUi;
class MainUi_Setting_MeetingRoom_RoomWgt2;
class MessageTip;
class QCheckBox;
class QLabel;
class QPushButton;

class MainUi_Setting_MeetingRoomWgt : public QWidget {
    Q_OBJECT
public:
    // The second argument has no effect on the page.
    MainUi_Setting_MeetingRoomWgt(QWidget* parent = nullptr, int unused = 1);
    ~MainUi_Setting_MeetingRoomWgt() override;

    // Fills every control from the stored values; stores nothing.
    void LoadSettings();
    // The main window the rights panel is placed in (default: the manager's).
    void SetMainWindowForPanel(QWidget* main) { m_mainForPanel = main; }
    // Null until the rights button has been pressed once with a main window available.
    MainUi_Setting_MeetingRoom_RoomWgt2* RightsPanel() const { return m_pRoomWgt2; }
    static QString CustomerId();

    QLabel* labelMeetingId = nullptr;
    QLabel* labelMeetingLink = nullptr;
    QPushButton* btnViewRights = nullptr;
    QPushButton* btnCopyMeetingLink = nullptr;
    ComboBoxListForMainUi* comboBoxEnterRange = nullptr;
    ComboBoxListForMainUi* comboBoxSlientMode = nullptr;
    ComboBoxListForMainUi* comboBoxEnterMeetingTip = nullptr;
    QCheckBox* shareDesktopCheckBox = nullptr;
    QCheckBox* alarmInOutCheckBox = nullptr;
    QCheckBox* checkBoxWaterMark = nullptr;
    QCheckBox* chkBanScreenShot = nullptr;
    QCheckBox* checkBoxSaveMeetingMsg = nullptr;
    QLabel* labelSaveMeetingContent = nullptr;
    QLabel* labelForbidScreenShotTip = nullptr;
    MessageTip* Tip() const { return m_pTip; }

signals:
    void showGrayWindow();
    void hideGrayWindow();

public slots:
    // Changing the index here emits sigSaveMeetingRange unless the box's signals are blocked, as
    // LoadSettings does.
    void SetSelectRange(int iScop);

private slots:
    void on_comboBoxSlientMode_activated(int index);
    void on_comboBoxSlientMode_currentIndexChanged(int index);
    void on_comboBoxEnterMeetingTip_activated(int index);
    void on_comboBoxEnterMeetingTip_currentIndexChanged(int index);
    void on_alarmInOutCheckBox_clicked(bool checked);
    void on_shareDesktopCheckBox_clicked(bool checked);
    void on_checkBoxSaveMeetingMsg_clicked(bool checked);
    void on_checkBoxWaterMark_clicked(bool checked);
    void on_chkBanScreenShot_clicked(bool checked);
    void on_comboBoxEnterRange_currentIndexChanged(int index);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    void StoreMuteMode(int index);
    void StoreReminder(int index);
    // Shows the ban on the watermark box and passes it on to CGlobal.
    void ApplyBan(bool on);
    void OpenRights();

    // Container of the rows below the admission range; positions of its children need its own
    // position added to become page coordinates.
    QWidget* widget = nullptr;
    QLabel* label_14 = nullptr;
    MainUi_Setting_MeetingRoom_RoomWgt2* m_pRoomWgt2 = nullptr;
    MessageTip* m_pTip = nullptr;
    // A bare pointer that is not owned, so the window has to outlive its use in OpenRights.
    QWidget* m_mainForPanel = nullptr;
};

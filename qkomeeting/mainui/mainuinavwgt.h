#pragma once
// The dark bar on the left of the main window: the user's head (opens the
// profile pop-up), the meeting button and the settings button. Clicks go
// out as navigation ids 0 (profile), 1 (meetings) and 2 (settings).

#include <QWidget>

class MainUiNavWgtButton;
class PushButtonProfile;
class QFrame;

class MainUiNavWgt : public QWidget {
    Q_OBJECT
public:
    explicit MainUiNavWgt(QWidget* parent = nullptr);

    void SelectMeetingButton();
    void SelectSettingButton();
    bool IsProfileChecked() const;
    void SetProfileChecked(bool checked);

    PushButtonProfile* ProfileButton() const { return profileButton; }
    MainUiNavWgtButton* MeetingButton() const { return meetingButton2; }
    MainUiNavWgtButton* SettingButton() const { return settingButton2; }

signals:
    void sigNavButtonClicked(int iID);

public slots:
    void updateUserHead();
    void on_profileButton_clicked(bool checked);
    void on_meetingButton2_clicked(bool checked);
    void on_settingButton2_clicked(bool checked);

private:
    QFrame* navFrame;
    PushButtonProfile* profileButton;
    QFrame* frame;
    MainUiNavWgtButton* meetingButton2;
    MainUiNavWgtButton* settingButton2;
};

#pragma once
// The main window's home page: six action buttons on the left and, on the
// right, a title strip with the minimise and close buttons above the stack
// of meeting pages. It relays its pages' meeting and grey-window requests.

#include <QWidget>

class MainUIMeetingJoinWgt;
class MainUiMeetingMyMeetingFrm;
class MainUiMyMeetingManagerFrm;
class MainUiMeetingAppointMeeting;
class MainUIMeetingStartWgt;
class MainUIScreenShareWgt;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class SelectButton;

class MainUiMeetingWgt : public QWidget {
    Q_OBJECT
public:
    explicit MainUiMeetingWgt(QWidget* parent = nullptr);
    ~MainUiMeetingWgt() override;

    // Back to the my-meetings entry (the main window's logout).
    void ResetToMyMeetings();
    MainUIMeetingStartWgt* GetStartWgt() const { return m_pStartWgt; }
    MainUIMeetingJoinWgt* GetJoinWgt() const { return m_pJoinWgt; }
    MainUiMeetingAppointMeeting* GetAppointWgt() const { return m_pAppointWgt; }
    MainUiMyMeetingManagerFrm* GetManagerFrm() const { return m_pManagerFrm; }
    MainUiMeetingMyMeetingFrm* GetMyMeetingFrm() const;
    MainUIScreenShareWgt* GetScreenShareWgt() const { return m_pScreenShareWgt; }
    int CurrentIndex() const { return m_iCurrentIndex; }
    SelectButton* Button(int index) const;
    // The page each entry shows, in entry order (0 my meetings … 5 assistant).
    QWidget* Page(int index) const;
    QStackedWidget* Stack() const { return stackedWidget; }

signals:
    void mySig_Min();
    void mySig_Max(bool bMax);
    void mySig_Close();
    void MainUiMeetingSignal(int msg, uint param);
    void showGrayWindow();
    void hideGrayWindow();

public slots:
    void myMinSlot();
    void myCloseSlot();
    void slotJoinEvent(int msg, uint param);
    void mySlotWhichItemSelect(uint index);
    void on_minButton_clicked();
    void on_closeButton_clicked();
    void editMetting(int id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void ShowManagerFrame();
    void OnAppointMeetingSuccess();

    QFrame* frame_left = nullptr;
    QWidget* widget_3 = nullptr;
    QLabel* barCode = nullptr;
    QFrame* frameScanText = nullptr;
    QLabel* scanText1 = nullptr;
    QLabel* scanText2 = nullptr;
    QWidget* widgetMainUiTitle = nullptr;
    QPushButton* minButton = nullptr;
    QPushButton* closeButton = nullptr;
    QStackedWidget* stackedWidget = nullptr;

    SelectButton* m_buttons[6] = {};
    MainUiMyMeetingManagerFrm* m_pManagerFrm = nullptr;
    MainUIMeetingJoinWgt* m_pJoinWgt = nullptr;
    MainUIMeetingStartWgt* m_pStartWgt = nullptr;
    MainUIScreenShareWgt* m_pScreenShareWgt = nullptr;
    MainUiMeetingAppointMeeting* m_pAppointWgt = nullptr;
    QWidget* m_pAssistantWgt = nullptr;
    int m_iCurrentIndex = -1;
    // The stack's height fixed at the first layout (see resizeEvent).
    int m_iStackHeight = -1;
};

#pragma once
// The schedule form: theme, start and end, number kind, password and the
// meeting's options; it creates an appointment, or changes one in edit mode,
// through the signalling controller's blocking web-API calls.

#include <QDateTime>
#include <QWidget>

#include <functional>

struct AppointmentInfoAll;
class ComboBoxListForMainUi;
class MessageTip;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class SelectDateTimeWidget;

class MainUiMeetingAppointMeeting : public QWidget {
    Q_OBJECT
public:
    explicit MainUiMeetingAppointMeeting(QWidget* parent = nullptr);

    void resetUI();
    void scrollToTop();
    // Edit mode for the appointment, filled from the record (the caller's).
    void setAppointModifyInfo(int iAppointId, AppointmentInfoAll* pAttend);
    bool IsModifyMode() const { return m_bAppointModify; }
    SelectDateTimeWidget* Picker() const { return m_pDateTimeWidget; }
    MessageTip* HoverTip() const { return m_pMessageTip; }
    QScrollArea* ScrollArea() const { return scrollAreaAppoint; }

    // The clock the defaults and the start check read (local time).
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    void sigAppointMeetingSuccess();
    void sigReturnAppointPlantDetailed(int iAppointId, bool bGetShortUrl);

public slots:
    void on_comboBoxMeetingNo_currentIndexChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Where a pop-up showing `body` of itself, asked at `top`, cuts none of
    // the form's rows (not above `least`).
    int RowSafeTop(int top, int least, int left, const QRect& body) const;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildForm();
    // Date and time fields as wide as their widest text in the current font.
    void FitDateTimeFields();
    void initSlotMap();
    void setDefaultDateTime();
    void updateEndDateTime();
    void refreshMeetingScope();
    void OnPasswordSwitch(int state);
    void OnForbidScreenShot(int state);
    void OnDateTimeSelected(int year, int month, int day, int hour, int minute, int second);
    void OnOkClicked();
    void Submit(const QDateTime& start, const QDateTime& end, const QString& password);
    // The answers new and changed appointments share: 10217 and 10201.
    bool HandleRefusal(int ret);
    void OnScopeRefused();
    void OnOrganisationChanged();
    void Tip(const QString& text);
    bool FourToSixDigits() const;
    void SetLabelGrey(QLabel* label, bool grey);
    static void StyleTextField(QLineEdit* field);
    QDateTime Now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

    QLabel* labelTitle;
    QPushButton* pushButtonBack;
    QScrollArea* scrollAreaAppoint;
    QWidget* scrollAreaWidgetAppointContents;
    QLabel* labelMeetTitle;
    QLineEdit* lineEditTitle;
    QLabel* labelStartDate;
    QLineEdit* lineEditFromDate;
    QLineEdit* lineEditFromTime;
    QLabel* labelEndDate;
    QLineEdit* lineEditEndDate;
    QLineEdit* lineEditEndTime;
    QLabel* labelType;
    ComboBoxListForMainUi* comboBoxMeetingNo;
    QLabel* labelPassword;
    QCheckBox* checkBoxPassword;
    QLineEdit* lineEditPassword;
    QLabel* labelAutoMute;
    ComboBoxListForMainUi* comboBoxAutoMute;
    QLabel* labelMeetingScope;
    ComboBoxListForMainUi* comboBoxMeetingScope;
    QLabel* labelShareRight;
    ComboBoxListForMainUi* comboShareRight;
    QLabel* labelVideoSwitch;
    QCheckBox* checkVideoSwitch;
    QLabel* labelAdvanceEnterMeeting;
    QLabel* labelAdvanceEnterMeetingTips;
    QCheckBox* checkAdvanceEnterMeeting;
    QLabel* labelShareWatermark;
    QCheckBox* checkShareWatermark;
    QLabel* labelForbidScreenShot;
    QLabel* labelForbidScreenShotTips;
    QCheckBox* checkForbidScreenShot;
    QPushButton* pushButtonOk;

    SelectDateTimeWidget* m_pDateTimeWidget = nullptr;
    QObject* m_pCurrentObj = nullptr;
    bool m_bAppointModify = false;
    int m_iAppointID = 0;
    MessageTip* m_pMessageTip = nullptr;
    bool m_bNeedReset = true;
    static bool s_bLastPrivateLogin;
    std::function<QDateTime()> m_clock;
};

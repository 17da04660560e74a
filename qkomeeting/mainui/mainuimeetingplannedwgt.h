/*
 * Holds the widgets and meeting data of a single row and declares the setters that fill it.
 * Callers give number, start and end to SetMeetingInfo before showing the row; the show event then
 * composes the time line, and the button acts on the stored id, unicode and password.
 */
#pragma once
// One row of the planned list: an optional day title, start, end and
// number, the series mark, the theme, and a start (creator) or join button.
// A click on the row asks for the appointment's detail page.

#include <QDateTime>
#include <QElapsedTimer>
#include <QWidget>

#include <string>

class QFrame;
class QLabel;
class QPushButton;

class MainUiMeetingPlannedWgt : public QWidget {
    Q_OBJECT
public:
    MainUiMeetingPlannedWgt(QWidget* parent, int iAppointID);

    void SetActionType(int iType);
    void SetMeetingInfo(std::string szAMeetingID, std::string strUnicode, std::string strPassword, QDateTime start,
                        QDateTime end);
    void SetTitleDay(const QString& text);
    void SetTitleDate(const QString& text);
    void ShowTitleDate(bool show);
    void SetTitle(const QString& text);
    void SetDateTimeText(const QString& text);
    // Takes effect at the next SetDateTimeText or show event, not at once.
    void SetCycleMeeting(bool cycle) { m_bCycleMeeting = cycle; }
    void HideTitleLine();
    void SetAppointID(int id) { m_iAppointID = id; }

    int GetAppointID() const { return m_iAppointID; }
    bool IsShowTitleDate() const { return m_bShowTitleDate; }
    QDateTime GetStartTime() const { return m_startTime; }
    int ActionType() const { return m_action; }
    // Returns the formatted number, not the text given to SetMeetingInfo.
    std::string MeetingNumber() const { return m_strAMeetingID; }

    void StartMeeting();
    void EnterMeeting();

signals:
    void meetingPlannedWgtSignalScheduleDetail(int id);

private slots:
    void on_actionButton_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* wgtTitleDate;
    QLabel* lbTitleDay;
    QLabel* lbTitleDate;
    QFrame* line;
    QWidget* widget;
    QWidget* infoWidget;
    QLabel* dateTimeLabel;
    QLabel* titleLabel;
    QPushButton* pbCycleMeet;
    QWidget* middleWidget;
    QWidget* actionWidget;
    QPushButton* actionButton;

    int m_iAppointID;
    // 1 starts the meeting, 2 joins it; the constructor sets 1.
    int m_action = 0;
    std::string m_strAMeetingID;
    std::string m_strUnicode;
    std::string m_strPassword;
    QDateTime m_startTime;
    QDateTime m_endTime;
    // Global position of the last press, compared on release to tell a click from a drag.
    QPoint m_pressPos;
    // What ShowTitleDate last asked for, independent of whether the row is visible.
    bool m_bShowTitleDate = true;
    bool m_bCycleMeeting = false;
};

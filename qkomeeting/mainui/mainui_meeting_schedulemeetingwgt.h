/*
 * Declares a Qt page that is bound to one appointment id when it is built and is filled afterwards
 * through separate calls for the record, the recurrence and a stored invite link. The values live
 * in private members, and the small const accessors read straight from those. Clicks arrive in the
 * public slots, and the signals carry an id, a record pointer or a message number outwards. Posted
 * messages enter by value through one further slot beside the click slots.
 */
#pragma once
// The read-only detail page of one scheduled meeting in my meetings. The
// creator may start, modify, cancel and share it; anyone else may join and
// share. The page changes nothing itself: the my-meetings frame reacts to
// its signals.

#include "meetinglistrecords.h"

#include <komeetingdll/komsgpayload.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

// The class holds pointers to these types, so their names are enough here and an includer is
// spared their headers. AppointmentInfoAll is a value member and needs its full definition.
class MeetingDetailPersonsScrollArea;
class QLabel;
class QPushButton;
class QScrollArea;

class MainUi_Meeting_ScheduleMeetingWgt : public QWidget {
    Q_OBJECT
public:
    MainUi_Meeting_ScheduleMeetingWgt(QWidget* parent, int appointId);
    ~MainUi_Meeting_ScheduleMeetingWgt() override;

    void ClearInfo();
    // Recurrence data is not part of the SetAppointInfo call, so a caller showing a repeating
    // meeting has two calls to make.
    void SetCycleInfo(const QString& recurrence, const std::string& relateId, int64_t recurrenceEnd, bool editLocked);
    // False for a null record (nothing changes). The page keeps its own copy.
    bool SetAppointInfo(AppointmentInfoAll* record, bool buildLink);
    void SetStoredInviteUrl(const QString& url);

    // Read-only views for the frame and the tests.
    int AppointId() const { return m_iAppointId; }
    bool IsCreatorView() const { return m_bCreator; }
    QString LongInviteUrl() const { return m_qstrLongUrl; }
    QString ShortInviteUrl() const { return m_qstrShortUrl; }
    // The link a share hands on: stored, else short, else long.
    QString ShareUrl() const;

    // The widget pointers are public and start as null, so code that uses one has to run after the
    // widgets were created.
    QPushButton* pbBack = nullptr;
    QPushButton* pushButtonBack = nullptr;
    QScrollArea* scrollAreaPlantAppointDetail = nullptr;
    QWidget* scrollAreaWidgetPlantAppointDetailContents = nullptr;
    QLabel* labelTitle = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* labelStartTime = nullptr;
    QLabel* startTimeLabel = nullptr;
    QLabel* lbCycleInfo = nullptr;
    QPushButton* pbOpenCycleInfo = nullptr;
    QLabel* labelMeetNum = nullptr;
    QLabel* meetingNum = nullptr;
    QPushButton* pbCopy = nullptr;
    QLabel* labelPassword = nullptr;
    QLabel* passwordLabel = nullptr;
    QLabel* labelAutoMute = nullptr;
    QLabel* autoMuteLabel = nullptr;
    QLabel* labelShareRight = nullptr;
    QLabel* labelShareRightInfo = nullptr;
    QLabel* labelMeetingScope = nullptr;
    QLabel* labelMeetingScopeInfo = nullptr;
    QLabel* labelMeetingSeetings = nullptr;
    QLabel* labelMeetingCloseCameraInfo = nullptr;
    QLabel* labelMeetingCloseCamera = nullptr;
    QLabel* labelAdvanceEnterMeetingInfo = nullptr;
    QLabel* labelAdvanceEnterMeeting = nullptr;
    QLabel* labelShareWaterInfo = nullptr;
    QLabel* labelShareWater = nullptr;
    QLabel* labelForbidScreenShotInfo = nullptr;
    QLabel* labelForbidScreenShot = nullptr;
    QLabel* labelAttendee = nullptr;
    QLabel* attendeeCountLabel = nullptr;
    MeetingDetailPersonsScrollArea* scrollArea = nullptr;
    QPushButton* pushButtonUpdate = nullptr;
    QPushButton* pushButtonCancel = nullptr;
    QPushButton* pushButtonShare = nullptr;
    QPushButton* pushButtonStart = nullptr;
    QPushButton* joinButton = nullptr;

signals:
    void scheduleMeetingSignalBack(int iAppointID);
    // The record travels as a bare pointer, which says nothing about its lifetime; a receiver that
    // needs the data later has to copy it.
    void sigScheduleMeetingSignalUpdate(int id, AppointmentInfoAll* pAttend);
    void scheduleMeetingSignalCancel(int id);
    void scheduleMeetingSignalShare(int id);
    // Unlike the cancel and share signals this one hands over a message number and a pointer-sized
    // word.
    void scheduleMeetingSignalStart(int msg, uintptr_t wParam);
    void showGrayWindow();
    void hideGrayWindow();

public slots:
    void on_pbBack_clicked();
    void on_pushButtonBack_clicked();
    void on_pushButtonUpdate_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonShare_clicked();
    void on_pushButtonStart_clicked();
    void on_pbCopy_clicked();
    void on_pbOpenCycleInfo_clicked();
    void on_pushButtonJoin_clicked();
    void on_middleLayerPostMsg(KoMsgPayload payload);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The single-field setters are private, so outside code changes the page through whole calls
    // such as SetAppointInfo or ClearInfo.
    void SetMeetingTheme(const QString& theme);
    void SetStartTimeText(const QString& text);
    void SetEndTimeText(const QString& text);
    void SetPassword(const QString& password);
    void SetAttendeeCount(int count);
    void SetJoinCloseCamera(bool on);
    void SetAutoMuteMode(int mode);
    void SetAttendeeList(const QList<QString>& names, const QList<int>& colours);
    void SetMeetingNumber(const QString& number);
    void BuildInviteUrl();
    void LayOut(int base);

    int m_iAppointId = 0;
    AppointmentInfoAll m_record;
    QString m_qstrTheme;
    QString m_qstrStartText;
    QString m_qstrEndText;
    // Real date values are held beside the display texts, so a time can be compared without
    // parsing a string back.
    QDateTime m_start;
    QDateTime m_end;
    QString m_qstrInviter;
    QString m_qstrPassword;
    QString m_qstrNumber;
    QString m_qstrShareTheme;
    int m_iAttendeeCount = 0;
    // The three links stay in separate members because the long and the short one are also handed
    // out on their own, not just through ShareUrl.
    QString m_qstrLongUrl;
    QString m_qstrShortUrl;
    QString m_qstrStoredUrl;
    QString m_qstrRecurrence;
    std::string m_strRelateId;
    int64_t m_iRecurrenceEnd = 0;
    bool m_bEditLocked = false;
    bool m_bCreator = false;
    // A short link is taken only as the answer to this page's own request.
    bool m_bShortUrlPending = false;
};

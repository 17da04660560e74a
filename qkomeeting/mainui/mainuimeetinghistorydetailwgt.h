#pragma once
// A past meeting's detail page: theme, times, type and attendees; its
// creator exports the minutes, and the record can be deleted (the creator
// confirms first).

#include <QList>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;

class MainUiMeetingHistoryDetailWgt : public QWidget {
    Q_OBJECT
public:
    MainUiMeetingHistoryDetailWgt(QWidget* parent, int id);

    void ClearInfo();
    void SetHistoryId(int id) { m_iHistoryId = id; }
    void SetCreatorId(int id) { m_iCreatorId = id; }
    void SetMeetingTheme(const QString& theme);
    void SetStartTimeText(const QString& text);
    void SetEndTimeText(const QString& text);
    void SetMeetingTypeText(const QString& text);
    void SetPassword(const QString& text);
    void SetAttendeeCount(int count);
    void SetAttendeeList(const QList<QString>& names);
    void SetMinutesUrl(const QString& url) { m_qstrMinutesUrl = url; }

    // The file name offered for the minutes at `url`: the last part of its
    // decoded path, reduced to a plain file name ("" when none is left).
    static QString MinutesFileName(const QString& url);
    // "<user data>/record/note", made when missing.
    static QString NotesFolder();

signals:
    void myMeetingSignalBackFromHistoryDetail(bool bResetStatus);
    void sigDeleteHistory(int id);
    void myMeetingSignalExportSummary(int id);
    void showGrayWindow();
    void hideGrayWindow();

public slots:
    void on_pbBack_clicked();
    void on_back();
    void slotExport();
    void slotDelete();

private:
    void DeleteRecord();
    bool IsCreator() const;

    QPushButton* pbBack;
    QPushButton* pushButtonBack;
    QFrame* frame;
    QLabel* titleLabel;
    QLabel* startTimeLabel;
    QLabel* endTimeLabel;
    QLabel* typeLabel;
    QLabel* attendeeCountLabel;
    QLabel* passwordLabel;
    QScrollArea* scrollArea;
    QPushButton* pushButtonDelete;
    QPushButton* pushButtonExport;

    int m_iId;
    int m_iHistoryId = 0;
    int m_iCreatorId = 0;
    QString m_qstrTheme;
    QString m_qstrMinutesUrl;
};

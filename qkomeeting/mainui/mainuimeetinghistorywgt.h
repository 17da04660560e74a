/*
 * Declares three separate widgets that do not call one another; the code that builds the list
 * creates, fills and places them. The row is the only one that reports back, through its signal.
 */
#pragma once
// The past list's pieces: one past meeting's row (times, number, theme; a
// click hands on its entry), the list's empty view, and the date title row
// of a day.

#include "meetinglistrecords.h"

#include <QPoint>
#include <QWidget>

class QFrame;
class QLabel;

class MainUiMeetingHistoryWgt : public QWidget {
    Q_OBJECT
public:
    MainUiMeetingHistoryWgt(QWidget* parent, int id);

    void SetMeetingInfo(MeetingDetailInfo& meetingInfo);
    void SetTheme(QString theme);
    int GetId() const { return m_iId; }
    QString Theme() const { return m_qstrTheme; }

signals:
    // Passes a reference to the row's own m_info, not a copy: a change made by the receiver stays
    // in the row, and the reference is valid only as long as the row exists.
    void historyWgtClicked(MeetingDetailInfo& meetingInfo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* widget;
    QWidget* infoWidget;
    QWidget* middleWidget;
    QLabel* dateTimeLabel;
    QLabel* titleLabel;
    int m_iId;
    QString m_qstrTheme;
    MeetingDetailInfo m_info;
    // Global position of the last press, compared with that of the release to recognise a click.
    QPoint m_pressPos;
};

class MainUIMeetingHistoryBlankWgt : public QWidget {
    Q_OBJECT
public:
    explicit MainUIMeetingHistoryBlankWgt(QWidget* parent = nullptr);
    void SetBlankState(bool bEmpty);
    QString Text() const;

private:
    QFrame* frmFrame;
    QLabel* lblImage;
    QLabel* lblNoHistoryMetting;
};

class MeetingListDateTitle : public QWidget {
    Q_OBJECT
public:
    explicit MeetingListDateTitle(QWidget* parent = nullptr);
    void setDateTimeText(const QString& text);
    void setDateText(const QString& text);
    void setFirstTitleStyle();
    QString DayText() const;

private:
    QLabel* dateTimeLabel;
    QLabel* lbDate;
    QFrame* line;
};

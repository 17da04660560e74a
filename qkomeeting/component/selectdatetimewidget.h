#pragma once
// The pop-up that picks a day, an hour and a minute for an appointment:
// a Monday-first month of six weeks beside an hour and a minute column.

#include <QDateTime>
#include <QDialog>
#include <QMap>

#include <functional>

class QPushButton;

namespace Ui {
class SelectDateTimeWidget;
}

class SelectDateTimeWidget : public QDialog {
    Q_OBJECT
public:
    // Where it shows itself, in its own coordinates (the rest is cut away
    // or see-through).
    QRect BodyRect() const;
    explicit SelectDateTimeWidget(QWidget* parent = nullptr);
    ~SelectDateTimeWidget() override;

    // -1 for year, month or day takes that part of today.
    void setDateTime(int year, int month, int day, int hour, int minute, int second);

    // Gregorian calendar helpers; the weekday is 0 for Sunday to 6 for Saturday.
    static bool IsLeapYear(int year);
    static int DaysOfMonth(int year, int month);
    static int WeekdayOf(int year, int month, int day);

    // The local wall clock; replaceable so that "today" can be fixed.
    void SetNowSource(std::function<QDateTime()> now) { m_now = std::move(now); }

signals:
    void sigDateTimeSelected(int year, int month, int day, int hour, int minute, int second);

public slots:
    void dateClicked();
    void hourClicked();
    void minuteClicked();

private slots:
    void on_pushButtonOK_clicked();
    void on_pushButtonPrevYear_clicked();
    void on_pushButtonNextYear_clicked();
    void on_pushButtonPrevMonth_clicked();
    void on_pushButtonNextMonth_clicked();
    void on_pushButton_now_clicked();
    void on_pushButton_clear_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshInterface();
    void initSlotMap();
    void refreshOkButton();
    bool isDateTimeValid() const;
    void styleFromDayTemplate(QPushButton* cell) const;
    void selectInColumn(QPushButton* cell);
    void onOutsidePress();

    Ui::SelectDateTimeWidget* ui;
    int m_iYear = 2020;
    int m_iMonth = 7;
    int m_iSelectedDay = 27;
    int m_iHour = 0;
    int m_iMinute = 0;
    int m_iSecond = 0;
    QString m_qstrSelectedStyle;
    QMap<int, QPushButton*> m_mapDayBtn;
    QMap<int, QPushButton*> m_mapHourBtn;
    QMap<int, QPushButton*> m_mapMinuteBtn;
    int m_iGridTop = 5;
    int m_iGridLeft = 15;
    std::function<QDateTime()> m_now;
};

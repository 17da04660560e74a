/*
 * Drives the date and time picker through its own child widgets, found by object name, and judges
 * it by cell texts, enabled flags and exact style sheet strings. The fixture gives the picker a
 * clock that reads m_now, so a test sets m_now first, then calls setDateTime, and only then looks
 * at the cells. A finished choice leaves through sigDateTimeSelected as six integers from year to
 * second, with -1 for a part that was not chosen. The label's language comes from QSettings, which
 * the fixture points into a temporary home.
 */
#include "qglobaldata.h"
#include "selectdatetimewidget.h"
#include "testenv.h"

#include <testsupport/temphome.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Compared as a whole string, so a change of one character in the widget's style breaks these
// tests even if it looks the same.
const QString kSelected = QStringLiteral("border:1px solid #1b90ff; border-radius: 4px;color:#2B2F37;");

// The 42 day cells in reading order (row by row, Monday first).
QList<QPushButton*> DayCells(SelectDateTimeWidget& w)
{
    // Only direct children count, and the sample button is left out by name; what remains must be
    // the 42 cells.
    QWidget* grid = w.findChild<QWidget*>(QStringLiteral("widgetMonthDay"));
    QList<QPushButton*> cells;
    for (QPushButton* b : grid->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (b->objectName() != QLatin1String("pushButtonDaySample"))
            cells.append(b);
    }
    // findChildren follows the order of the child list, not the position on screen, so the cells
    // are sorted by row (y) and then by x. The index arithmetic in the tests rests on this.
    std::sort(cells.begin(), cells.end(), [](QPushButton* a, QPushButton* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    return cells;
}

// Finds a cell by its exact text, so a minute below ten needs its leading zero ("05"). Buttons
// with an object name are skipped, and the result is null when no cell bears the text.
QPushButton* ColumnCell(SelectDateTimeWidget& w, const char* container, const QString& text)
{
    for (QPushButton* b : w.findChild<QWidget*>(QLatin1String(container))->findChildren<QPushButton*>()) {
        if (b->text() == text && b->objectName().isEmpty())
            return b;
    }
    return nullptr;
}

// The y of the container inside its parent is the scroll position: 0 shows the first cell at the
// top, negative values mean the column has moved up.
int ContainerTop(SelectDateTimeWidget& w, const char* container)
{
    return w.findChild<QWidget*>(QLatin1String(container))->y();
}

// Reads validity from the colour in the OK button's style, not from its enabled state. That a
// click on an invalid choice sends nothing is checked separately in ValidityAtTheMinuteBoundary.
bool OkLooksValid(SelectDateTimeWidget& w)
{
    return w.findChild<QPushButton*>(QStringLiteral("pushButtonOK"))->styleSheet().contains(QLatin1String("#5998FF"));
}

class DateTimePickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QSettings::setPath does not affect QSettings objects that already exist, so it has to
        // come before the first one made here.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_home.file(".config")));
        QSettings(QStringLiteral("Velmora"), QStringLiteral("Kolo")).remove(QStringLiteral("language"));
        // The lambda reads m_now when it is called, so a test moves the clock by assigning m_now
        // and need not set the source again.
        m_picker.SetNowSource([this] { return m_now; });
    }
    void TearDown() override
    {
        // Runs while m_home still exists, since members are destroyed after TearDown.
        // EnglishSettingChangesTheLabel leaves the key written.
        QSettings(QStringLiteral("Velmora"), QStringLiteral("Kolo")).remove(QStringLiteral("language"));
    }

    km::test::TempHome m_home;
    // Lies before the dates most tests choose, so their days are not past unless the test moves
    // the clock. m_now and m_home are declared before m_picker and therefore outlive it.
    QDateTime m_now{QDate(2020, 1, 1), QTime(8, 0, 0)};
    SelectDateTimeWidget m_picker;
};

} // namespace

TEST(DateTimePickerCalendar, LeapYearsMonthLengthsAndWeekdays)
{
    struct Case {
        int year;
        bool leap;
        int february;
    };
    // 1900 and 2100 divide by 100 but not by 400 and are common years; 2000 divides by 400 and is
    // a leap year.
    for (const Case& c : {Case{1900, false, 28}, Case{2000, true, 29}, Case{2023, false, 28}, Case{2024, true, 29},
                          Case{2100, false, 28}}) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(SelectDateTimeWidget::IsLeapYear(c.year), c.leap);
        EXPECT_EQ(SelectDateTimeWidget::DaysOfMonth(c.year, 2), c.february);
    }
    EXPECT_EQ(SelectDateTimeWidget::DaysOfMonth(2023, 1), 31);
    EXPECT_EQ(SelectDateTimeWidget::DaysOfMonth(2023, 4), 30);
    EXPECT_EQ(SelectDateTimeWidget::DaysOfMonth(2023, 12), 31);

    // Weekdays checked against QDate (0 Sunday … 6 Saturday), also across
    // the January/February shift and century years.
    for (const QDate& d : {QDate(2024, 1, 1), QDate(2023, 10, 1), QDate(2000, 2, 29), QDate(1900, 3, 1),
                           QDate(2024, 2, 1), QDate(2021, 12, 31), QDate(1999, 1, 15)}) {
        SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());
        // QDate counts Monday as 1 up to Sunday as 7, so the remainder by 7 turns only Sunday into
        // 0: 2023-10-01 gives 7 % 7 = 0, 2024-01-01 gives 1.
        EXPECT_EQ(SelectDateTimeWidget::WeekdayOf(d.year(), d.month(), d.day()), d.dayOfWeek() % 7);
    }
}

TEST_F(DateTimePickerTest, GridHasLeadingMonthAndTrailingCells)
{
    struct Case {
        int year, month;
        int leading;
        int firstLeading; // number of the first leading cell
        int days;
        int trailing;
    };
    // Example for October 2023: the 1st is a Sunday, so six cells lead; September has 30 days, so
    // they start at 30 - 6 + 1 = 25; 42 - 6 - 31 leaves 5 trailing cells.
    const Case cases[] = {
        {2024, 1, 0, 0, 31, 11},  // the 1st is a Monday
        {2023, 10, 6, 25, 31, 5}, // the 1st is a Sunday, 31 days
        {2024, 2, 3, 29, 29, 10}, // the 1st is a Thursday; leap year
        {2023, 2, 2, 30, 28, 12},
        {1900, 2, 3, 29, 28, 11}, // no leap year
        {2000, 2, 1, 31, 29, 12},
        {2025, 1, 2, 30, 31, 9},  // the days before come from December of the year before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2").arg(c.year).arg(c.month).toStdString());
        // Days before the clock's date are disabled, so for 1900 and 2000 the clock goes back to
        // 1899; otherwise the check that the month's own cells are enabled would fail.
        if (c.year < 2020)
            m_now = QDateTime(QDate(1899, 1, 1), QTime(0, 0));
        else
            m_now = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        // No month has a day 40, so no cell is marked and each cell of the month must show the
        // plain style expected below.
        m_picker.setDateTime(c.year, c.month, 40, 9, 0, 0);
        const QList<QPushButton*> cells = DayCells(m_picker);
        ASSERT_EQ(cells.size(), 42);
        // Checks the table row itself, so that a wrong row is not taken for a wrong grid.
        EXPECT_EQ(c.leading + c.days + c.trailing, 42);
        for (int i = 0; i < 42; ++i) {
            QPushButton* cell = cells[i];
            SCOPED_TRACE(i);
            if (i < c.leading) {
                EXPECT_EQ(cell->text().toInt(), c.firstLeading + i);
                EXPECT_FALSE(cell->isEnabled());
                EXPECT_EQ(cell->styleSheet(), QStringLiteral("border:0px;color:#BCBDBF;"));
            } else if (i < c.leading + c.days) {
                EXPECT_EQ(cell->text().toInt(), i - c.leading + 1);
                EXPECT_TRUE(cell->isEnabled());
                EXPECT_EQ(cell->styleSheet(), QStringLiteral("border:0px;color:#2B2F37;"));
            } else {
                EXPECT_EQ(cell->text().toInt(), i - c.leading - c.days + 1);
                EXPECT_FALSE(cell->isEnabled());
            }
        }
    }
}

TEST_F(DateTimePickerTest, PastDaysAreGreyTodayStaysSelectable)
{
    // Two seconds before midnight: the 15th must stay enabled, which shows that a day is greyed by
    // its date and not by the time left in it.
    m_now = QDateTime(QDate(2024, 6, 15), QTime(23, 59, 58));
    m_picker.setDateTime(2024, 6, 20, 10, 0, 0);
    const QList<QPushButton*> cells = DayCells(m_picker);
    // June 2024 starts on a Saturday: five leading cells.
    for (int d = 1; d <= 30; ++d) {
        SCOPED_TRACE(d);
        // Day 1 sits at index 5 after the five leading cells, hence 4 + d.
        QPushButton* cell = cells[4 + d];
        ASSERT_EQ(cell->text().toInt(), d);
        EXPECT_EQ(cell->isEnabled(), d >= 15);
    }
    EXPECT_EQ(cells[4 + 20]->styleSheet(), kSelected);

    // A past day that is chosen is still marked, but stays disabled.
    m_picker.setDateTime(2024, 6, 3, 10, 0, 0);
    EXPECT_EQ(DayCells(m_picker)[4 + 3]->styleSheet(), kSelected);
    EXPECT_FALSE(DayCells(m_picker)[4 + 3]->isEnabled());
    EXPECT_FALSE(OkLooksValid(m_picker));
}

TEST_F(DateTimePickerTest, ValidityAtTheMinuteBoundary)
{
    struct Case {
        QTime now;
        int hour, minute;
        bool valid;
    };
    const Case cases[] = {
        {QTime(10, 30, 0), 10, 30, true},        // the present minute at second 0
        {QTime(10, 30, 0, 900), 10, 30, true},   // milliseconds do not count
        {QTime(10, 30, 1), 10, 30, false},       // one second later it is past
        {QTime(10, 30, 59), 10, 31, true},
        {QTime(10, 30, 0), 10, 29, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString(QStringLiteral("hh:mm:ss.zzz")).toStdString() + " chosen " +
                     std::to_string(c.hour) + ":" + std::to_string(c.minute));
        m_now = QDateTime(QDate(2024, 6, 15), c.now);
        // The chosen second is 42 in each case, yet at 10:30:01 a choice of 10:30 is already past.
        // The choice therefore counts as 10:30:00 and its second has no part in the comparison.
        m_picker.setDateTime(2024, 6, 15, c.hour, c.minute, 42);
        EXPECT_EQ(OkLooksValid(m_picker), c.valid);
        // Created after setDateTime, so it counts only what the click on OK sends.
        QSignalSpy spy(&m_picker, &SelectDateTimeWidget::sigDateTimeSelected);
        // The window must be visible first, because the test tells an accepted click from a
        // refused one by whether the picker closes.
        m_picker.show();
        m_picker.findChild<QPushButton*>(QStringLiteral("pushButtonOK"))->click();
        ASSERT_EQ(spy.count(), c.valid ? 1 : 0);
        EXPECT_EQ(m_picker.isVisible(), !c.valid);
        if (c.valid) {
            const QList<QVariant> args = spy.first();
            EXPECT_EQ(args, (QList<QVariant>{2024, 6, 15, c.hour, c.minute, 42})); // the second goes out unchanged
        }
        m_picker.hide();
    }
}

TEST_F(DateTimePickerTest, DayMissingFromTheMonthIsInvalid)
{
    // April has 30 days and the clock stands in 2020, so the choice fails because the day does not
    // exist, not because it is past.
    m_picker.setDateTime(2024, 4, 31, 10, 0, 0);
    EXPECT_FALSE(OkLooksValid(m_picker));
    for (QPushButton* cell : DayCells(m_picker))
        EXPECT_NE(cell->styleSheet(), kSelected) << cell->text().toStdString();
    // Clicking a day makes it valid.
    QPushButton* day30 = nullptr;
    for (QPushButton* cell : DayCells(m_picker)) {
        // Cells of the neighbouring months are disabled, so the enabled flag makes sure the 30
        // found belongs to April.
        if (cell->isEnabled() && cell->text() == QLatin1String("30"))
            day30 = cell;
    }
    ASSERT_NE(day30, nullptr);
    day30->click();
    // The same button is read again after its click, so the picker has to restyle its cells in
    // place rather than replace them.
    EXPECT_EQ(day30->styleSheet(), kSelected);
    EXPECT_TRUE(OkLooksValid(m_picker));
}

TEST_F(DateTimePickerTest, ColumnsStopScrollingAtTheirEnds)
{
    struct Case {
        int hour, minute;
        int hourTop, minuteTop;
    };
    // A cell is 35 px high and the chosen one moves to the top: hour 5 gives -5 * 35 = -175. The
    // last seven cells cannot get there, so hours from 17 stop at -17 * 35 = -595 and minutes from
    // 53 at -1855. With -1 the same product gives +35.
    const Case cases[] = {
        {0, 0, 0, 0},          {5, 10, -175, -350},       {17, 53, -595, -1855},
        {20, 58, -595, -1855}, {23, 59, -595, -1855},     {-1, -1, 35, 35}, // nothing chosen: one cell down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
        m_picker.setDateTime(2024, 6, 15, c.hour, c.minute, 0);
        EXPECT_EQ(ContainerTop(m_picker, "widgetHourContainer"), c.hourTop);
        EXPECT_EQ(ContainerTop(m_picker, "widgetMinuteContainer"), c.minuteTop);
    }
    // At the end of the column the mark must follow the choice and not the top position: 17 is the
    // top cell here, but 20 is marked.
    m_picker.setDateTime(2024, 6, 15, 20, 58, 0);
    EXPECT_EQ(ColumnCell(m_picker, "widgetHourContainer", QStringLiteral("20"))->styleSheet(), kSelected);
    EXPECT_EQ(ColumnCell(m_picker, "widgetMinuteContainer", QStringLiteral("58"))->styleSheet(), kSelected);
    EXPECT_EQ(ColumnCell(m_picker, "widgetHourContainer", QStringLiteral("17"))->styleSheet(),
              QStringLiteral("border:0px solid #ffffff;color:#2B2F37;"));
}

TEST_F(DateTimePickerTest, NothingChosenShowsTodayAndWaitsForHourAndMinute)
{
    m_now = QDateTime(QDate(2024, 6, 15), QTime(10, 30, 0));
    m_picker.setDateTime(-1, -1, -1, -1, -1, -1);
    EXPECT_EQ(m_picker.findChild<QLabel*>(QStringLiteral("labelYearMonth"))->text(), QStringLiteral("2024年 6月"));
    // Today is marked although no date was passed, and it is the date that goes out at the end of
    // this test.
    EXPECT_EQ(DayCells(m_picker)[4 + 15]->styleSheet(), kSelected);
    for (const char* container : {"widgetHourContainer", "widgetMinuteContainer"}) {
        for (QPushButton* b : m_picker.findChild<QWidget*>(QLatin1String(container))->findChildren<QPushButton*>())
            EXPECT_NE(b->styleSheet(), kSelected) << b->text().toStdString();
    }
    EXPECT_FALSE(OkLooksValid(m_picker));

    // Hour and minute are both needed before OK turns valid; the hour is clicked first to see the
    // state in between.
    QPushButton* hour = ColumnCell(m_picker, "widgetHourContainer", QStringLiteral("11"));
    hour->click();
    EXPECT_EQ(hour->styleSheet(), kSelected);
    EXPECT_FALSE(OkLooksValid(m_picker)); // no minute yet
    const int top = ContainerTop(m_picker, "widgetHourContainer");
    QPushButton* minute = ColumnCell(m_picker, "widgetMinuteContainer", QStringLiteral("05"));
    minute->click();
    EXPECT_TRUE(OkLooksValid(m_picker));
    EXPECT_EQ(ContainerTop(m_picker, "widgetHourContainer"), top); // a click does not scroll

    // A second hour click moves the mark.
    ColumnCell(m_picker, "widgetHourContainer", QStringLiteral("12"))->click();
    EXPECT_NE(hour->styleSheet(), kSelected);

    QSignalSpy spy(&m_picker, &SelectDateTimeWidget::sigDateTimeSelected);
    m_picker.findChild<QPushButton*>(QStringLiteral("pushButtonOK"))->click();
    ASSERT_EQ(spy.count(), 1);
    // Hour 12 replaced 11, the date is today's from the clock, and the second stays -1 because
    // nothing set it.
    EXPECT_EQ(spy.first(), (QList<QVariant>{2024, 6, 15, 12, 5, -1}));
}

TEST_F(DateTimePickerTest, NowAndClearAnswerAtOnce)
{
    m_now = QDateTime(QDate(2024, 6, 15), QTime(10, 30, 7));
    // A date unlike the clock's, so that the first signal can only match if the button takes the
    // present time instead of the choice.
    m_picker.setDateTime(2025, 1, 2, 3, 4, 5);
    QSignalSpy spy(&m_picker, &SelectDateTimeWidget::sigDateTimeSelected);
    m_picker.show();
    m_picker.findChild<QPushButton*>(QStringLiteral("pushButton_now"))->click();
    EXPECT_FALSE(m_picker.isVisible());
    // The first button closed the picker, so it is shown again to see the second one close it too.
    m_picker.show();
    m_picker.findChild<QPushButton*>(QStringLiteral("pushButton_clear"))->click();
    EXPECT_FALSE(m_picker.isVisible());
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0], (QList<QVariant>{2024, 6, 15, 10, 30, 7}));
    EXPECT_EQ(spy[1], (QList<QVariant>{-1, -1, -1, -1, -1, -1}));
}

TEST_F(DateTimePickerTest, NavigationStopsAtTheCurrentYearButNotTheMonth)
{
    m_now = QDateTime(QDate(2024, 6, 15), QTime(10, 0));
    m_picker.setDateTime(2024, 1, 15, 10, 0, 0);
    QLabel* label = m_picker.findChild<QLabel*>(QStringLiteral("labelYearMonth"));
    auto click = [this](const char* name) { m_picker.findChild<QPushButton*>(QLatin1String(name))->click(); };
    // 2024 is the clock's year, so a step back by a year is refused, while the month button below
    // still goes from January 2024 to December 2023.
    click("pushButtonPrevYear");
    EXPECT_EQ(label->text(), QStringLiteral("2024年 1月"));
    click("pushButtonPrevMonth");
    EXPECT_EQ(label->text(), QStringLiteral("2023年 12月"));
    for (QPushButton* cell : DayCells(m_picker))
        EXPECT_FALSE(cell->isEnabled()) << cell->text().toStdString();
    // Returns to January 2024 and then goes to 2026, from where one year back is allowed again
    // because 2025 is not before the clock's year.
    click("pushButtonNextMonth");
    click("pushButtonNextYear");
    click("pushButtonNextYear");
    EXPECT_EQ(label->text(), QStringLiteral("2026年 1月"));
    click("pushButtonPrevYear");
    EXPECT_EQ(label->text(), QStringLiteral("2025年 1月"));
    // Twelve steps from January 2025 pass December once, so the year must go up by one.
    for (int i = 0; i < 12; ++i)
        click("pushButtonNextMonth");
    EXPECT_EQ(label->text(), QStringLiteral("2026年 1月"));
    // The chosen day stays through navigation.
    const QList<QPushButton*> cells = DayCells(m_picker);
    const auto marked = std::count_if(cells.begin(), cells.end(),
                                      [](QPushButton* b) { return b->styleSheet() == kSelected; });
    EXPECT_EQ(marked, 1);
}

TEST_F(DateTimePickerTest, EnglishSettingChangesTheLabel)
{
    QSettings(QStringLiteral("Velmora"), QStringLiteral("Kolo")).setValue(QStringLiteral("language"),
                                                                          QStringLiteral("English"));
    // The picker existed before the key was written, so setDateTime has to take up the language;
    // the change back to Chinese below checks it a second time.
    m_picker.setDateTime(2024, 6, 15, 10, 0, 0);
    EXPECT_EQ(m_picker.findChild<QLabel*>(QStringLiteral("labelYearMonth"))->text(), QStringLiteral("2024/6"));
    QSettings(QStringLiteral("Velmora"), QStringLiteral("Kolo")).setValue(QStringLiteral("language"),
                                                                          QStringLiteral("Chinese"));
    m_picker.setDateTime(2024, 6, 15, 10, 0, 0);
    EXPECT_EQ(m_picker.findChild<QLabel*>(QStringLiteral("labelYearMonth"))->text(), QStringLiteral("2024年 6月"));
}

TEST_F(DateTimePickerTest, PressOutsideClosesPressInsideKeeps)
{
    m_picker.setDateTime(2024, 6, 15, 10, 0, 0);
    m_picker.move(100, 100);
    m_picker.show();
    // Cursor position and signal argument are set to agree: a point inside the window with the
    // picker itself, then one to its right with null.
    QCursor::setPos(150, 150);
    emit QGlobalData::Instance()->sigMainUiSelectAppointDateTime(&m_picker);
    EXPECT_TRUE(m_picker.isVisible());
    QCursor::setPos(600, 150);
    emit QGlobalData::Instance()->sigMainUiSelectAppointDateTime(nullptr);
    EXPECT_FALSE(m_picker.isVisible());
}

TEST_F(DateTimePickerTest, WheelScrollsColumnsWithinLimits)
{
    m_picker.setDateTime(2024, 6, 15, 0, 0, 0);
    QWidget* column = m_picker.findChild<QWidget*>(QStringLiteral("widgetHour"));
    auto wheel = [column](int delta) {
        // The notch goes in as the vertical angle delta, sent straight to the widget. widgetHour
        // receives the event while widgetHourContainer inside it moves.
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(column, &e);
    };
    // The column moves by an eighth of the delta: -120 / 8 = -15 px.
    wheel(-120);
    EXPECT_EQ(ContainerTop(m_picker, "widgetHourContainer"), -15);
    wheel(-100); // 100 / 8 = 12 toward zero
    EXPECT_EQ(ContainerTop(m_picker, "widgetHourContainer"), -27);
    // 240 / 8 = 30 would take the column from -27 to +3, so it stops at 0.
    wheel(240);
    EXPECT_EQ(ContainerTop(m_picker, "widgetHourContainer"), 0);
    for (int i = 0; i < 100; ++i)
        wheel(-120);
    // A hundred notches would be -1500 px; the column stops at 226 - 840 = -614. That is 19 px
    // beyond the -595 at which setDateTime stops.
    EXPECT_EQ(ContainerTop(m_picker, "widgetHourContainer"), 226 - 24 * 35);
}

/*
 * Offers a day grid and two scrolling columns and sends the chosen date and time as six numbers
 * through sigDateTimeSelected. The choice lives in the year, month, day, hour, minute and second
 * members; setDateTime, day clicks and the month and year buttons change it and call
 * refreshInterface, which redraws the grid and columns from it. The cells are created once in the
 * constructor and reused afterwards. isDateTimeValid decides both how the OK button looks and
 * whether a press on it sends anything. The present time is read through m_now, so replacing that
 * function moves the picker's whole idea of today.
 */
#include "selectdatetimewidget.h"

#include "commonresources.h"
#include "qglobaldata.h"
#include "ui_selectdatetimewidget.h"
#include "windowshape.h"

#include <QCursor>
#include <QFrame>
#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QWheelEvent>

#include <cmath>

namespace {

// Six weeks suffice for any month: at most 6 days of the month before plus 31 make 37 of the 42
// cells.
constexpr int kDayRows = 6;
constexpr int kDayColumns = 7;
constexpr int kColumnCellHeight = 35; // px, one hour or minute cell
// 17 to 23 are seven cells; the minute column likewise ends with seven, 53 to 59.
constexpr int kLastHourTop = 17;      // the column stops scrolling with 17 at its top
constexpr int kLastMinuteTop = 53;

const char* const kCellPlainStyle = "border:0px solid #ffffff;color:#2B2F37;";
const char* const kDayGreyStyle = "border:0px;color:#BCBDBF;";
const char* const kDayEnabledStyle = "border:0px;color:#2B2F37;";
const char* const kOkValidStyle =
    "border: 1px solid #5998FF;min-height: 30px;min-width: 60px;background: transparent;color: #5998FF;"
    "font-size: 14px;font-family: '微软雅黑';border-radius: 4px;";
const char* const kOkInvalidStyle =
    "border: 1px solid #E0E0E0;min-height: 30px;min-width: 60px;background: transparent;color: #838487;"
    "font-size: 14px;font-family: '微软雅黑';border-radius: 4px;";

// The second row is for leap years. The 0 in front lets months 1 to 12 serve directly as index.
constexpr int kDaysPerMonth[2][13] = {
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

QString TwoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

bool SelectDateTimeWidget::IsLeapYear(int year)
{
    // 2024 and 2000 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int SelectDateTimeWidget::DaysOfMonth(int year, int month)
{
    // Keeps the index below inside the table's months.
    if (month < 1 || month > 12)
        return 0;
    return kDaysPerMonth[IsLeapYear(year) ? 1 : 0][month];
}

QRect SelectDateTimeWidget::BodyRect() const
{
    // The same rectangle the outline frame gets in the constructor; the two have to change
    // together.
    return ui->frameBackground->geometry().adjusted(-1, -1, 1, 1);
}

int SelectDateTimeWidget::WeekdayOf(int year, int month, int day)
{
    // January and February count as months 13 and 14 of the year before.
    if (month == 1 || month == 2) {
        month += 12;
        --year;
    }
    // 0 is Sunday, 6 Saturday. The integer divisions drop remainders, so the order of operations
    // counts. 1 May 2024 gives 1 + 10 + 18 / 5 + 2024 + 506 - 20 + 5 + 1 = 2530, and 2530 % 7 = 3,
    // a Wednesday.
    return (day + 2 * month + 3 * (month + 1) / 5 + year + year / 4 - year / 100 + year / 400 + 1) % 7;
}

SelectDateTimeWidget::SelectDateTimeWidget(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::SelectDateTimeWidget)
    , m_qstrSelectedStyle(QStringLiteral("border:1px solid #1b90ff; border-radius: 4px;color:#2B2F37;"))
    , m_now([] { return QDateTime::currentDateTime(); })
{
    InitCommonResources();
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    // Its outline, a pixel around its body, behind it: white on the white
    // scheduling page it would not stand out.
    auto* outline = new QFrame(this);
    outline->setObjectName(QStringLiteral("frameOutline"));
    outline->setAttribute(Qt::WA_TransparentForMouseEvents);
    outline->setStyleSheet(
        QStringLiteral("#frameOutline{background:#d5d8de;border:none;border-radius:9px;}"));
    outline->setGeometry(ui->frameBackground->geometry().adjusted(-1, -1, 1, 1));
    outline->lower();
    // Its margin and rounded corners are transparent: without a compositing
    // manager they would show black, so the picker is cut to its outline.
    KeepWindowShapeToBody(this, outline, 9);

    ui->labelYearMonth->setStyleSheet(QStringLiteral(
        "QLabel#labelYearMonth{font-family:'Microsoft YaHei'; font-size: 16px;font-weight:400;color:#2B2F37;}"));
    for (QLabel* label : {ui->labelMonday, ui->labelTuesday, ui->labelWednesday, ui->labelThursday, ui->labelFriday,
                          ui->labelSaturday, ui->labelSunday}) {
        label->setStyleSheet(QStringLiteral("QLabel#%1{font-family:'Microsoft YaHei'; font-size: 14px;color:#2B2F37;}")
                                 .arg(label->objectName()));
    }
    const QString plainButton = QStringLiteral(
        "border: none;font-family: 'Microsoft YaHei';font-size: 14px;color: #2B2F37;background-color: transparent;");
    ui->pushButton_now->setStyleSheet(plainButton);
    ui->pushButton_clear->setStyleSheet(plainButton);

    // Day cells: grey, disabled, numbered "0" until the first refresh.
    QPushButton* sample = ui->pushButtonDaySample;
    sample->hide();
    for (int row = 0; row < kDayRows; ++row) {
        for (int col = 0; col < kDayColumns; ++col) {
            auto* cell = new QPushButton(ui->widgetMonthDay);
            styleFromDayTemplate(cell);
            cell->setText(QStringLiteral("0"));
            cell->setStyleSheet(QLatin1String(kDayGreyStyle));
            cell->setEnabled(false);
            cell->move(sample->width() * col + m_iGridLeft - 5, sample->height() * row + m_iGridTop);
            connect(cell, &QPushButton::clicked, this, &SelectDateTimeWidget::dateClicked);
            // Row and column as two digits: row 2, column 3 has key 23. refreshInterface finds the
            // cells by the same formula.
            m_mapDayBtn.insert(row * 10 + col, cell);
        }
    }

    // The hour and minute columns: one cell per value in a container that
    // the column clips and the wheel moves.
    QPushButton* hourTemplate = ui->pushButtonHour;
    hourTemplate->hide();
    // Holds what differs between the two columns, so that one loop can build both.
    struct Column {
        QWidget* column;
        QWidget* container;
        int count;
        int widthDelta; // px against the template
        int chosen;
        QMap<int, QPushButton*>* cells;
        void (SelectDateTimeWidget::*slot)();
    };
    const Column columns[] = {
        {ui->widgetHour, ui->widgetHourContainer, 24, 1, m_iHour, &m_mapHourBtn, &SelectDateTimeWidget::hourClicked},
        {ui->widgetMinute, ui->widgetMinuteContainer, 60, -1, m_iMinute, &m_mapMinuteBtn,
         &SelectDateTimeWidget::minuteClicked},
    };
    for (const Column& c : columns) {
        c.container->move(0, 0);
        c.container->resize(c.column->width(), kColumnCellHeight * c.count);
        for (int k = 0; k < c.count; ++k) {
            auto* cell = new QPushButton(TwoDigits(k), c.container);
            cell->resize(hourTemplate->width() + c.widthDelta, kColumnCellHeight);
            cell->move((c.container->width() - cell->width()) / 2, kColumnCellHeight * k);
            cell->setFont(hourTemplate->font());
            cell->setStyleSheet(QLatin1String(kCellPlainStyle));
            connect(cell, &QPushButton::clicked, this, c.slot);
            c.cells->insert(k, cell);
            if (k == c.chosen) {
                cell->setStyleSheet(m_qstrSelectedStyle);
                // Brings the chosen cell to the column's top: hour 9 gives y = -315.
                c.container->move(0, -k * kColumnCellHeight);
            }
        }
    }

    hide();
    // Wheel turns over a cell arrive at the column too: a push button ignores them, and Qt hands
    // them on to its parents.
    ui->widgetHour->installEventFilter(this);
    ui->widgetMinute->installEventFilter(this);
    initSlotMap();
}

SelectDateTimeWidget::~SelectDateTimeWidget()
{
    delete ui;
}

// The hidden sample button supplies size, font and style. The style sheet is overwritten as well,
// so callers set a cell's colours after this call.
void SelectDateTimeWidget::styleFromDayTemplate(QPushButton* cell) const
{
    const QPushButton* sample = ui->pushButtonDaySample;
    cell->setMinimumSize(sample->minimumSize());
    cell->setMaximumSize(sample->maximumSize());
    cell->resize(sample->size());
    cell->setStyleSheet(sample->styleSheet());
    cell->setFont(sample->font());
}

void SelectDateTimeWidget::setDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // Read once, so that year, month and day can't come from different sides of midnight. -1 means
    // today's value for these three; the time parts are taken as given.
    const QDate today = m_now().date();
    m_iYear = year == -1 ? today.year() : year;
    m_iMonth = month == -1 ? today.month() : month;
    m_iSelectedDay = day == -1 ? today.day() : day;
    m_iHour = hour;
    m_iMinute = minute;
    m_iSecond = second;
    refreshInterface();
}

void SelectDateTimeWidget::refreshInterface()
{
    qDebug() << "[APP]refreshInterface m_iSelectedDay:" << m_iSelectedDay;
    // Read at each refresh, so a changed language setting shows in the title the next time.
    const bool english =
        QSettings(QStringLiteral("Velmora"), QStringLiteral("Kolo")).value(QStringLiteral("language")).toString() ==
        QLatin1String("English");
    ui->labelYearMonth->setText(english ? QStringLiteral("%1/%2").arg(m_iYear).arg(m_iMonth)
                                        : QStringLiteral("%1年 %2月").arg(m_iYear).arg(m_iMonth));

    int first = WeekdayOf(m_iYear, m_iMonth, 1);
    // WeekdayOf counts Sunday as 0, but the grid's week starts on Monday and needs it last.
    if (first == 0)
        first = 7; // Monday 1 … Sunday 7
    const int prevYear = m_iMonth == 1 ? m_iYear - 1 : m_iYear;
    const int prevMonth = m_iMonth == 1 ? 12 : m_iMonth - 1;
    const int prevDays = DaysOfMonth(prevYear, prevMonth);
    const int days = DaysOfMonth(m_iYear, m_iMonth);
    const QDateTime now = m_now();

    int index = 0;
    // The counter runs on through the three loops below, so they must fill the grid in display
    // order. Index 17 gives row 2, column 3 and thus key 23.
    auto nextCell = [this, &index]() {
        QPushButton* cell = m_mapDayBtn.value((index / kDayColumns) * 10 + index % kDayColumns);
        ++index;
        styleFromDayTemplate(cell);
        return cell;
    };
    // first - 1 cells belong to the month before. January 2023 starts on a Sunday, so first is 7
    // and six cells show 26 to 31 December; a month that starts on a Monday skips the loop.
    for (int d = prevDays - (first - 1) + 1; d <= prevDays; ++d) {
        QPushButton* cell = nextCell();
        cell->setText(QString::number(d));
        cell->setStyleSheet(QLatin1String(kDayGreyStyle));
        cell->setEnabled(false);
        cell->setVisible(true);
    }
    for (int d = 1; d <= days; ++d) {
        QPushButton* cell = nextCell();
        cell->setText(QString::number(d));
        // A day is past only once its last second is, so today stays open; isDateTimeValid rules
        // out the hours already gone.
        const QDateTime dayEnd(QDate(m_iYear, m_iMonth, d), QTime(23, 59, 59));
        const bool past = dayEnd < now;
        cell->setStyleSheet(QLatin1String(past ? kDayGreyStyle : kDayEnabledStyle));
        cell->setEnabled(!past);
        // Set after the grey or enabled style so that the mark wins. A selected 31 marks nothing
        // in a month of 30 days.
        if (d == m_iSelectedDay)
            cell->setStyleSheet(m_qstrSelectedStyle);
        cell->setVisible(true);
    }
    for (int d = 1; index < kDayRows * kDayColumns; ++d) {
        QPushButton* cell = nextCell();
        cell->setText(QString::number(d));
        cell->setStyleSheet(QLatin1String(kDayGreyStyle));
        cell->setEnabled(false);
        cell->setVisible(true);
    }

    for (QPushButton* cell : qAsConst(m_mapHourBtn))
        cell->setStyleSheet(QLatin1String(kCellPlainStyle));
    // value() gives null for an hour without a cell, and then none is marked.
    if (QPushButton* chosen = m_mapHourBtn.value(m_iHour))
        chosen->setStyleSheet(m_qstrSelectedStyle);
    // Scrolls the chosen hour to the top as far as the limit allows: 9 gives -315, while 20 gives
    // -17 * 35 = -595 and stands as the fourth cell.
    ui->widgetHourContainer->move(ui->widgetHourContainer->x(),
                                  -std::min(m_iHour, kLastHourTop) * kColumnCellHeight);

    for (QPushButton* cell : qAsConst(m_mapMinuteBtn))
        cell->setStyleSheet(QLatin1String(kCellPlainStyle));
    if (QPushButton* chosen = m_mapMinuteBtn.value(m_iMinute))
        chosen->setStyleSheet(m_qstrSelectedStyle);
    ui->widgetMinuteContainer->move(ui->widgetMinuteContainer->x(),
                                    -std::min(m_iMinute, kLastMinuteTop) * kColumnCellHeight);

    refreshOkButton();
}

void SelectDateTimeWidget::initSlotMap()
{
    connect(QGlobalData::Instance(), &QGlobalData::sigMainUiSelectAppointDateTime, this,
            [this](QObject*) { onOutsidePress(); });
}

void SelectDateTimeWidget::onOutsidePress()
{
    if (!isVisible())
        return;
    // The picker is a frameless window, so pos() and size() describe it in the same screen
    // coordinates as the cursor. Its transparent margin counts as inside.
    const QPoint ptMouse = QCursor::pos();
    const QRect rcSelf(pos(), size());
    qDebug() << "[APP]SelectDateTimeWidget::initSlotMap ptMouse:" << ptMouse << ", rcSelf:" << rcSelf;
    if (!rcSelf.contains(ptMouse))
        hide();
}

bool SelectDateTimeWidget::isDateTimeValid() const
{
    if (m_iYear <= 0 || m_iMonth <= 0 || m_iSelectedDay <= 0 || m_iHour < 0 || m_iMinute < 0)
        return false;
    // Catches a day kept from a longer month, such as 31 after a step to April.
    const QDate date(m_iYear, m_iMonth, m_iSelectedDay);
    const QTime time(m_iHour, m_iMinute, 0);
    if (!date.isValid() || !time.isValid())
        return false;
    const QDateTime chosen(date, time);
    if (!chosen.isValid())
        return false; // a local time skipped by a clock change
    QDateTime now = m_now();
    // Drops the milliseconds, or a time equal to the current second would count as past. chosen
    // has second 0: 10:30 passes at 10:30:00.400 and fails at 10:30:01. m_iSecond plays no part.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return chosen >= now;
}

void SelectDateTimeWidget::refreshOkButton()
{
    // Changes just the look; the button still takes clicks, so its slot checks again.
    ui->pushButtonOK->setStyleSheet(QLatin1String(isDateTimeValid() ? kOkValidStyle : kOkInvalidStyle));
}

void SelectDateTimeWidget::dateClicked()
{
    auto* cell = qobject_cast<QPushButton*>(sender());
    if (!cell)
        return;
    // The number is a day of the month shown: cells of the neighbouring months are disabled and
    // send no click.
    m_iSelectedDay = cell->text().toInt();
    refreshInterface();
    cell->setStyleSheet(m_qstrSelectedStyle);
    refreshOkButton();
}

void SelectDateTimeWidget::selectInColumn(QPushButton* cell)
{
    // Covers the direct children of one container, so a click on an hour leaves the minutes alone.
    // Unlike refreshInterface this does not scroll: the cell stays under the pointer.
    for (QPushButton* other : cell->parentWidget()->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        other->setStyleSheet(QLatin1String(kCellPlainStyle));
    cell->setStyleSheet(m_qstrSelectedStyle);
    refreshOkButton();
}

void SelectDateTimeWidget::hourClicked()
{
    auto* cell = qobject_cast<QPushButton*>(sender());
    if (!cell)
        return;
    qDebug() << "[APP]hourBtn:" << cell->text() << " clicked";
    // toInt() reads base 10, so the leading zero does no harm: 09 gives 9.
    m_iHour = cell->text().toInt();
    selectInColumn(cell);
}

void SelectDateTimeWidget::minuteClicked()
{
    auto* cell = qobject_cast<QPushButton*>(sender());
    if (!cell)
        return;
    qDebug() << "[APP]minBtn:" << cell->text() << " clicked";
    m_iMinute = cell->text().toInt();
    selectInColumn(cell);
}

void SelectDateTimeWidget::on_pushButtonOK_clicked()
{
    // Time may have passed since the button was last coloured.
    if (!isDateTimeValid())
        return;
    qDebug() << QStringLiteral("%1年%2月%3日 %4:%5:%6")
                    .arg(TwoDigits(m_iYear), TwoDigits(m_iMonth), TwoDigits(m_iSelectedDay), TwoDigits(m_iHour),
                         TwoDigits(m_iMinute), TwoDigits(m_iSecond));
    emit sigDateTimeSelected(m_iYear, m_iMonth, m_iSelectedDay, m_iHour, m_iMinute, m_iSecond);
    hide();
}

void SelectDateTimeWidget::on_pushButtonPrevYear_clicked()
{
    // Steps back only while the year shown lies after the present one, so this button never leads
    // into a past year.
    if (m_now().date().year() < m_iYear)
        --m_iYear;
    refreshInterface();
}

void SelectDateTimeWidget::on_pushButtonNextYear_clicked()
{
    ++m_iYear;
    refreshInterface();
}

void SelectDateTimeWidget::on_pushButtonPrevMonth_clicked()
{
    // From January this leads to December of the year before. The selected day is kept, even if
    // the new month is too short for it.
    if (--m_iMonth < 1) {
        m_iMonth = 12;
        --m_iYear;
    }
    refreshInterface();
}

void SelectDateTimeWidget::on_pushButtonNextMonth_clicked()
{
    if (++m_iMonth > 12) {
        m_iMonth = 1;
        ++m_iYear;
    }
    refreshInterface();
}

void SelectDateTimeWidget::on_pushButton_now_clicked()
{
    // Sends the present time itself, seconds included; the members keep the earlier choice.
    const QDateTime now = m_now();
    emit sigDateTimeSelected(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                             now.time().minute(), now.time().second());
    hide();
}

void SelectDateTimeWidget::on_pushButton_clear_clicked()
{
    // A year of -1 can't come from the OK button, so receivers can tell clearing from a choice.
    emit sigDateTimeSelected(-1, -1, -1, -1, -1, -1);
    hide();
}

bool SelectDateTimeWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        QWidget* container = nullptr;
        if (watched == ui->widgetHour)
            container = ui->widgetHourContainer;
        else if (watched == ui->widgetMinute)
            container = ui->widgetMinuteContainer;
        if (container) {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            // At this position the last cell meets the column's bottom edge. An hour column 245 px
            // high would give 245 - 24 * 35 = -595.
            const int lowest = static_cast<QWidget*>(watched)->height() - container->height();
            // One notch of an ordinary wheel is 120, which moves the cells by 15 px; min and max
            // hold the container between lowest and 0.
            const int top = std::max(lowest, std::min(0, container->y() + delta / 8));
            container->move(container->x(), top);
        }
    }
    // The event is never consumed, so the column still handles it in the normal way.
    return false;
}

void SelectDateTimeWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.setFillRule(Qt::WindingFill);
    panel.addRoundedRect(rect().adjusted(10, 10, -10, -10), 8, 8);
    painter.fillPath(panel, Qt::white);
    // Ten outlines fading outwards make the soft shadow.
    for (int i = 0; i < 10; ++i) {
        QPainterPath outline;
        outline.setFillRule(Qt::WindingFill);
        outline.addRoundedRect(rect().adjusted(10 - i, 10 - i, -(10 - i), -(10 - i)), 8, 8);
        QColor color(0, 0, 0);
        // Alpha is 150 for i = 0, 100 for 1, 50 for 4 and 0 for 9. An eleventh outline would get a
        // negative alpha, so the loop's count and this formula belong together.
        color.setAlpha(static_cast<int>(150 - std::sqrt(static_cast<double>(i)) * 50));
        painter.setPen(color);
        painter.drawPath(outline);
    }
}

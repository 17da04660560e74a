/*
 * Builds and runs the form that books a meeting or, after setAppointModifyInfo, changes a booked
 * one. BuildForm puts the widgets on a fixed row grid, and showEvent then aligns them to the real
 * width and, for a new booking only, resets the form or at least its dates. The date and time
 * fields are read-only: a click opens one shared picker, m_pCurrentObj remembers which pair was
 * clicked, and a changed start pulls the end to one hour later. OnOkClicked checks the input, and
 * Submit sends it through CKoSignalHelper as a new booking or an update. After a successful
 * booking m_bNeedReset makes the next show start afresh.
 */
#include "mainuimeetingappointmeeting.h"

#include "comboboxlistformainui.h"
#include "commonresources.h"
#include "common/utility.h"
#include "meetinglistrecords.h"
#include "messagetip.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "selectdatetimewidget.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegExpValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <vector>

// Shared by the instances of this form: the kind of login seen at the last scope refresh. While it
// is unchanged, refreshMeetingScope leaves the user's choice alone.
bool MainUiMeetingAppointMeeting::s_bLastPrivateLogin = false;

namespace {

const char* const kDateFormat = "yyyy年MM月dd日";
// Parse joins the two fields with one space and reads them by this pattern, so a change to
// kDateFormat or to the fields' time format has to be matched here.
const char* const kParseFormat = "yyyy年M月d日 hh:mm";
const char* const kTipIcon = ":/Image/video/tishi_2x.png";

// Rows of the scroll contents, top to bottom.
constexpr int kRowTop = 20;
// Row n starts at 20 + 56 * n, so row 3 starts at 188. Fields are 36 high, which leaves 20 pixels
// between neighbouring rows.
constexpr int kRowStep = 56;

QString DateText(const QDateTime& t)
{
    return QLocale().toString(t.date(), QString::fromUtf8(kDateFormat));
}

// Gives an invalid QDateTime when a field is empty or does not fit the pattern, so callers test
// the texts before they use the result.
QDateTime Parse(const QLineEdit* date, const QLineEdit* time)
{
    return QDateTime::fromString(date->text() + QLatin1Char(' ') + time->text(), QString::fromUtf8(kParseFormat));
}

// The parent owns the new widget, and the object name is what the style sheets select by.
template <typename T>
T* Make(QWidget* parent, const char* name)
{
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The offset of 8 centres a 20 high label on a 36 high field: in row 2 the label spans 140 to 160
// and the field 132 to 168, both centred on 150.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int row)
{
    auto* label = Make<QLabel>(parent, name);
    label->setText(text);
    label->setGeometry(40, kRowTop + row * kRowStep + 8, 200, 20);
    return label;
}

ComboBoxListForMainUi* MakeCombo(QWidget* parent, const char* name, const QStringList& items, int row)
{
    auto* box = Make<ComboBoxListForMainUi>(parent, name);
    box->addItems(items);
    box->setFixedHeight(36);
    box->setMinimumWidth(200);
    box->setGeometry(300, kRowTop + row * kRowStep, 200, 36);
    return box;
}

QCheckBox* MakeSwitch(QWidget* parent, const char* name, int row)
{
    auto* box = Make<QCheckBox>(parent, name);
    box->setGeometry(450, kRowTop + row * kRowStep + 6, 48, 24);
    return box;
}

// The text changes only through setText, which still emits textChanged, so the start fields can
// drive the end. ClickFocus keeps the fields out of the Tab order.
QLineEdit* MakeDateTimeField(QWidget* parent, const char* name, int row, int x, int width)
{
    auto* field = Make<QLineEdit>(parent, name);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::ClickFocus);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setGeometry(x, kRowTop + row * kRowStep, width, 36);
    return field;
}

// What a read-only field needs beside its text: the style sheet's padding
// (8 + 8) and border (1 + 1), the line edit's own margins (2 + 2) and the
// cursor's column.
constexpr int kFieldChrome = 24;
constexpr int kFieldGap = 4;

} // namespace

// Gives both pairs the same widths, so start and end stay in line. It relies on the right edges of
// the time fields, so showEvent must have moved those first; running it again changes nothing as
// long as the font is the same.
void MainUiMeetingAppointMeeting::FitDateTimeFields()
{
    // The widest date and time the fields show, in the style sheet's font;
    // the time keeps its right edge and the date goes left of it.
    const int dateWidth =
        std::max(116, lineEditFromDate->fontMetrics().horizontalAdvance(tr("0000年00月00日")) + kFieldChrome);
    const int timeWidth =
        std::max(64, lineEditFromTime->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + kFieldChrome);
    for (const auto& pair : {std::make_pair(lineEditFromDate, lineEditFromTime), std::make_pair(lineEditEndDate, lineEditEndTime)}) {
        QLineEdit* date = pair.first;
        QLineEdit* time = pair.second;
        // QRect::right() is the last pixel inside, hence the + 1 below. With a right edge of 499
        // and a time width of 64 the time starts at 436, and a date 116 wide starts at 436 - 4 -
        // 116 = 316.
        const int right = time->geometry().right();
        time->setGeometry(right + 1 - timeWidth, time->y(), timeWidth, time->height());
        date->setGeometry(time->x() - kFieldGap - dateWidth, date->y(), dateWidth, date->height());
    }
}

MainUiMeetingAppointMeeting::MainUiMeetingAppointMeeting(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    BuildForm();
    SetThemeStyleSheet(this, QStringLiteral(":/qss/MainUiMeetingAppointMeeting.qss"));
    pushButtonBack->hide();

    for (QObject* watched : {static_cast<QObject*>(lineEditFromDate), static_cast<QObject*>(lineEditFromTime),
                             static_cast<QObject*>(lineEditEndDate), static_cast<QObject*>(lineEditEndTime),
                             static_cast<QObject*>(lineEditTitle), static_cast<QObject*>(lineEditPassword),
                             static_cast<QObject*>(labelAdvanceEnterMeetingTips),
                             static_cast<QObject*>(labelForbidScreenShotTips), static_cast<QObject*>(this)})
        watched->installEventFilter(this);

    // Must exist before initSlotMap, which connects to its signal.
    m_pDateTimeWidget = new SelectDateTimeWidget(this);
    m_pDateTimeWidget->hide();
    // The validator keeps typed input to digits but lets a shorter number stand while typing;
    // whether the length is enough is checked in OnOkClicked. The limit of 6 is only a start, as
    // resetUI sets it from the configuration.
    lineEditPassword->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{6}")), lineEditPassword));
    lineEditPassword->setMaxLength(6);
    lineEditTitle->setMaxLength(16);

    // A child of the scroll contents, like the two tip icons, so the icons' coordinates can be
    // used for it directly.
    m_pMessageTip = new MessageTip(tr("仅支持使用随机会议号的时候开启"), scrollAreaWidgetAppointContents, 0);
    m_pMessageTip->hide();

    connect(lineEditTitle, &QLineEdit::textChanged, this, [this](const QString& text) {
        StyleTextField(lineEditTitle);
        if (text.contains(QLatin1Char('\n'))) {
            QString flat = text;
            flat.remove(QLatin1Char('\n'));
            // Setting the text runs this handler once more; that pass finds no line break and
            // ends.
            lineEditTitle->setText(flat);
        }
    });
    connect(lineEditPassword, &QLineEdit::textChanged, this, [this] { StyleTextField(lineEditPassword); });
    // Both fields are still empty and have emitted no change, so their first look has to be set by
    // hand.
    StyleTextField(lineEditTitle);
    StyleTextField(lineEditPassword);
    // Connected before resetUI on purpose: the reset relies on the slots, for example to lock
    // early entry when the fixed number is forced.
    initSlotMap();
    resetUI();
}

// The x positions here are starting values. showEvent moves labels, fields and icons again, while
// the row heights set here stay.
void MainUiMeetingAppointMeeting::BuildForm()
{
    setObjectName(QStringLiteral("MainUiMeetingAppointMeeting"));
    resize(670, 773);
    labelTitle = Make<QLabel>(this, "labelTitle");
    labelTitle->setText(tr("预约会议"));
    labelTitle->setGeometry(40, 13, 200, 22);
    pushButtonBack = Make<QPushButton>(this, "pushButtonBack");
    pushButtonBack->setText(tr(" 返回"));
    pushButtonBack->setFlat(true);
    pushButtonBack->setIcon(QIcon(QStringLiteral(":/Image/back_arrow.svg")));
    pushButtonBack->setIconSize(QSize(12, 16));
    pushButtonBack->setGeometry(17, 16, 80, 24);

    scrollAreaAppoint = Make<QScrollArea>(this, "scrollAreaAppoint");
    scrollAreaAppoint->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollAreaAppoint->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The contents follow the viewport's width, but their height is fixed in showEvent, and that
    // is what makes the form scroll.
    scrollAreaAppoint->setWidgetResizable(true);
    scrollAreaAppoint->setFrameShape(QFrame::NoFrame);
    // Created without a parent; setWidget at the end of this method hands it to the scroll area,
    // which then owns it.
    scrollAreaWidgetAppointContents = new QWidget();
    scrollAreaWidgetAppointContents->setObjectName(QStringLiteral("scrollAreaWidgetAppointContents"));
    QWidget* c = scrollAreaWidgetAppointContents;

    labelMeetTitle = MakeLabel(c, "labelMeetTitle", tr("会议主题"), 0);
    lineEditTitle = Make<QLineEdit>(c, "lineEditTitle");
    lineEditTitle->setPlaceholderText(tr("添加会议主题"));
    lineEditTitle->setContextMenuPolicy(Qt::NoContextMenu);
    lineEditTitle->setGeometry(300, kRowTop, 200, 36);
    labelStartDate = MakeLabel(c, "labelStartDate", tr("开始时间"), 1);
    lineEditFromDate = MakeDateTimeField(c, "lineEditFromDate", 1, 300, 116);
    lineEditFromTime = MakeDateTimeField(c, "lineEditFromTime", 1, 420, 80);
    labelEndDate = MakeLabel(c, "labelEndDate", tr("结束时间"), 2);
    lineEditEndDate = MakeDateTimeField(c, "lineEditEndDate", 2, 300, 116);
    lineEditEndTime = MakeDateTimeField(c, "lineEditEndTime", 2, 420, 80);
    labelType = MakeLabel(c, "labelType", tr("会议号"), 3);
    // The order of the items carries meaning: index 0 is the random number and index 1 the fixed
    // one, and the slot, resetUI, Submit and the loading of a booking all count on it.
    comboBoxMeetingNo = MakeCombo(c, "comboBoxMeetingNo", {tr("随机会议号"), tr("固定会议号")}, 3);
    labelPassword = MakeLabel(c, "labelPassword", tr("入会密码"), 4);
    lineEditPassword = Make<QLineEdit>(c, "lineEditPassword");
    lineEditPassword->setContextMenuPolicy(Qt::NoContextMenu);
    // Ends at 440 instead of 500 to leave room for the switch at 450 in the same row.
    lineEditPassword->setGeometry(300, kRowTop + 4 * kRowStep, 140, 36);
    checkBoxPassword = MakeSwitch(c, "checkBoxPassword", 4);
    // No slot is connected yet, so this makes no password; showEvent makes the first one as part
    // of a reset.
    checkBoxPassword->setChecked(true);
    labelAutoMute = MakeLabel(c, "labelAutoMute", tr("静音模式"), 5);
    // For this box and the next two, Submit sends the index as it is and setAppointModifyInfo
    // loads it the same way, so reordering the items would change what stored bookings mean.
    comboBoxAutoMute =
        MakeCombo(c, "comboBoxAutoMute", {tr("不静音"), tr("加入会议自动静音"), tr("超过6人后自动静音")}, 5);
    labelMeetingScope = MakeLabel(c, "labelMeetingScope", tr("入会范围"), 6);
    comboBoxMeetingScope = MakeCombo(c, "comboBoxMeetingScope", {tr("所有人"), tr("组织内成员")}, 6);
    labelShareRight = MakeLabel(c, "labelShareRight", tr("共享权限"), 7);
    comboShareRight = MakeCombo(c, "comboShareRight", {tr("主持人和管理员"), tr("所有人")}, 7);
    labelVideoSwitch = MakeLabel(c, "labelVideoSwitch", tr("参会者入会时关闭摄像头"), 8);
    checkVideoSwitch = MakeSwitch(c, "checkVideoSwitch", 8);
    labelAdvanceEnterMeeting =
        MakeLabel(c, "labelAdvanceEnterMeeting", tr("允许参会者在会议开始前加入会议"), 9);
    labelAdvanceEnterMeetingTips = Make<QLabel>(c, "labelAdvanceEnterMeetingTips");
    labelAdvanceEnterMeetingTips->setGeometry(250, kRowTop + 9 * kRowStep + 10, 16, 16);
    checkAdvanceEnterMeeting = MakeSwitch(c, "checkAdvanceEnterMeeting", 9);
    labelShareWatermark = MakeLabel(c, "labelShareWatermark", tr("会议水印"), 10);
    checkShareWatermark = MakeSwitch(c, "checkShareWatermark", 10);
    labelForbidScreenShot = MakeLabel(c, "labelForbidScreenShot", tr("会议禁止截屏"), 11);
    labelForbidScreenShotTips = Make<QLabel>(c, "labelForbidScreenShotTips");
    labelForbidScreenShotTips->setGeometry(150, kRowTop + 11 * kRowStep + 10, 16, 16);
    checkForbidScreenShot = MakeSwitch(c, "checkForbidScreenShot", 11);
    pushButtonOk = Make<QPushButton>(c, "pushButtonOk");
    pushButtonOk->setText(tr("确定"));
    pushButtonOk->setGeometry(144, kRowTop + 12 * kRowStep + 10, 378, 42);
    scrollAreaAppoint->setWidget(scrollAreaWidgetAppointContents);
    scrollAreaAppoint->setGeometry(0, 50, width() - 4, height() - 50);
}

// Ties the fields together. Both start fields lead to updateEndDateTime, so a change of either one
// recomputes the end.
void MainUiMeetingAppointMeeting::initSlotMap()
{
    connect(QGlobalData::Instance(), &QGlobalData::sigSignalUpdateUserInfo, this, [this] {
        if (isVisible())
            refreshMeetingScope();
    });
    connect(checkBoxPassword, &QCheckBox::stateChanged, this, &MainUiMeetingAppointMeeting::OnPasswordSwitch);
    connect(lineEditFromDate, &QLineEdit::textChanged, this, &MainUiMeetingAppointMeeting::updateEndDateTime);
    connect(lineEditFromTime, &QLineEdit::textChanged, this, &MainUiMeetingAppointMeeting::updateEndDateTime);
    // The second argument is true here, while a successful change returns with false.
    connect(pushButtonBack, &QPushButton::clicked, this,
            [this] { emit sigReturnAppointPlantDetailed(m_iAppointID, true); });
    connect(pushButtonOk, &QPushButton::clicked, this, &MainUiMeetingAppointMeeting::OnOkClicked);
    connect(m_pDateTimeWidget, &SelectDateTimeWidget::sigDateTimeSelected, this,
            &MainUiMeetingAppointMeeting::OnDateTimeSelected);
    connect(checkForbidScreenShot, &QCheckBox::stateChanged, this, &MainUiMeetingAppointMeeting::OnForbidScreenShot);
    connect(comboBoxMeetingNo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainUiMeetingAppointMeeting::on_comboBoxMeetingNo_currentIndexChanged);
}

// Grey while the field is empty, dark once it holds text. It runs on each text change, so the
// colour follows the content.
void MainUiMeetingAppointMeeting::StyleTextField(QLineEdit* field)
{
    const QString colour = field->text().isEmpty() ? QStringLiteral("gray") : QStringLiteral("#2B2F37");
    field->setStyleSheet(
        QStringLiteral("QLineEdit{background:#FFFFFF;border:1px solid #E0E0E0;border-radius:4px;font-size:14px;"
                       "padding-left:8px;padding-right:8px;color:%1;}QLineEdit:focus{border:1px solid #5998FF;}")
            .arg(colour));
}

// The rule selects by the label's own object name, so a label passed here must have one.
void MainUiMeetingAppointMeeting::SetLabelGrey(QLabel* label, bool grey)
{
    label->setStyleSheet(QStringLiteral("#%1{font-family:'Microsoft YaHei';font-size:14px;color:%2;}")
                             .arg(label->objectName(), grey ? QStringLiteral("#838487") : QStringLiteral("#2B2F37")));
}

// The configured value "2" allows 4 to 6 digits; other values mean exactly 4. The setting is asked
// for on each call, not cached.
bool MainUiMeetingAppointMeeting::FourToSixDigits() const
{
    return CGlobal::Instance().GetSignalSysCfgPwdLimit() == QStringLiteral("2");
}

void MainUiMeetingAppointMeeting::Tip(const QString& text)
{
    Toast::showTip(text, this, QString::fromLatin1(kTipIcon), 3000);
}

void MainUiMeetingAppointMeeting::scrollToTop()
{
    scrollAreaAppoint->ensureVisible(0, 0, 50, 50);
}

// Proposes the next full hour, one hour long: at 14:25 the start is 15:25 written as 15:00, and
// the end 16:00. The dates come from the shifted times, so at 23:10 the start is 00:00 of the
// following day.
void MainUiMeetingAppointMeeting::setDefaultDateTime()
{
    const QDateTime s = Now().addSecs(3600);
    const QDateTime e = s.addSecs(3600);
    lineEditFromDate->setText(DateText(s));
    lineEditFromTime->setText(s.toString(QStringLiteral("hh:00")));
    lineEditEndDate->setText(DateText(e));
    lineEditEndTime->setText(e.toString(QStringLiteral("hh:00")));
}

void MainUiMeetingAppointMeeting::updateEndDateTime()
{
    // On the first fill the date is set while the time is still empty; there is nothing to compute
    // until both are there.
    if (lineEditFromDate->text().isEmpty() || lineEditFromTime->text().isEmpty())
        return;
    // Adding to the full date and time carries over midnight: a start on 31 January at 23:30 gives
    // an end on 1 February at 00:30. An end picked earlier is replaced.
    const QDateTime end = Parse(lineEditFromDate, lineEditFromTime).addSecs(3600);
    lineEditEndDate->setText(DateText(end));
    lineEditEndTime->setText(end.toString(QStringLiteral("hh:mm")));
}

void MainUiMeetingAppointMeeting::resetUI()
{
    setDefaultDateTime();
    CGlobal& global = CGlobal::Instance();
    const QString useRandom = global.GetSignalSysCfgUseRandomMeetingID();
    lineEditTitle->clear();
    checkAdvanceEnterMeeting->setChecked(true);
    checkAdvanceEnterMeeting->setEnabled(true);
    // Going through index 0 first makes the later switch to 1 a real change even if 1 was already
    // selected, so the slot runs and takes back the early entry enabled just above.
    comboBoxMeetingNo->setCurrentIndex(0);
    SetLabelGrey(labelAdvanceEnterMeeting, false);
    // "0" means random numbers are not offered: the fixed number is chosen and the box locked.
    // Setting this before the early entry lines would leave that switch on with a fixed number.
    if (useRandom == QStringLiteral("0")) {
        comboBoxMeetingNo->setCurrentIndex(1);
        comboBoxMeetingNo->setEnabled(false);
        SetLabelGrey(labelType, true);
    } else {
        comboBoxMeetingNo->setEnabled(true);
        SetLabelGrey(labelType, false);
    }
    // Placeholder and length limit follow the same rule that OnOkClicked checks, so hint, typing
    // and check agree. setMaxLength also cuts a longer text already in the field.
    if (FourToSixDigits()) {
        lineEditPassword->setPlaceholderText(tr("请设置4~6位数字密码"));
        lineEditPassword->setMaxLength(6);
    } else {
        lineEditPassword->setPlaceholderText(tr("请设置4位数字密码"));
        lineEditPassword->setMaxLength(4);
    }
    comboBoxAutoMute->setCurrentIndex(0);
    refreshMeetingScope();
    comboShareRight->setCurrentIndex(1);
    checkVideoSwitch->setChecked(false);
    checkShareWatermark->setChecked(false);
    // If the ban was on, this also runs OnForbidScreenShot, which unlocks the watermark row again.
    checkForbidScreenShot->setChecked(false);
}

// Sets the default scope for the current login, but only when a reset is pending or the kind of
// login has changed. Otherwise an update of the user info would overwrite what the user picked.
void MainUiMeetingAppointMeeting::refreshMeetingScope()
{
    const bool privateLogin = CKoAccountHelper::GetInstance().IsPrivateLoginUser();
    if (!m_bNeedReset && privateLogin == s_bLastPrivateLogin)
        return;
    s_bLastPrivateLogin = privateLogin;
    // Company ID 0 leaves only the scope for everyone, locked and grey. With a company, a private
    // login starts at members only and others at everyone, and both may change it.
    if (CKoSignalHelper::GetInstance().GetCompanyID() != 0) {
        comboBoxMeetingScope->setCurrentIndex(privateLogin ? 1 : 0);
        comboBoxMeetingScope->setEnabled(true);
        SetLabelGrey(labelMeetingScope, false);
    } else {
        comboBoxMeetingScope->setCurrentIndex(0);
        comboBoxMeetingScope->setEnabled(false);
        SetLabelGrey(labelMeetingScope, true);
    }
}

// Turning the switch on makes a new random password of the longest length allowed, 6 or 4 digits,
// which the user may edit. Turning it off clears and locks the field.
void MainUiMeetingAppointMeeting::OnPasswordSwitch(int state)
{
    if (state == Qt::Checked) {
        lineEditPassword->setText(QGlobalFunc::GetRandomPassword(FourToSixDigits() ? 6 : 4));
        lineEditPassword->setEnabled(true);
    } else {
        lineEditPassword->clear();
        lineEditPassword->setEnabled(false);
    }
}

// Early entry goes only with a random number, so the fixed number unchecks and locks it. Going
// back unlocks the switch but leaves it unchecked.
void MainUiMeetingAppointMeeting::on_comboBoxMeetingNo_currentIndexChanged(int index)
{
    if (index != 0) {
        SetLabelGrey(labelAdvanceEnterMeeting, true);
        checkAdvanceEnterMeeting->setChecked(false);
        checkAdvanceEnterMeeting->setEnabled(false);
    } else {
        checkAdvanceEnterMeeting->setEnabled(true);
        SetLabelGrey(labelAdvanceEnterMeeting, false);
    }
}

// A screenshot ban brings the watermark with it: the switch is turned on and locked. Lifting the
// ban unlocks it but leaves it on.
void MainUiMeetingAppointMeeting::OnForbidScreenShot(int state)
{
    if (state == Qt::Checked) {
        checkShareWatermark->setChecked(true);
        labelShareWatermark->setEnabled(false);
        checkShareWatermark->setEnabled(false);
    } else if (state == Qt::Unchecked) {
        labelShareWatermark->setEnabled(true);
        checkShareWatermark->setEnabled(true);
    }
}

// Writes the picker's answer into the pair that was clicked. Parts out of range, such as -1, leave
// an empty text.
void MainUiMeetingAppointMeeting::OnDateTimeSelected(int year, int month, int day, int hour, int minute, int)
{
    QString date;
    if (year > 0 && month > 0 && day > 0)
        date = QLocale().toString(QDate(year, month, day), QString::fromUtf8(kDateFormat));
    QString time;
    if (hour >= 0 && minute >= 0)
        time = QTime(hour, minute).toString(QStringLiteral("hh:mm"));
    if (m_pCurrentObj == lineEditFromDate || m_pCurrentObj == lineEditFromTime) {
        // Date and time each run updateEndDateTime when they change. The first run may still see
        // the old time; the second then corrects the end.
        lineEditFromDate->setText(date);
        lineEditFromTime->setText(time);
    } else if (m_pCurrentObj == lineEditEndDate || m_pCurrentObj == lineEditEndTime) {
        // A picked end does not touch the start, so the end can be lengthened after the start is
        // chosen.
        lineEditEndDate->setText(date);
        lineEditEndTime->setText(time);
    }
}

namespace {
// Between the picked field's row and the picker.
constexpr int kPickerGap = 4;
} // namespace

// Returns the picker's y in this form's coordinates. top is the wanted y, least the highest place
// its body may begin, left its x, and body the rectangle of its body in its own coordinates.
int MainUiMeetingAppointMeeting::RowSafeTop(int top, int least, int left, const QRect& body) const
{
    // The picker's edges land between the form's rows, never through one (it
    // cut the end row's label and fields in half).
    std::vector<QRect> rows;
    for (QWidget* w : findChildren<QWidget*>()) {
        // Only visible labels, line edits and combo boxes in this same window count as rows;
        // switches and buttons are not considered.
        if (!w->isVisible() || w->window() != window() || !(qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)))
            continue;
        const QRect r(w->mapTo(this, QPoint(0, 0)), w->size());
        // A widget beside the body cannot be cut by it, so only those overlapping it horizontally
        // are kept.
        if (r.right() >= left + body.left() && r.left() <= left + body.right())
            rows.push_back(r);
    }
    const auto cuts = [&rows](int edge) {
        // An edge exactly on a row's top does not cut it. For a row from 20 to 55, edges 21 to 55
        // cut, while 20 and 56 do not.
        return std::any_of(rows.begin(), rows.end(), [edge](const QRect& r) { return r.top() < edge && edge <= r.bottom(); });
    };
    // Looked for a little way down from `top`: the nearest place where
    // neither edge cuts a row, else where at least the top one cuts none.
    constexpr int kLookDownPx = 120;
    // For a field at y 150, 36 high, and a body starting 10 below the picker's top, top is 150 +
    // 36 + 4 - 10 = 180 and the lower bound 186 - 10 = 176. The search starts at 180, with the
    // body at 190.
    const int from = std::max(top, least - body.top());
    for (int y = from; y <= from + kLookDownPx; ++y)
        if (!cuts(y + body.top()) && !cuts(y + body.bottom()))
            return y;
    for (int y = from; y <= from + kLookDownPx; ++y)
        if (!cuts(y + body.top()))
            return y;
    // No free place within the range: the picker goes where it was wanted.
    return from;
}

// Opens the picker for a left press on a date or time field and shows the hint for the two tip
// icons. Other events go on to their usual handling.
bool MainUiMeetingAppointMeeting::eventFilter(QObject* watched, QEvent* event)
{
    const bool startPair = watched == lineEditFromDate || watched == lineEditFromTime;
    const bool endPair = watched == lineEditEndDate || watched == lineEditEndTime;
    if ((startPair || endPair) && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        QLineEdit* date = startPair ? lineEditFromDate : lineEditEndDate;
        QLineEdit* time = startPair ? lineEditFromTime : lineEditEndTime;
        if (!date->text().isEmpty() && !time->text().isEmpty()) {
            // The picker opens on the time the pair already shows, whichever of its two fields was
            // clicked.
            const QDateTime t = Parse(date, time);
            m_pDateTimeWidget->setDateTime(t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                           t.time().minute(), 0);
        } else {
            // Negative parts stand for no time chosen, which OnDateTimeSelected reads the same
            // way.
            m_pDateTimeWidget->setDateTime(-1, -1, -1, -1, -1, -1);
        }
        const int top = date->mapTo(this, QPoint(0, 0)).y();
        // Just below the pair's row (40 px lower it cut the next row in half),
        // its edges between rows.
        const QRect body = m_pDateTimeWidget->BodyRect();
        const QPoint local(132, RowSafeTop(top + date->height() + kPickerGap - body.top(), top + date->height(), 132, body));
        // A picker that is a window of its own is placed in screen coordinates, a child in those
        // of this form.
        m_pDateTimeWidget->move(m_pDateTimeWidget->isWindow() ? mapToGlobal(local) : local);
        m_pDateTimeWidget->showNormal();
        m_pDateTimeWidget->raise();
        // OnDateTimeSelected has no other way to know which pair the answer belongs to.
        m_pCurrentObj = watched;
        // The press is used up here, so the field's own press handling does not run.
        return true;
    }
    if (watched == labelForbidScreenShotTips || watched == labelAdvanceEnterMeetingTips) {
        auto* icon = static_cast<QLabel*>(watched);
        if (event->type() == QEvent::Enter) {
            // The text is set before the move, because the position depends on the tip's width and
            // height.
            m_pMessageTip->SetMessage(icon == labelForbidScreenShotTips ? tr("开启此功能，将同步开启会议水印")
                                                                        : tr("仅支持使用随机会议号的时候开启"));
            // Centres the tip over the 16 pixel wide icon, its bottom at the icon's top. With the
            // icon at x 250 and a tip 120 wide, the tip starts at 250 + 8 - 60 = 198.
            m_pMessageTip->move(icon->x() + 8 - m_pMessageTip->width() / 2, icon->y() - m_pMessageTip->height());
            m_pMessageTip->show();
            m_pMessageTip->raise();
        } else if (event->type() == QEvent::Leave) {
            m_pMessageTip->hide();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Aligns the form to its current width and prepares the fields. The order counts: the scroll area
// is sized first, the button centred in it, and the rows are then lined up with the button's
// edges.
void MainUiMeetingAppointMeeting::showEvent(QShowEvent* event)
{
    scrollAreaAppoint->setGeometry(0, 50, width() - 4, height() - 50);
    // The contents end 20 below the button: 702 + 42 + 20 = 764. At the built height of 773 the
    // area is only 723 high, so the form scrolls.
    scrollAreaWidgetAppointContents->setFixedHeight(pushButtonOk->y() + pushButtonOk->height() + 20);
    // At the built width of 670 the area is 666 wide, so the button starts at (666 - 378) / 2 =
    // 144 and the right edge for the controls is 522.
    const int okX = (scrollAreaAppoint->width() - pushButtonOk->width()) / 2;
    pushButtonOk->move(okX, pushButtonOk->y());
    const int right = okX + pushButtonOk->width();
    for (QLabel* label : {labelMeetTitle, labelStartDate, labelEndDate, labelType, labelPassword, labelAutoMute,
                          labelMeetingScope, labelShareRight, labelVideoSwitch, labelAdvanceEnterMeeting,
                          labelShareWatermark, labelForbidScreenShot})
        label->move(okX, label->y());
    // These two labels are shrunk to their text so that the tip icons placed below can stand
    // directly behind the words.
    for (QLabel* label : {labelForbidScreenShot, labelAdvanceEnterMeeting})
        label->resize(label->fontMetrics().horizontalAdvance(label->text()), label->height());
    // The controls end at the button's right edge. The two date fields are left out because
    // FitDateTimeFields places them from the time fields.
    for (QWidget* w : {static_cast<QWidget*>(checkBoxPassword), static_cast<QWidget*>(checkVideoSwitch),
                       static_cast<QWidget*>(checkAdvanceEnterMeeting), static_cast<QWidget*>(checkShareWatermark),
                       static_cast<QWidget*>(checkForbidScreenShot), static_cast<QWidget*>(comboBoxMeetingNo),
                       static_cast<QWidget*>(comboBoxAutoMute), static_cast<QWidget*>(comboBoxMeetingScope),
                       static_cast<QWidget*>(comboShareRight), static_cast<QWidget*>(lineEditTitle),
                       static_cast<QWidget*>(lineEditFromTime), static_cast<QWidget*>(lineEditEndTime)})
        w->move(right - w->width(), w->y());
    // Shown, the fields have the style sheet's font.
    FitDateTimeFields();
    // Aligned by its left edge instead, since its row's right end belongs to the password switch.
    lineEditPassword->move(comboBoxAutoMute->x(), lineEditPassword->y());

    // A booking loaded for a change keeps its values. For a new one, a show without a pending
    // reset renews only the dates and leaves the other input as it was.
    if (!m_bAppointModify) {
        if (m_bNeedReset) {
            // resetUI does not touch the password, so a fresh one is made here, and only if the
            // switch is on.
            if (checkBoxPassword->isChecked())
                lineEditPassword->setText(QGlobalFunc::GetRandomPassword(FourToSixDigits() ? 6 : 4));
            resetUI();
            // Cleared only after resetUI, because refreshMeetingScope reads the flag and would
            // otherwise skip an unchanged login.
            m_bNeedReset = false;
        } else {
            setDefaultDateTime();
        }
    }
    lineEditTitle->setFocus();
    for (QLabel* icon : {labelForbidScreenShotTips, labelAdvanceEnterMeetingTips}) {
        QLabel* label = icon == labelForbidScreenShotTips ? labelForbidScreenShot : labelAdvanceEnterMeeting;
        icon->move(label->x() + label->width() + 4, icon->y());
    }
    QWidget::showEvent(event);
}

// The picker may be a window of its own, which would stay on screen after the form is gone.
void MainUiMeetingAppointMeeting::hideEvent(QHideEvent* event)
{
    m_pDateTimeWidget->hide();
    QWidget::hideEvent(event);
}

// Checks times, theme and password in that order. The first failure shows its tip and returns with
// the input untouched, so the user can correct it and press again.
void MainUiMeetingAppointMeeting::OnOkClicked()
{
    const QDateTime start = Parse(lineEditFromDate, lineEditFromTime);
    const QDateTime end = Parse(lineEditEndDate, lineEditEndTime);
    const QDateTime now = Now();
    qDebug() << "[APP]appoint start:" << start << ",end:" << end << ",now:" << now;
    if (lineEditFromDate->text().trimmed().isEmpty() || lineEditFromTime->text().trimmed().isEmpty()) {
        Tip(tr("请输入会议开始时间"));
        return;
    }
    if (lineEditEndDate->text().trimmed().isEmpty() || lineEditEndTime->text().trimmed().isEmpty()) {
        Tip(tr("请输入会议结束时间"));
        return;
    }
    const auto startSecs = static_cast<uint32_t>(start.toSecsSinceEpoch());
    const auto endSecs = static_cast<uint32_t>(end.toSecsSinceEpoch());
    const auto nowSecs = static_cast<uint32_t>(now.toSecsSinceEpoch());
    // Allows the start to lie up to a minute back, as the fields hold no seconds: at 14:30:45 a
    // start of 14:30 passes and 14:29, 105 seconds back, does not. Adding to the start avoids an
    // unsigned subtraction, which would wrap for a start in the future.
    if (startSecs + 60 < nowSecs) {
        Tip(tr("会议开始时间不能小于当前时间"));
        return;
    }
    // Equal times are refused too, and as the fields hold whole minutes the shortest meeting is
    // one minute.
    if (startSecs >= endSecs) {
        Tip(tr("开始时间不能大于等于结束时间"));
        return;
    }
    const QString theme = lineEditTitle->text();
    if (theme.isEmpty()) {
        Tip(tr("请添加会议主题"));
        return;
    }
    // Blanks alone get a tip of their own. The trimming is only for this test; Submit sends the
    // theme as typed.
    if (theme.trimmed().isEmpty()) {
        Tip(tr("会议主题输入格式有误，请重新输入"));
        return;
    }
    QString password;
    // With the switch off, the password stays empty and its length is not checked.
    if (checkBoxPassword->isChecked()) {
        password = lineEditPassword->text();
        if (FourToSixDigits()) {
            if (password.size() < 4 || password.size() > 6) {
                Tip(tr("参会密码必须为4~6位"));
                return;
            }
        } else if (password.size() != 4) {
            Tip(tr("参会密码必须为4位"));
            return;
        }
    }
    Submit(start, end, password);
}

// Turns the controls into the values of the signal interface and sends them as an update or a new
// booking. It relies on the checks made in OnOkClicked and repeats none of them.
void MainUiMeetingAppointMeeting::Submit(const QDateTime& start, const QDateTime& end, const QString& password)
{
    QString theme = lineEditTitle->text();
    QString pwd = password;
    const int64_t startMs = start.toSecsSinceEpoch() * 1000;
    const int64_t endMs = end.toSecsSinceEpoch() * 1000;
    const int isMute = comboBoxAutoMute->currentIndex();
    const int scope = comboBoxMeetingScope->currentIndex();
    // 2 means cameras are off on joining and 1 means they are not; setAppointModifyInfo tests for
    // the same 2.
    const int videoSwitch = checkVideoSwitch->isChecked() ? 2 : 1;
    const int watermark = checkShareWatermark->isChecked() ? 1 : 0;
    // The flag runs opposite to the index: index 0, the random number, is sent as 1.
    const int randomNumber = comboBoxMeetingNo->currentIndex() == 0 ? 1 : 0;
    const bool early = checkAdvanceEnterMeeting->isChecked();
    const int shareRight = comboShareRight->currentIndex();
    const int forbid = checkForbidScreenShot->isChecked() ? 1 : 0;
    QList<MeetingAttendee> attendees;
    qDebug() << "[APP]appoint is_mute:" << isMute << ",start:" << startMs << ",end:" << endMs << ",scope:" << scope
             << ",watermark:" << watermark;
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (m_bAppointModify) {
        // -1 stands for no booking to change, so nothing is sent.
        if (m_iAppointID == -1)
            return;
        const int ret = signal.UpdateMeetingAppointment(m_iAppointID, theme, startMs, endMs, 0, pwd, false, isMute,
                                                        scope, videoSwitch, watermark, randomNumber, early,
                                                        shareRight, forbid, attendees);
        qDebug() << "[APP]appoint modify:" << m_bAppointModify << ",id:" << m_iAppointID << ",ret:" << ret;
        // Refusals handled there have shown their own tip, so the general failure tip below must
        // not follow.
        if (HandleRefusal(ret))
            return;
        switch (ret) {
        case 0:
            Tip(tr("修改成功"));
            emit sigReturnAppointPlantDetailed(m_iAppointID, false);
            break;
        case 10207: {
            // The ID is copied because m_iAppointID may name another booking 200 ms later. With
            // this form as the timer's context, the call is dropped if the form is destroyed
            // first.
            const int id = m_iAppointID;
            QTimer::singleShot(200, this, [this, id] { emit sigReturnAppointPlantDetailed(id, true); });
            break;
        }
        default:
            Tip(tr("修改失败，请稍后重试"));
            break;
        }
        return;
    }
    const int ret = signal.NewMeetingAppointment(theme, startMs, endMs, pwd, false, isMute, scope, videoSwitch,
                                                 watermark, randomNumber, early, shareRight, forbid, attendees);
    qDebug() << "[APP]appoint new, ret:" << ret;
    if (HandleRefusal(ret))
        return;
    switch (ret) {
    case 0:
        Tip(tr("预约成功"));
        emit sigAppointMeetingSuccess();
        // Lets the next show clear the form. After a failure the flag is not set, so the input
        // stays for another try.
        m_bNeedReset = true;
        break;
    default:
        Tip(tr("预约失败"));
        break;
    }
}

// Deals with the two refusals that new bookings and updates have in common. True means the user
// has been told and the caller should stop.
bool MainUiMeetingAppointMeeting::HandleRefusal(int ret)
{
    if (ret == 10217)
        OnScopeRefused();
    else if (ret == 10201)
        OnOrganisationChanged();
    return ret == 10217 || ret == 10201;
}

void MainUiMeetingAppointMeeting::OnScopeRefused()
{
    QString text = CGlobal::Instance().GetSignalSysCfgSelectRoomRangeTips(true);
    // The configured wording comes first; the built-in sentence is used only when there is none.
    if (text.isEmpty())
        text = tr("您只能发起组织内成员可加入的会议，如需调整请联系公司会议管理员");
    Tip(text);
    // Selects members only, so pressing OK again sends a scope that fits the refusal. Nothing is
    // sent again by itself.
    comboBoxMeetingScope->setCurrentIndex(1);
}

void MainUiMeetingAppointMeeting::OnOrganisationChanged()
{
    Tip(tr("因所属组织变更，预约会议已失效"));
    CKoSignalHelper::GetInstance().GetSignalUserInfoByCustomerID();
}

// Switches the form to changing a booking and loads its values. With a null pointer the mode and
// ID are still set but the fields stay as they are. The data is read during the call only, and the
// flag keeps showEvent from putting defaults over it.
void MainUiMeetingAppointMeeting::setAppointModifyInfo(int iAppointId, AppointmentInfoAll* pAttend)
{
    m_bAppointModify = true;
    m_iAppointID = iAppointId;
    if (!pAttend)
        return;
    labelTitle->hide();
    pushButtonBack->move(17, 16);
    pushButtonBack->show();
    lineEditTitle->setText(QString::fromStdString(pAttend->theme));
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(pAttend->start_time);
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(pAttend->end_time);
    lineEditFromDate->setText(DateText(start));
    lineEditFromTime->setText(start.toString(QStringLiteral("hh:mm")));
    // The end must follow the start: for a booking from 14:00 to 16:00, setting the start moves
    // the end to 15:00 through updateEndDateTime, and only these lines bring back 16:00.
    lineEditEndDate->setText(DateText(end));
    lineEditEndTime->setText(end.toString(QStringLiteral("hh:mm")));
    const QString password = QString::fromStdString(pAttend->password);
    {
        // Loading the stored password makes no new one.
        const QSignalBlocker block(checkBoxPassword);
        checkBoxPassword->setChecked(!password.isEmpty());
    }
    lineEditPassword->setText(password);
    // The slot that normally enables or locks the field was blocked, so it is done here.
    lineEditPassword->setEnabled(!password.isEmpty());
    const AppointmentInfoV2& d = pAttend->detail;
    comboBoxAutoMute->setCurrentIndex(d.mute_mode);
    comboBoxMeetingNo->setCurrentIndex(d.random_meeting_id == 1 ? 0 : 1);
    // The kind of meeting number cannot be changed once the meeting is booked.
    comboBoxMeetingNo->setEnabled(false);
    checkShareWatermark->setChecked(d.share_watermark == 1);
    comboBoxMeetingScope->setCurrentIndex(d.meeting_scope);
    checkVideoSwitch->setChecked(d.video_mute == 2);
    // Comes after the number box, whose slot unchecks this switch when it changes to the fixed
    // number.
    checkAdvanceEnterMeeting->setChecked(d.advance_entry == 1);
    comboShareRight->setCurrentIndex(d.share_right);
    // Comes after the stored watermark value, because a ban overrides it and turns the watermark
    // on.
    checkForbidScreenShot->setChecked(d.forbid_screenshot == 1);
    // A ban that was already on raises no change: force the watermark here too.
    if (checkForbidScreenShot->isChecked())
        OnForbidScreenShot(Qt::Checked);
}

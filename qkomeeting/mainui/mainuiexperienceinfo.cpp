/*
 * Builds two frameless feedback windows: a small one that asks for a rating and only signals the
 * answer, and a form that collects picked issues with a free description. The rating window stores
 * nothing itself; whoever listens to feedbackBtnClicked decides what follows. The form renames its
 * two tabs from the issue text whenever it is shown, swaps two lists that share one place, and on
 * commit writes a single record through IPCHelper. Closing only hides either window, so the same
 * object can be shown again. An event filter that each window installs on itself makes it movable
 * by the mouse.
 */
#include "mainuiexperienceinfo.h"

#include "common/utility.h"
#include "ipchelper.h"
#include "mainuisettingfeedbacklist.h"
#include "mainuisettingresources.h"
#include "settingwidgets.h"
#include "qglobalfunc.h"
#include "toast.h"

#include <QDebug>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <komeetingdll/outsidejson.h>

namespace {

const char kTipIcon[] = ":/Image/video/tishi_2x.png";

// Centres the text in the given rectangle, so a caption is placed by its middle: the good caption
// spans 83 to 154 and the bad one 218 to 329, which puts their centres, about 118 and 273, under
// buttons centred at 119 and 274.
QLabel* Label(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    QLabel* label = settingui::Label(parent, QLatin1String(name), text, geometry);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Moves a window by the mouse; one position serves every window of a kind.
bool Drag(QWidget* window, QEvent* event, QPoint& last)
{
    // Presses on plain labels and the frame are passed up by Qt to the window, so a drag can start
    // there; buttons keep their own presses. Recording the position here gives the first move
    // something to measure from.
    if (event->type() == QEvent::MouseButtonPress) {
        window->showNormal();
        window->raise();
        last = static_cast<QMouseEvent*>(event)->globalPos();
    } else if (event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        // An exact comparison: with a second button held as well, the window stays where it is.
        if (move->buttons() == Qt::LeftButton) {
            window->move(window->pos() + move->globalPos() - last);
            // The position must advance with the window. From 500 to 507 the window moves by 7;
            // without this line the next event would add the same 7 again.
            last = move->globalPos();
        }
    }
    // The event is not consumed, so normal handling goes on after the drag step.
    return false;
}

// One position per window class is enough, because only one window is dragged at a time and a
// press overwrites the old value.
QPoint g_ratingDrag;
QPoint g_detailDrag;

} // namespace

// ---- rating window -------------------------------------------------------------------

MainUIMeetingExperience::MainUIMeetingExperience(QWidget* parent) : QWidget(parent)
{
    InitSettingResources();
    setObjectName(QStringLiteral("MainUIMeetingExperience"));
    setWindowTitle(QStringLiteral("MainUIMeetingExperience"));
    resize(400, 220);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frmFrame"));
    frame->setGeometry(0, 0, 400, 220);
    Label(frame, "labelTitle", tr("您的会议体验如何？"), QRect(50, 30, 301, 31));
    pushButtonGood = settingui::Button(frame, "pushButtonGood", QString(), QRect(95, 107, 48, 48));
    // The icon size equals the button size, so the picture fills the whole click area.
    pushButtonGood->setIconSize(QSize(48, 48));
    Label(frame, "labelGood", tr("非常棒"), QRect(83, 163, 71, 21));
    pushButtonBad = settingui::Button(frame, "pushButtonBad", QString(), QRect(250, 107, 48, 48));
    pushButtonBad->setIconSize(QSize(48, 48));
    Label(frame, "labelBad", tr("有待改进"), QRect(218, 163, 111, 21));
    pushButtonClose = settingui::Button(frame, "pushButtonClose", QString(), QRect(360, 20, 20, 20));
    pushButtonClose->setIconSize(QSize(20, 20));
    // Picture buttons: named for screen readers by the captions under them.
    pushButtonGood->setAccessibleName(tr("非常棒"));
    pushButtonBad->setAccessibleName(tr("有待改进"));
    pushButtonClose->setAccessibleName(tr("关闭"));
    connect(pushButtonGood, &QPushButton::clicked, this, &MainUIMeetingExperience::on_pushButtonGood_clicked);
    connect(pushButtonBad, &QPushButton::clicked, this, &MainUIMeetingExperience::on_pushButtonBad_clicked);
    connect(pushButtonClose, &QPushButton::clicked, this, &MainUIMeetingExperience::on_pushButtonClose_clicked);

    setAttribute(Qt::WA_TranslucentBackground);
    // Qt::Dialog makes this a window of its own even when it has a parent. On Windows the
    // translucent background set above works only together with the frameless flag.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuimeetingexperience.qss"));
    installEventFilter(this);
    QGlobalFunc::AddShadowFrame(this, frame, 5, false, false);
}

MainUIMeetingExperience::~MainUIMeetingExperience() = default;

// Answers 0 for good, where the other button answers 1. The window stays open here; hiding it
// after a rating is left to the receiver of the signal.
void MainUIMeetingExperience::on_pushButtonGood_clicked()
{
    emit feedbackBtnClicked(0);
}

void MainUIMeetingExperience::on_pushButtonBad_clicked()
{
    emit feedbackBtnClicked(1);
}

// Closing without a rating emits nothing, so the receiver of feedbackBtnClicked does not hear of
// it.
void MainUIMeetingExperience::on_pushButtonClose_clicked()
{
    hide();
}

// Type 0 acts like the close button; other types are ignored.
void MainUIMeetingExperience::onClickMacBtn(int iBtnType, QPushButton* pMacBtn)
{
    Q_UNUSED(pMacBtn);
    if (iBtnType == 0)
        hide();
}

bool MainUIMeetingExperience::eventFilter(QObject* obj, QEvent* event)
{
    if (obj == this)
        Drag(this, event, g_ratingDrag);
    return QWidget::eventFilter(obj, event);
}

// ---- detail form ----------------------------------------------------------------------

MainUIExperienceInfo::MainUIExperienceInfo(QWidget* parent) : QWidget(parent)
{
    InitSettingResources();
    setObjectName(QStringLiteral("MainUIExperienceInfo"));
    setWindowTitle(QStringLiteral("MainUIExperienceInfo"));
    resize(400, 432);
    // The selector names this window's object name, which keeps the transparent background from
    // spreading to the children. Renaming the object means changing the selector too.
    setStyleSheet(QStringLiteral("#MainUIExperienceInfo{\nbackground-color: rgba(255, 255, 255, 0);\nborder: none;\n}"));
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frmFrame"));
    frame->setGeometry(0, 0, 400, 432);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    pushButtonClose = settingui::Button(frame, "pushButtonClose", QString(), QRect(360, 20, 20, 20));
    pushButtonClose->setStyleSheet(QStringLiteral(
        "    width: 20px;\n    height: 20px;\n    background-color: transparent;\n    image: url(:/Image/login/guanbi copy 2_2x.svg);"));
    pushButtonClose->setIconSize(QSize(20, 20));
    QLabel* title = Label(frame, "labelTitle", tr("您的会议体验如何？"), QRect(40, 40, 321, 20));
    title->setStyleSheet(QStringLiteral("font-family: Microsoft YaHei; font-size: 16px; color: #1C1D20;"));
    pushButtonAudioVideo = settingui::Button(frame, "pushButtonAudioVideo", tr("音频视频"), QRect(40, 80, 148, 30));
    pushButtonAudioVideo->setCheckable(true);
    pushButtonShareText = settingui::Button(frame, "pushButtonShareText", tr("共享内容"), QRect(212, 80, 148, 30));
    pushButtonShareText->setCheckable(true);
    pushButtonShareText->setFlat(false);
    widgetVideoFeedbackList = new MainUiSettingFeedbackList(frame);
    widgetVideoFeedbackList->setObjectName(QStringLiteral("widgetVideoFeedbackList"));
    widgetVideoFeedbackList->setGeometry(20, 120, 360, 158);
    // Takes exactly the same rectangle as the audio and video list; the tabs decide which of the
    // two is visible.
    widgetShareFeedbackList = new MainUiSettingFeedbackList(frame);
    widgetShareFeedbackList->setObjectName(QStringLiteral("widgetShareFeedbackList"));
    widgetShareFeedbackList->setGeometry(20, 120, 360, 158);
    textEdit = new QTextEdit(frame);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setGeometry(20, 290, 360, 68);
    // Pasted text loses its formatting, which fits the commit, where only plain text is read.
    textEdit->setAcceptRichText(false);
    pushButtonCommit = settingui::Button(frame, "pushButtonCommit", tr("提交"), QRect(20, 370, 360, 42));
    pushButtonCommit->setStyleSheet(QStringLiteral(
        "font-family: Microsoft YaHei; font-size: 14px; color: #FFFFFF; background: #5998FF; border: none; border-radius: 4px;"));

    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    textEdit->setPlaceholderText(tr("详细描述遇到的问题"));
    // setChecked does not emit clicked, so the tab handlers below do not run for the first page
    // and the two lists are shown and hidden by hand.
    pushButtonAudioVideo->setChecked(true);
    // Types 1 and 2 are the same numbers by which refreshFeedbackInfo matches an issue group to
    // its tab, so the two places must stay in step.
    widgetVideoFeedbackList->setType(1);
    widgetShareFeedbackList->setType(2);
    widgetVideoFeedbackList->show();
    widgetShareFeedbackList->hide();
    // There is no button group, so the handler clears the other tab's mark itself. That setChecked
    // emits no clicked, and the two handlers therefore do not trigger each other.
    connect(pushButtonAudioVideo, &QPushButton::clicked, this, [this] {
        widgetVideoFeedbackList->show();
        widgetShareFeedbackList->hide();
        pushButtonShareText->setChecked(false);
    });
    connect(pushButtonShareText, &QPushButton::clicked, this, [this] {
        widgetVideoFeedbackList->hide();
        widgetShareFeedbackList->show();
        pushButtonAudioVideo->setChecked(false);
    });
    connect(pushButtonAudioVideo, &QPushButton::clicked, this, &MainUIExperienceInfo::on_pushButtonAudioVideo_clicked);
    connect(pushButtonShareText, &QPushButton::clicked, this, &MainUIExperienceInfo::on_pushButtonShareText_clicked);
    connect(pushButtonClose, &QPushButton::clicked, this, &MainUIExperienceInfo::on_pushButtonClose_clicked);
    connect(pushButtonCommit, &QPushButton::clicked, this, &MainUIExperienceInfo::on_pushButtonCommit_clicked);
    connect(textEdit, &QTextEdit::textChanged, this, &MainUIExperienceInfo::on_textEdit_textChanged);
    installEventFilter(this);
    QFont tabFont(QStringLiteral("Microsoft YaHei"), 14, 75);
    const QString tabStyle = QStringLiteral(
        "QPushButton{font-family:Microsoft YaHei;\t\t\t\tfont-weight:50px;\t\t\t\tfont-size: 14px;\t\t\t\tcolor: #838487;}"
        "\t\t\t\tQPushButton:checked{font-family:Microsoft YaHei;\t\t\t\tfont-weight:50px;\t\t\t\tfont-size: 14px;"
        "\t\t\t\tcolor: #3F434A;}");
    for (QPushButton* tab : {pushButtonAudioVideo, pushButtonShareText}) {
        tab->setFont(tabFont);
        tab->setStyleSheet(tabStyle);
    }
    textEdit->setStyleSheet(QStringLiteral(
        "font-family: Microsoft YaHei; font-size: 14px; border: none; border-radius: 4px; background: #F2F4F6; padding-left: 4px;"));
    textEdit->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{width:8px;background:transparent;padding-top:0px;padding-bottom:0px;padding-left:0px;"
        "padding-right:0px;border-left:0px solid #d7d7d7;}QScrollBar::handle:vertical{background:#BCBDBF;border-radius:4px;}"
        "QScrollBar::handle:vertical:hover{background:#BCBDBF;}QScrollBar::add-line:vertical{background:transparent;}"
        "QScrollBar::sub-line:vertical{background:transparent;}"));
    // Without a selector these rules reach the frame's children as well. The close button, the
    // tabs, the text box and the commit button have sheets of their own, which win over this one
    // where they set the same property.
    frame->setStyleSheet(QStringLiteral("background: #FFFFFF;border-radius:4px;"));
    QGlobalFunc::AddShadowFrame(this, frame, 4, true, false);
    pushButtonClose->show();
}

MainUIExperienceInfo::~MainUIExperienceInfo() = default;

// Reads the issue groups and puts their names on the tabs. Empty text, a parse failure or a
// document that is not an array ends the method early, and the tabs then keep the names they had.
void MainUIExperienceInfo::refreshFeedbackInfo()
{
    const QByteArray text = MainUiSettingFeedbackList::IssueText();
    if (text.isEmpty()) {
        qDebug() << "[APP]feedback_issues is empty";
        return;
    }
    QJsonDocument doc;
    const bool parsed = OutsideJson::Parse(text, doc);
    if (!parsed || doc.isNull()) {
        qDebug() << "[APP]jsonError.error != QJsonParseError::NoError";
        return;
    }
    if (!doc.isArray()) {
        qDebug() << "[APP]jsonDoc isArray==false";
        return;
    }
    for (const QJsonValue& v : doc.array()) {
        // One bad entry is skipped alone; the groups after it are still used.
        if (!v.isObject()) {
            qDebug() << "[APP]jsonValue isObject==false";
            continue;
        }
        const QJsonObject group = v.toObject();
        // A missing or non-numeric type becomes 0, which matches neither tab.
        const int type = group.value(QLatin1String("type")).toInt(0);
        QString name = group.value(QLatin1String("name")).toString();
        // Eight characters fit unchanged; a name of nine is cut to eight plus two dots. If a type
        // occurs twice, the later group's name stays.
        if (name.size() > 8)
            name = name.left(8) + QStringLiteral("..");
        if (type == 1)
            pushButtonAudioVideo->setText(name);
        else if (type == 2)
            pushButtonShareText->setText(name);
    }
}

// Refreshing at show time lets a reused window pick up issue groups that arrived after it was
// built.
void MainUIExperienceInfo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshFeedbackInfo();
}

// Typed text survives a close; within this class only a commit clears it.
void MainUIExperienceInfo::on_pushButtonClose_clicked()
{
    hide();
}

void MainUIExperienceInfo::onClickMacBtn(int iBtnType, QPushButton* pMacBtn)
{
    Q_UNUSED(pMacBtn);
    if (iBtnType == 0)
        hide();
}

void MainUIExperienceInfo::on_pushButtonAudioVideo_clicked() {}

void MainUIExperienceInfo::on_pushButtonShareText_clicked() {}

// QTextEdit has no length limit of its own, so the limit of 200 is applied after each change.
void MainUIExperienceInfo::on_textEdit_textChanged()
{
    QGlobalFunc::SetTextEditMaxLength(textEdit, 200);
}

void MainUIExperienceInfo::on_pushButtonCommit_clicked()
{
    QStringList parts;
    // Both lists are asked, including the hidden one, so picks made on either tab are sent
    // together. Empty answers are left out: picks "a" and "b" give "a;b", and "b" alone gives "b"
    // with no stray separator.
    for (MainUiSettingFeedbackList* list : {widgetVideoFeedbackList, widgetShareFeedbackList}) {
        const QString selected = list->getSelectedText();
        if (!selected.isEmpty())
            parts << selected;
    }
    const QString issues = parts.join(QLatin1Char(';'));
    const QString description = textEdit->toPlainText();
    // Either a pick or a description is enough. With neither, the form stays open so the user can
    // go on filling it in.
    if (issues.isEmpty() && description.isEmpty()) {
        Toast::showTip(tr("请选择或输入遇到的问题"), nullptr, QLatin1String(kTipIcon), 3000);
        return;
    }
    IPCHelper& queue = IPCHelper::GetInstance();
    // The strings go out as UTF-8, and the three trailing fields are not used by this form. A true
    // result says only that the record was written to the queue, not that it was delivered.
    const bool ok = queue.WriteItem(reportqueue::REPORT_BAD, issues.toStdString(), description.toStdString(),
                                    std::string(), std::string(), std::string());
    if (!ok)
        qDebug() << "[APP]experience report not queued:" << QString::fromStdString(queue.GetLastError());
    hide();
    textEdit->clear();
    Toast::showTip(ok ? tr("提交成功") : tr("提交失败"), nullptr, QLatin1String(kTipIcon), 3000);
}

bool MainUIExperienceInfo::eventFilter(QObject* obj, QEvent* event)
{
    if (obj == this)
        Drag(this, event, g_detailDrag);
    return QWidget::eventFilter(obj, event);
}

/*
 * Lays out the feedback page and passes what the user picked and typed to the report queue. The
 * issue list loads its own items when it is shown, so this page only asks it for the selected
 * names and clears it. Each change of the description runs two handlers, one for the colour and
 * one for the length limit. The commit slot reads both inputs, queues them as one report and
 * empties them only after the queue has accepted it.
 */
#include "mainuisettingfeedbackwgt.h"

#include "common/utility.h"
#include "ipchelper.h"
#include "mainuisettingfeedbacklist.h"
#include "mainuisettingresources.h"
#include "qglobalfunc.h"
#include "toast.h"

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

namespace {
const char kEditStyle[] = "background-color: #F2F4F6;border: none;font-family: Microsoft YaHei;border-radius:4px;font-size: 14px;";
const char kTipIcon[] = ":/Image/video/tishi_2x.png";
} // namespace

MainUISettingFeedbackWgt::MainUISettingFeedbackWgt(QWidget* parent) : QWidget(parent)
{
    InitSettingResources();
    setObjectName(QStringLiteral("MainUISettingFeedbackWgt"));
    setWindowTitle(QStringLiteral("MainUISettingFeedbackWgt"));
    resize(672, 572);
    setSizePolicy(QSizePolicy::Expanding, sizePolicy().verticalPolicy());
    setMinimumSize(0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frameFeedback"));
    frame->setGeometry(0, 0, 654, 554);
    frame->setStyleSheet(QStringLiteral("#frameFeedback{\n\tborder:0px solid rgb(0,0,0);\n}\n"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frameFeedback = frame;
    auto* title = new QLabel(tr("问题反馈"), frame);
    title->setObjectName(QStringLiteral("labelFeedback"));
    title->setGeometry(40, 19, 131, 31);
    auto* question = new QLabel(tr("会议中遇到什么问题？"), frame);
    question->setObjectName(QStringLiteral("labelQuestion"));
    question->setGeometry(24, 90, 631, 31);
    labelQuestion = question;
    widgetFeedbackList = new MainUiSettingFeedbackList(frame);
    widgetFeedbackList->setObjectName(QStringLiteral("widgetFeedbackList"));
    widgetFeedbackList->setGeometry(27, 130, 500, 181);
    widgetFeedbackList->setType(0);
    textEdit = new QTextEdit(frame);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setGeometry(24, 332, 492, 68);
    // Pasted text loses its formatting here, so what the user sees matches the plain text that is
    // sent.
    textEdit->setAcceptRichText(false);
    pushButtonCommit = new QPushButton(tr("提交"), frame);
    pushButtonCommit->setObjectName(QStringLiteral("pushButtonCommit"));
    pushButtonCommit->setGeometry(140, 430, 272, 42);
    // A click on the button does not take the keyboard focus away from the description.
    pushButtonCommit->setFocusPolicy(Qt::NoFocus);

    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuisettingfeedbackwgt.qss"));
    textEdit->setPlaceholderText(tr("详细描述遇到的问题"));
    // setStyleSheet replaces the whole sheet, so the base style is put in front of the colour each
    // time. An empty field gets gray, any text the dark colour.
    auto restyle = [this] {
        textEdit->setStyleSheet(QLatin1String(kEditStyle) +
                                (textEdit->toPlainText().isEmpty() ? QStringLiteral("color:gray;") : QStringLiteral("color:#2B2F37;")));
    };
    // The first call is made by hand, since textChanged comes only with a later change.
    restyle();
    connect(textEdit, &QTextEdit::textChanged, this, restyle);
    connect(textEdit, &QTextEdit::textChanged, this, &MainUISettingFeedbackWgt::on_textEdit_textChanged);
    // The slot names have the form that connectSlotsByName looks for. Calling that as well would
    // connect them a second time, and one click would queue two reports.
    connect(pushButtonCommit, &QPushButton::clicked, this, &MainUISettingFeedbackWgt::on_pushButtonCommit_clicked);
    // The edit's own style has no selector and so reaches its child widgets too; the scroll bar
    // needs a sheet of its own to look different.
    textEdit->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{width:8px;background:transparent;padding-top:0px;padding-bottom:0px;padding-left:0px;"
        "padding-right:0px;border-left:0px solid #d7d7d7;}QScrollBar::handle:vertical{background:#BCBDBF;border-radius:4px;}"
        "QScrollBar::handle:vertical:hover{background:#BCBDBF;}QScrollBar::add-line:vertical{background:transparent;}"
        "QScrollBar::sub-line:vertical{background:transparent;}"));
    textEdit->clearFocus();
}

MainUISettingFeedbackWgt::~MainUISettingFeedbackWgt() = default;

void MainUISettingFeedbackWgt::clearEditFocus()
{
    textEdit->clearFocus();
}

void MainUISettingFeedbackWgt::clearEditText()
{
    // Clearing emits textChanged, which also brings back the gray colour.
    textEdit->clear();
}

// The limit is applied at each change, so the commit slot needs no length check.
void MainUISettingFeedbackWgt::on_textEdit_textChanged()
{
    QGlobalFunc::SetTextEditMaxLength(textEdit, 200);
}

// A selection or a description alone is enough; only when both are empty is the report refused.
// The description is not trimmed, so a single space counts as text.
void MainUISettingFeedbackWgt::on_pushButtonCommit_clicked()
{
    const QString issues = widgetFeedbackList->getSelectedText();
    const QString description = textEdit->toPlainText();
    if (issues.isEmpty() && description.isEmpty()) {
        Toast::showTip(tr("请选择或输入遇到的问题"), nullptr, QLatin1String(kTipIcon), 3000);
        return;
    }
    IPCHelper& queue = IPCHelper::GetInstance();
    // Blocks no result for later: the returned value says whether the queue took the item, and the
    // success tip below means just that. The names travel as one string such as "A;B", and the
    // last three fields go out empty.
    const bool ok = queue.WriteItem(reportqueue::REPORT_BAD, issues.toStdString(), description.toStdString(), std::string(),
                                    std::string(), std::string());
    if (!ok) {
        qDebug() << "[APP]feedback not queued:" << QString::fromStdString(queue.GetLastError());
        // Kept for another try: nothing of what the user entered is lost.
        Toast::showTip(tr("提交失败"), nullptr, QLatin1String(kTipIcon), 3000);
        return;
    }
    widgetFeedbackList->clearSelection();
    textEdit->clear();
    Toast::showTip(tr("提交成功"), nullptr, QLatin1String(kTipIcon), 3000);
}

// At a width of 672 the 492 wide column starts at x = (672 - 492) / 2 = 90, and the 272 wide
// button at 200. The frame sits at 0, 0, so page and frame coordinates agree.
void MainUISettingFeedbackWgt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const int x = (width() - 492) / 2;
    // The extra 20 pixels make room for the scroll handle: three columns end at 1 + 2 * 172 + 148
    // = 493, and the handle starts at 512 - 9 = 503. The height is kept, because the handle length
    // was worked out from it.
    widgetFeedbackList->setGeometry(x, widgetFeedbackList->y(), 492 + 12 + 8, widgetFeedbackList->height());
    frameFeedback->setGeometry(0, 0, width(), height() - 20);
    labelQuestion->move(x, labelQuestion->y());
    textEdit->move(x, textEdit->y());
    textEdit->setFixedWidth(492);
    pushButtonCommit->move((width() - pushButtonCommit->width()) / 2, pushButtonCommit->y());
}

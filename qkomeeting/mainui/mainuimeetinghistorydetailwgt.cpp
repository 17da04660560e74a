/*
 * Builds the page for one past meeting and handles its back, export and delete buttons. The
 * constructor lays the page out at fixed positions, and the setters then write the meeting's data
 * into its labels. Both back buttons emit the same signal and leave the page change to the
 * receiver. The held creator id, compared with the logged-in user, decides whether export is
 * offered and whether deletion asks first. It must therefore be current before SetAttendeeList
 * runs, since that call also arranges the buttons.
 */
#include "mainuimeetinghistorydetailwgt.h"

#include <komeetingdll/userfiles.h>

#include "commonresources.h"
#include "common/utility.h"
#include "dlgtormsgbox.h"
#include "mainui_cancelappointment.h"
#include "mainuiformparts.h"
#include "mainuiscrollareas.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <KoMeetingApi/KoMeetingApi.h>

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>

namespace {

QLabel* Caption(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    return MakeCaptionLabel(parent, name, geometry, text);
}

QLabel* Value(QWidget* parent, const char* name, const QRect& geometry)
{
    // The alignment is set after the helper returns, so it overrides whatever the helper chose.
    QLabel* label = MakeValueLabel(parent, name, geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

} // namespace

MainUiMeetingHistoryDetailWgt::MainUiMeetingHistoryDetailWgt(QWidget* parent, int id) : QWidget(parent), m_iId(id)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUiMeetingHistoryDetailWgt"));
    resize(672, 580);
    setMinimumSize(672, 580);
    pbBack = MakeFormChild<QPushButton>(this, "pbBack", QRect(35, 12, 16, 20));
    pbBack->setFlat(true);
    pbBack->setIconSize(QSize(12, 16));
    pushButtonBack = MakeFormChild<QPushButton>(this, "pushButtonBack", QRect(55, 11, 61, 22));
    pushButtonBack->setFlat(true);
    pushButtonBack->setText(tr("会议详情"));
    frame = MakeFormChild<QFrame>(this, "frame", QRect(43, 60, 591, 351));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    // Positions here are relative to the frame, whose top is at y 60. Rows step by 36, so the
    // second one, at 36, appears at y 96 on the page.
    Caption(frame, "labelTitle", QRect(0, 0, 70, 20), tr("会议主题"));
    titleLabel = Value(frame, "titleLabel", QRect(82, 0, 301, 20));
    Caption(frame, "labelStartTime", QRect(0, 36, 70, 20), tr("开始时间"));
    startTimeLabel = Value(frame, "startTimeLabel", QRect(82, 36, 184, 20));
    Caption(frame, "labelEndTime", QRect(0, 72, 70, 20), tr("结束时间"));
    endTimeLabel = Value(frame, "endTimeLabel", QRect(82, 72, 184, 20));
    Caption(frame, "labelType", QRect(0, 108, 70, 20), tr("会议类型"));
    typeLabel = Value(frame, "typeLabel", QRect(82, 108, 100, 20));
    Caption(frame, "labelAttendee", QRect(0, 144, 70, 20), tr("参会人"));
    attendeeCountLabel = Value(frame, "attendeeCountLabel", QRect(82, 144, 100, 20));
    // This caption and its value are given zero height, so at this geometry they take up no
    // visible space, although SetPassword still fills the value.
    Caption(frame, "labelPassword", QRect(3, 144, 56, 0), tr("入会密码"));
    passwordLabel = Value(frame, "passwordLabel", QRect(284, 144, 100, 0));
    scrollArea = MakeFormChild<QScrollArea>(frame, "scrollArea", QRect(76, 168, 512, 150));
    scrollArea->setStyleSheet(QStringLiteral("background-color:transparent;\nborder:0px solid rgb(0,0,0);"));
    scrollArea->setWidgetResizable(true);
    // The object name must stay "widget", because the style sheet below selects it by "#widget".
    auto* shadow = MakeFormChild<QWidget>(this, "widget", QRect(-1, 494, 691, 8));
    shadow->setStyleSheet(QStringLiteral(
        "#widget{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 rgba(0,0,0,0),stop:1 rgba(0,0,0,10));}"));
    pushButtonDelete = MakeFormChild<QPushButton>(this, "pushButtonDelete", QRect(210, 514, 120, 36));
    pushButtonDelete->setText(tr("删除会议"));
    pushButtonExport = MakeFormChild<QPushButton>(this, "pushButtonExport", QRect(342, 514, 120, 36));
    pushButtonExport->setText(tr("导出会议纪要"));

    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuimeetinghistorydetailwgt.qss"));
    connect(pbBack, &QPushButton::clicked, this, &MainUiMeetingHistoryDetailWgt::on_pbBack_clicked);
    connect(pushButtonBack, &QPushButton::clicked, this, &MainUiMeetingHistoryDetailWgt::on_back);
    connect(pushButtonExport, &QPushButton::clicked, this, &MainUiMeetingHistoryDetailWgt::slotExport);
    connect(pushButtonDelete, &QPushButton::clicked, this, &MainUiMeetingHistoryDetailWgt::slotDelete);
    // Done after the theme sheet is applied, so the button's width follows the themed font and the
    // translated text.
    pushButtonBack->adjustSize();
}

// Resets what is displayed but leaves the ids and the minutes URL alone. Passing an empty list
// also lays out the buttons again, using the creator id held at that moment.
void MainUiMeetingHistoryDetailWgt::ClearInfo()
{
    m_qstrTheme.clear();
    titleLabel->clear();
    startTimeLabel->clear();
    endTimeLabel->clear();
    typeLabel->clear();
    passwordLabel->clear();
    SetAttendeeCount(0);
    SetAttendeeList({});
}

void MainUiMeetingHistoryDetailWgt::SetMeetingTheme(const QString& theme)
{
    // The member keeps the text fitted to the label's width and font, so it must not be relied on
    // for the full theme.
    m_qstrTheme = GetDisplayShortStr(theme, titleLabel->width(), titleLabel->font());
    titleLabel->setText(m_qstrTheme);
}

void MainUiMeetingHistoryDetailWgt::SetStartTimeText(const QString& text)
{
    startTimeLabel->setText(text);
}

void MainUiMeetingHistoryDetailWgt::SetEndTimeText(const QString& text)
{
    endTimeLabel->setText(text);
}

void MainUiMeetingHistoryDetailWgt::SetMeetingTypeText(const QString& text)
{
    typeLabel->setText(text);
}

void MainUiMeetingHistoryDetailWgt::SetPassword(const QString& text)
{
    passwordLabel->setText(text);
}

void MainUiMeetingHistoryDetailWgt::SetAttendeeCount(int count)
{
    attendeeCountLabel->setText(QStringLiteral("%1%2").arg(count).arg(tr("人")));
}

// Asks for the login id on every call, so the answer follows a change of account.
bool MainUiMeetingHistoryDetailWgt::IsCreator() const
{
    return m_iCreatorId == CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID();
}

void MainUiMeetingHistoryDetailWgt::SetAttendeeList(const QList<QString>& names)
{
    // Colour indexes cycle through 0 to 3: six names get 0, 1, 2, 3, 0, 1.
    QList<int> colours;
    for (int i = 0; i < names.size(); ++i)
        colours << i % 4;
    FillContactGrid(scrollArea, names, colours, 10, 12);
    if (IsCreator()) {
        pushButtonExport->show();
        // Delete goes 12 pixels left of export. With the built sizes that is 342 - 120 - 12 = 210,
        // its original position.
        pushButtonDelete->move(pushButtonExport->x() - pushButtonDelete->width() - 12, pushButtonDelete->y());
    } else {
        pushButtonExport->hide();
        // With export hidden, delete is centred alone: at a page width of 672, x becomes (672 -
        // 120) / 2 = 276.
        pushButtonDelete->move((width() - pushButtonDelete->width()) / 2, pushButtonDelete->y());
    }
}

void MainUiMeetingHistoryDetailWgt::on_pbBack_clicked()
{
    emit myMeetingSignalBackFromHistoryDetail(false);
}

void MainUiMeetingHistoryDetailWgt::on_back()
{
    emit myMeetingSignalBackFromHistoryDetail(false);
}

QString MainUiMeetingHistoryDetailWgt::MinutesFileName(const QString& url)
{
    // Decoding comes before the cut, so an encoded slash counts as a separator too:
    // "/a/b%2Fc.xlsx" yields "c.xlsx". Without any slash, lastIndexOf gives -1 and the whole path
    // is kept.
    const QString path = QUrl(url).path(QUrl::FullyDecoded);
    // Only a plain name may come from outside: no folders, no "..".
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // Backslashes separate folders on Windows, so "x\y.xlsx" is reduced to "y.xlsx".
    name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

QString MainUiMeetingHistoryDetailWgt::NotesFolder()
{
    QString folder = CGlobal::Instance().GetUserDataPath();
    // The path grows with each pass, so "/record" is handled before the "/note" inside it. The
    // result has no trailing slash; the caller adds one.
    for (const char* part : {"/record", "/note"}) {
        folder += QLatin1String(part);
        userfiles::MakePrivateFolder(folder);
    }
    return folder;
}

void MainUiMeetingHistoryDetailWgt::slotExport()
{
    qDebug() << "[APP]slotExport";
    // An empty URL is taken to mean the minutes are still being generated: the user is told to
    // retry, and the signal goes out once the message call returns.
    if (m_qstrMinutesUrl.isEmpty()) {
        DlgTORMsgBox::ShowTORMsgBox(tr("提示"), tr("会议纪要正在生成中，请在5分钟后重试"), nullptr, this, false, tr("确定"),
                                    QString(), false);
        emit myMeetingSignalExportSummary(1);
        return;
    }
    // This is just a suggestion for the dialog, and the user may pick another place. The notes
    // folder is prepared here, even if the dialog is then cancelled.
    const QString proposed = NotesFolder() + QLatin1Char('/') + MinutesFileName(m_qstrMinutesUrl);
    const QString path =
        QFileDialog::getSaveFileName(this, tr("导出会议纪要"), proposed, QStringLiteral("TEXT (*.xlsx)"));
    // Cancelling the dialog returns an empty path.
    if (path.isEmpty())
        return;
    // Both strings are passed as UTF-8, which keeps Chinese characters in the file path intact.
    CKoSignalHelper::GetInstance().DownloadMeetingNotes(m_qstrMinutesUrl.toUtf8().toStdString(),
                                                        path.toUtf8().toStdString());
}

void MainUiMeetingHistoryDetailWgt::slotDelete()
{
    qDebug() << "[APP]slotDelete";
    // Someone who did not create the meeting deletes without being asked; the warning about losing
    // the minutes concerns the creator, who can export them.
    if (!IsCreator()) {
        DeleteRecord();
        return;
    }
    auto* dialog = new mainui_cancelappointment(this);
    dialog->setGuideText(tr("确定要删除该会议吗？\n删除后将无法查看并导出会议纪要"));
    // The two gray-window signals must stay paired around exec, which blocks until the dialog
    // closes.
    emit showGrayWindow();
    const int answer = dialog->exec();
    emit hideGrayWindow();
    // Any answer other than 1 keeps the record. The dialog is deleted explicitly afterwards, or
    // each one would live on as a child of this page.
    if (answer == 1)
        DeleteRecord();
    delete dialog;
}

void MainUiMeetingHistoryDetailWgt::DeleteRecord()
{
    // One record is deleted per call: its id goes in the first slot and the other seven stay zero.
    const int ids[8] = {m_iHistoryId, 0, 0, 0, 0, 0, 0, 0};
    const int ret = MeetingApi_DeleteMeetingHistoryInfo(ids, nullptr);
    // Zero means success, and just then are listeners given the deleted id. Any other code goes to
    // the signalling helper, and sigDeleteHistory is not emitted.
    if (ret == 0) {
        Toast::showTip(tr("删除成功"), nullptr, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
        emit sigDeleteHistory(m_iHistoryId);
        return;
    }
    CKoSignalHelper::GetInstance().OnStatus(101, ret, 0);
}

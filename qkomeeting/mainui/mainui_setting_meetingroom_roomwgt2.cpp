/*
 * Builds two frameless windows out of fixed-position labels and buttons: a panel whose value
 * labels are filled through setters, and a dialog opened from it that shows contact text. The
 * panel calls the gray-window provider when it is shown and again when it is hidden, so whatever
 * hides it also ends the dimming. Its upgrade button fetches the tip text, creates the dialog on
 * first use, centres it and passes the text on before showing it. The dialog's OK button signals
 * back to the panel, which then hides as well.
 */
#include "mainui_setting_meetingroom_roomwgt2.h"

#include "common/utility.h"
#include "mainuisettingresources.h"
#include "settingwidgets.h"
#include "qglobalfunc.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// The frame belongs to its parent through Qt, so callers don't delete it. Both windows give it the
// same object name, so a lookup by that name must start from the right window.
QFrame* Card(QWidget* parent, const QSize& size)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(QRect(QPoint(0, 0), size));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}

} // namespace

// ---- panel ------------------------------------------------------------------------

MainUi_Setting_MeetingRoom_RoomWgt2::MainUi_Setting_MeetingRoom_RoomWgt2(QWidget* parent) : QWidget(parent)
{
    InitSettingResources();
    setObjectName(QStringLiteral("MainUi_Setting_MeetingRoom_RoomWgt2"));
    resize(400, 282);
    setMinimumSize(400, 100);
    QFrame* frame = Card(this, QSize(400, 282));
    QLabel* title = settingui::Label(frame, "label", tr("账号权益"), QRect(100, 20, 200, 20));
    title->setAlignment(Qt::AlignCenter);
    pushButtonClose = settingui::Button(frame, "pushButtonClose", QString(), QRect(364, 20, 16, 16));
    settingui::Label(frame, "layout2_label_org", tr("所属组织："), QRect(20, 60, 100, 20));
    labelOrgText = settingui::Label(frame, "labelOrgText", QString(), QRect(128, 60, 220, 20));
    const char* rows[] = {"layout2_label_volume", "layout2_label_time", "layout2_label_date"};
    const QString texts[] = {tr("会议容量："), tr("单次会议时长："), tr("有效期：")};
    // The captions land at y = 96, 132 and 168. The value labels below repeat these numbers by
    // hand, so a change to the step of 36 must be made there too.
    for (int i = 0; i < 3; ++i) {
        QLabel* row = settingui::Label(frame, rows[i], texts[i], QRect(20, 96 + 36 * i, 100, 20));
        row->setMinimumSize(32, 20);
        row->setFont(QFont(QStringLiteral("Microsoft YaHei")));
    }
    labelVolumeText = settingui::Label(frame, "labelVolumeText", QString(), QRect(128, 96, 220, 20));
    labelTimeText = settingui::Label(frame, "labelTimeText", QString(), QRect(128, 132, 220, 20));
    labelDateText = settingui::Label(frame, "labelDateText", QString(), QRect(128, 168, 220, 20));
    // These labels get their text at run time; plain format keeps QLabel from reading markup-like
    // characters in it as rich text.
    for (QLabel* value : {labelOrgText, labelVolumeText, labelTimeText, labelDateText})
        value->setTextFormat(Qt::PlainText);
    pushButtonUpgrade = settingui::Button(frame, "pushButtonUpgrade", tr("升级容量"), QRect(156, 228, 88, 34));

    m_qstrOrgName.clear();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainui_setting_meetingroomwgt2.qss"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing only hides the panel; the object and its label texts stay for the next show.
    connect(pushButtonClose, &QPushButton::clicked, this, &QWidget::hide);
    connect(pushButtonUpgrade, &QPushButton::clicked, this, &MainUi_Setting_MeetingRoom_RoomWgt2::OnBtnUpgrade);
    QGlobalFunc::AddShadowFrame(this, frame, 8, true, false);
}

MainUi_Setting_MeetingRoom_RoomWgt2::~MainUi_Setting_MeetingRoom_RoomWgt2()
{
    // Null if the upgrade button never opened it, which delete accepts. Deleting the dialog here
    // also removes it from this widget's children, so the base destructor doesn't delete it again.
    delete m_pUpgradeDlg;
}

void MainUi_Setting_MeetingRoom_RoomWgt2::SetOrgName(const QString& name)
{
    // A name made only of spaces becomes empty here and counts as no organisation, both for this
    // label and for the capacity text. The member keeps the full name; only the displayed copy is
    // shortened to the label's width.
    m_qstrOrgName = name.trimmed();
    const QString shown = m_qstrOrgName.isEmpty() ? tr("无") : m_qstrOrgName;
    labelOrgText->setText(GetDisplayShortStr(shown, labelOrgText->width(), labelOrgText->font()));
}

void MainUi_Setting_MeetingRoom_RoomWgt2::SetCapacity(int count)
{
    // The organisation is read only at this moment, so a later SetOrgName leaves this text as it
    // was. A count of 100 gives "100方" without an organisation and "100方（共享组织容量）" with one.
    const QString text = m_qstrOrgName.trimmed().isEmpty() ? tr("%1方").arg(count) : tr("%1方（共享组织容量）").arg(count);
    labelVolumeText->setText(text);
}

void MainUi_Setting_MeetingRoom_RoomWgt2::SetExpiryTime(const QString& text)
{
    labelDateText->setText(text);
}

void MainUi_Setting_MeetingRoom_RoomWgt2::SetSingleDuration(int minutes)
{
    // Only -1 means no limit; any other value is printed as it is, so 45 gives "45分钟" and 0 gives
    // "0分钟".
    labelTimeText->setText(minutes == -1 ? tr("不限制") : QString::number(minutes) + tr("分钟"));
}

void MainUi_Setting_MeetingRoom_RoomWgt2::OnBtnUpgrade()
{
    // With no tip text there is nothing to show, and the click has no visible effect.
    const QString text = QString::fromStdString(CKoSignalHelper::GetInstance().GetSysConfigTip());
    if (text.isEmpty())
        return;
    qDebug() << "[APP]MainUi_Setting_MeetingRoomWgt::on_upgradePushButton_clicked:m_meeting_config.tips_ask_service:"
             << text;
    // Created once and reused, so the signal is connected a single time; the text is set anew on
    // each click.
    if (!m_pUpgradeDlg) {
        m_pUpgradeDlg = new MainUi_Setting_MeetingRoom_UpgradeDlg(this);
        connect(m_pUpgradeDlg, &MainUi_Setting_MeetingRoom_UpgradeDlg::closeRoomwgt2, this, &QWidget::hide);
    }
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect g = main->frameGeometry();
        // Centres on the main window, including its frame: with left 100, width 1000 and a dialog
        // 400 wide, x is 100 + 500 - 200 = 400. Without a parent the dialog isn't moved.
        m_pUpgradeDlg->move(g.left() + g.width() / 2 - m_pUpgradeDlg->width() / 2,
                            g.top() + g.height() / 2 - m_pUpgradeDlg->height() / 2);
    }
    m_pUpgradeDlg->SetContactText(text);
    m_pUpgradeDlg->show();
}

void MainUi_Setting_MeetingRoom_RoomWgt2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (GrayProvider* main = CGlobal::Instance().m_pGrayProvider)
        main->mainUiGrayWindow();
}

void MainUi_Setting_MeetingRoom_RoomWgt2::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Counterpart of the call in showEvent; it runs for the close button and for the dialog's OK
    // alike, since both end in hide().
    if (GrayProvider* main = CGlobal::Instance().m_pGrayProvider)
        main->mainUiDisableGrayWindow();
}

void MainUi_Setting_MeetingRoom_RoomWgt2::mousePressEvent(QMouseEvent* event)
{
    showNormal();
    raise();
    m_bPressed = true;
    m_pressPos = event->globalPos();
    QWidget::mousePressEvent(event);
}

void MainUi_Setting_MeetingRoom_RoomWgt2::mouseReleaseEvent(QMouseEvent* event)
{
    m_bPressed = false;
    QWidget::mouseReleaseEvent(event);
}

// Accepting the event without calling the base class keeps moves from propagating to the parent
// widget.
void MainUi_Setting_MeetingRoom_RoomWgt2::mouseMoveEvent(QMouseEvent* event)
{
    // The panel stays where it was put.
    event->accept();
}

// ---- upgrade dialog ------------------------------------------------------------------

MainUi_Setting_MeetingRoom_UpgradeDlg::MainUi_Setting_MeetingRoom_UpgradeDlg(QWidget* parent) : DragDialog(parent)
{
    InitSettingResources();
    setObjectName(QStringLiteral("MainUi_Setting_MeetingRoom_UpgradeDlg"));
    setFixedSize(400, 260);
    QFrame* frame = Card(this, QSize(400, 260));
    frame->setMinimumSize(400, 220);
    QLabel* title = settingui::Label(frame, "labelTitle", tr("升级容量"), QRect(100, 20, 200, 22));
    title->setAlignment(Qt::AlignCenter);
    pushButton = settingui::Button(frame, "pushButton", QString(), QRect(364, 20, 16, 16));
    pushButton->setIconSize(QSize(20, 20));
    // This wording is only a starting value: each SetContactText call replaces or clears it.
    labelUpgradeText1 = settingui::Label(frame, "labelUpgradeText1", tr("请通过以下联系方式进行升级"), QRect(20, 62, 328, 20));
    labelUpgradeText2 = settingui::Label(frame, "labelUpgradeText2", QString(), QRect(20, 94, 301, 91));
    labelUpgradeText2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labelUpgradeText2->setMinimumHeight(60);
    for (QLabel* l : {labelUpgradeText1, labelUpgradeText2})
        l->setTextFormat(Qt::PlainText);
    pushButtonOK = settingui::Button(frame, "pushButtonOK", tr("好的"), QRect(160, 206, 80, 34));

    // Qt::Dialog makes this a top-level window despite its parent, so the move in OnBtnUpgrade
    // works in screen coordinates.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(CGlobal::Instance().GetAppName());
    setWindowIcon(QIcon(QStringLiteral(":/QKoMeeting.ico")));
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainui_setting_meetingroom_upgradedlg.qss"));
    connect(pushButton, &QPushButton::clicked, this, &MainUi_Setting_MeetingRoom_UpgradeDlg::on_pushButton_clicked);
    // OK closes the dialog and then hides the panel through the signal, whereas the corner button
    // closes the dialog alone and leaves the panel open.
    connect(pushButtonOK, &QPushButton::clicked, this, [this] {
        close();
        emit closeRoomwgt2();
    });
    QGlobalFunc::AddShadowFrame(this, frame, 8, true, false);
}

MainUi_Setting_MeetingRoom_UpgradeDlg::~MainUi_Setting_MeetingRoom_UpgradeDlg() = default;

void MainUi_Setting_MeetingRoom_UpgradeDlg::SetContactText(const QString& text)
{
    const int feed = text.indexOf(QLatin1Char('\n'));
    if (feed < 0) {
        // Clears the upper label so that a heading from an earlier call doesn't stay above the new
        // text.
        labelUpgradeText1->setText(QString());
        labelUpgradeText2->setText(text);
        return;
    }
    // Only the first line feed splits: "A\nB\nC" puts "A" above and "B\nC" below. Trimming also
    // drops the carriage return of a CRLF ending, and text starting with a line feed leaves the
    // upper label empty.
    labelUpgradeText1->setText(text.left(feed).trimmed());
    labelUpgradeText2->setText(text.mid(feed + 1).trimmed());
}

void MainUi_Setting_MeetingRoom_UpgradeDlg::on_pushButton_clicked()
{
    close();
}

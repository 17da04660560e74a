/*
 * Builds a frameless consent dialog in its constructor and reports the answer as the QDialog
 * result. The text is put together from small HTML templates, with an indent that depends on the
 * system's kernel version and two links that open outside the dialog. Agreeing accepts; declining
 * and closing both reject, so a caller can't tell those two apart. With no title bar to hold, the
 * window is dragged by the two mouse handlers, which share the last pointer position.
 */
#include "mainui_privacydlg.h"

#include "common/utility.h"
#include "mainuisettingaboutfrm.h"
#include "mainuisettingresources.h"
#include "settingwidgets.h"
#include "qglobalfunc.h"

#include <komeetingdll/cglobal.h>

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSysInfo>
#include <QTextBrowser>

namespace {

const char kParagraph[] = "<p style='font-family:微软雅黑;color:#2C3037;font-size:14px;margin-top:0pt; "
                          "margin-bottom:0pt;line-height:24px;text-indent:2em;'>%1</p>";
// An anchor without an address is drawn as ordinary text, so plain runs and real links can be
// joined into one paragraph.
const char kRun[] = "<a style='font-family:微软雅黑;color:#2C3037;font-size:14px;text-decoration:none;text-indent:2em;'>%1</a>";
const char kLink[] = "<a style='font-family:微软雅黑;color:#1681FF;font-size:14px;text-decoration: none;' href ='%1'>%2</a>";

} // namespace

QString mainui_privacyDlg::IndentFor(const QString& kernelVersion)
{
    // The last section of "10.0.22631" is 22631, which gives the short indent, while 22000 itself
    // still gets the long one. A last section that isn't a plain number converts to 0 and also
    // takes the long indent.
    const int build = kernelVersion.section(QLatin1Char('.'), -1).toInt();
    return build > 22000 ? QStringLiteral("&nbsp;&nbsp;") : QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
}

mainui_privacyDlg::mainui_privacyDlg(QWidget* parent) : QDialog(parent)
{
    InitSettingResources();
    setObjectName(QStringLiteral("mainui_privacyDlg"));
    resize(400, 356);
    setMinimumSize(400, 356);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(0, 0, 400, 356);
    frame->setMinimumSize(400, 0);
    frame->setFrameShape(QFrame::NoFrame);
    auto* title = new QLabel(tr("服务协议&隐私政策"), frame);
    title->setObjectName(QStringLiteral("labelTitle"));
    title->setGeometry(0, 20, 400, 22);
    title->setFont(QFont(QStringLiteral("Microsoft YaHei")));
    title->setAlignment(Qt::AlignCenter);
    closeButton = settingui::Button(frame, "closeButton", QString(), QRect(364, 20, 20, 20));
    textBrowser = new QTextBrowser(frame);
    textBrowser->setObjectName(QStringLiteral("textBrowser"));
    textBrowser->setGeometry(15, 60, 371, 221);
    textBrowser->setFrameShape(QFrame::NoFrame);
    // Without this a click would make the text browser try to load the address itself and replace
    // the agreement text.
    textBrowser->setOpenExternalLinks(true);
    pushButtonNotAgree = settingui::Button(frame, "pushButtonNotAgree", tr("不同意"), QRect(114, 300, 80, 35));
    pushButtonNotAgree->setFont(QFont(QStringLiteral("Microsoft YaHei")));
    pushButtonAgree = settingui::Button(frame, "pushButtonAgree", tr("同意"), QRect(206, 300, 80, 35));
    connect(pushButtonAgree, &QPushButton::clicked, this, &mainui_privacyDlg::on_pushButtonAgree_clicked);
    connect(pushButtonNotAgree, &QPushButton::clicked, this, &mainui_privacyDlg::on_pushButtonNotAgree_clicked);
    connect(closeButton, &QPushButton::clicked, this, &mainui_privacyDlg::on_closeButton_clicked);

    // The frameless flag removes the system's title bar, so the close button and the dragging have
    // to come from this class.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(CGlobal::Instance().GetAppName());
    setWindowIcon(QIcon(QStringLiteral(":/QKoMeeting.ico")));
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainui_privacydlg.qss"));
    const QString indent = IndentFor(QSysInfo::kernelVersion());
    const QString paragraph = QString::fromUtf8(kParagraph);
    const QString run = QString::fromUtf8(kRun);
    const QString link = QString::fromUtf8(kLink);
    textBrowser->append(paragraph.arg(
        indent + tr("欢迎您使用Kolo会议！我们非常重视您的隐私保护和个人信息保护，特别提示您阅读并充分理解“服务协议”和“隐私政策”各条款。")));
    textBrowser->append(paragraph.arg(
        indent + tr("我们会严格按照法律规定存储和使用您的个人信息，未经您同意，我们不会提供给任何第三方使用。我们会采用业界领先的安全措施保护您的个人信息安全。")));
    // Both link values go in through one two-argument call, which fills the places in a single
    // pass. With chained calls a percent sequence inside the address could be taken for the place
    // of the text.
    textBrowser->append(run.arg(indent + tr("您可以阅读")) + link.arg(ServiceAgreementUrl().toString(), tr("《服务协议》")) +
                        run.arg(tr("和")) + link.arg(PrivacyPolicyUrl().toString(), tr("《隐私政策》")) +
                        run.arg(tr("了解详细信息。如您同意，请点击“同意”开始接受我们的服务。")));
    textBrowser->setReadOnly(true);
    QGlobalFunc::AddShadowFrame(this, frame, 4, true, false);
}

mainui_privacyDlg::~mainui_privacyDlg() = default;

void mainui_privacyDlg::on_pushButtonAgree_clicked()
{
    accept();
}

void mainui_privacyDlg::on_pushButtonNotAgree_clicked()
{
    reject();
}

void mainui_privacyDlg::on_closeButton_clicked()
{
    reject();
}

void mainui_privacyDlg::mousePressEvent(QMouseEvent* event)
{
    m_lastPos = event->globalPos();
    QDialog::mousePressEvent(event);
}

void mainui_privacyDlg::mouseMoveEvent(QMouseEvent* event)
{
    // The comparison is exact, so a drag with a second button held down does not move the window.
    if (event->buttons() == Qt::LeftButton) {
        // Moves by the step since the last event: from 500,300 to 510,305 shifts the window by
        // 10,5. The stored point must then be renewed, or the same distance would be added again.
        move(pos() + event->globalPos() - m_lastPos);
        m_lastPos = event->globalPos();
    }
    QDialog::mouseMoveEvent(event);
}

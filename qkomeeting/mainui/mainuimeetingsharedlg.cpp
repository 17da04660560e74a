/*
 * Collects the values of a meeting invitation, renders them as HTML in one label and copies that
 * label as plain text. Each invitation setter stores its value and calls setShareContent, which
 * rebuilds the whole text, so these setters can come in any order. ApplySkin chooses between the
 * in-meeting and the ordinary form but doesn't rebuild; the next setter or the show event does.
 * InitShadowFrame reads the repeat cycle once, so the cycle has to be set before it. Closing only
 * hides the dialog, and its values stay for the next show.
 */
#include "mainuimeetingsharedlg.h"

#include "commonresources.h"
#include "common/utility.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>

namespace {

constexpr int kLineHeight = 22;

// The templates quote their attributes with ', so it is escaped too.
QString Esc(const QString& text)
{
    // The quote has to be replaced last: toHtmlEscaped escapes every ampersand, so it would escape
    // the one in the quote's own code again and the code would show as text.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

// Only web addresses become links; anything else is left out.
QString WebLink(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // The scheme was lowered above, so HTTPS passes like https. An ftp or mailto address gives an
    // empty string, and then both the target and the visible text of the link are empty.
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    return url;
}

} // namespace

MainUIMeetingShareDlg::MainUIMeetingShareDlg(QWidget* parent) : QDialog(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUIMeetingShareDlg2"));
    // It draws its own frame and is dragged by its face, like the other
    // dialogs of the client: no window-manager frame.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(480, 368);
    setMinimumSize(460, 320);
    // The upper limit leaves room for the 390 px height that InitShadowFrame and
    // AdjustForMeetingRoom set; a limit below that would cut their resize short.
    setMaximumSize(500, 430);
    frmFrameShare = new QFrame(this);
    frmFrameShare->setObjectName(QStringLiteral("frmFrameShare"));
    frmFrameShare->setGeometry(0, 0, 480, 368);
    frmFrameShare->setStyleSheet(QStringLiteral("border:0px solid rgb(0,0,0);"));
    frmFrameShare->setFrameShape(QFrame::StyledPanel);
    frmFrameShare->setFrameShadow(QFrame::Raised);
    lblShare = new QLabel(tr("会议分享"), frmFrameShare);
    lblShare->setObjectName(QStringLiteral("lblShare"));
    lblShare->setGeometry(20, 30, 461, 22);
    lblShare->setAlignment(Qt::AlignCenter);
    QFont bold = lblShare->font();
    bold.setWeight(75);
    lblShare->setFont(bold);
    shareFrame = new QFrame(frmFrameShare);
    shareFrame->setObjectName(QStringLiteral("shareFrame"));
    shareFrame->setGeometry(20, 56, 440, 260);
    labelShareContent = new QLabel(shareFrame);
    labelShareContent->setObjectName(QStringLiteral("labelShareContent"));
    labelShareContent->setGeometry(0, 0, 451, 260);
    labelShareContent->setTextFormat(Qt::RichText);
    labelShareContent->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labelShareContent->setWordWrap(true);
    // A click on the link is opened by the label itself, without a slot here, so WebLink's choice
    // of schemes also decides what can be opened.
    labelShareContent->setOpenExternalLinks(true);
    labelShareContent->setContextMenuPolicy(Qt::NoContextMenu);
    pbCopyMeetingInfo = new QPushButton(tr("复制邀请信息"), frmFrameShare);
    pbCopyMeetingInfo->setObjectName(QStringLiteral("pbCopyMeetingInfo"));
    pbCopyMeetingInfo->setGeometry(176, 312, 128, 36);
    pbClose = new QPushButton(frmFrameShare);
    pbClose->setObjectName(QStringLiteral("pbClose"));
    pbClose->setGeometry(444, 20, 20, 20);
    pbClose->setFlat(true);
    pbClose->setStyleSheet(QStringLiteral("image: url(:/Image/close_20x20.svg);"));
    connect(pbCopyMeetingInfo, &QPushButton::clicked, this, &MainUIMeetingShareDlg::on_pbCopyMeetingInfo_clicked);
    connect(pbClose, &QPushButton::clicked, this, &MainUIMeetingShareDlg::on_pbClose_clicked);

    // Centres the title by its own width: (480 - 461) / 2 gives 9 in whole numbers.
    lblShare->move((width() - lblShare->width()) / 2, 20);
    pbClose->move(440, 22);
    lblShare->setStyleSheet(QStringLiteral("font-family:'Microsoft YaHei';font-size:16px;color:%1;").arg(GetFontColor()));
    pbCopyMeetingInfo->setStyleSheet(
        QStringLiteral("#pbCopyMeetingInfo{background-color:%1;border-radius:6px;font-family:'Microsoft YaHei';"
                       "font-size:14px;color:#FFFFFF;text-align:center;}#pbCopyMeetingInfo:hover{background:%2;}"
                       "#pbCopyMeetingInfo:pressed {background:%3;}")
            .arg(GetBtnOkColor(), GetHoverBtnOkColor(), GetPressedBtnOkColor()));
    VelmoraAppManager* manager = QGlobalData::Instance()->m_pAppManager;
    // Taken once, from the parent given at construction, and handed to AddShadowFrame later; false
    // without a parent or a manager.
    m_bMainWindowParent = parent && manager && parent == manager->GetMainWindow();
}

QString MainUIMeetingShareDlg::ShareContent() const
{
    return labelShareContent->text();
}

void MainUIMeetingShareDlg::ApplySkin(const QString& styleSheet, bool inMeeting)
{
    if (inMeeting)
        pbClose->setIcon(QIcon());
    SetThemeStyleSheet(this, styleSheet);
    m_IsInMeeting = inMeeting;
    const QString colour = inMeeting ? GetLightFontColor() : QStringLiteral("#2C3037");
    // The paragraphs of the ordinary form carry no colour of their own, so they take this one; the
    // in-meeting text sets its colour in the HTML.
    labelShareContent->setStyleSheet(
        QStringLiteral("font-family:'Microsoft YaHei';font-size:14px;color:%1;").arg(colour));
    if (!inMeeting)
        lblShare->setStyleSheet(QStringLiteral("font-family:'Microsoft YaHei';font-size:16px;color:#262626;"));
}

void MainUIMeetingShareDlg::InitShadowFrame()
{
    if (m_bFrameAdded)
        return;
    m_bFrameAdded = true;
    // The repeat cycle adds one line of kLineHeight, 22 px, so the dialog grows from 368 to 390
    // and the button moves from 312 to 390 - 56 = 334.
    if (!m_repeatCycle.isEmpty()) {
        resize(480, 390);
        frmFrameShare->resize(480, 390);
        pbCopyMeetingInfo->move(176, height() - 56);
    }
    QGlobalFunc::AddShadowFrame(this, frmFrameShare, 4, m_bMainWindowParent, false);
}

void MainUIMeetingShareDlg::AdjustForMeetingRoom()
{
    // With no link yet the call returns before the flag is set, so it can be repeated after
    // SetShareUrl. The size below is absolute, so the 22 px are not added on top of those from
    // InitShadowFrame.
    if (m_bAdjustedForRoom || m_MeetingUrl.isEmpty())
        return;
    m_bAdjustedForRoom = true;
    resize(480, 390);
    frmFrameShare->resize(480, 390);
    pbCopyMeetingInfo->move(176, height() - 56);
}

void MainUIMeetingShareDlg::SetInvitation(const QString& text)
{
    m_Invitation = text;
    setShareContent();
}

void MainUIMeetingShareDlg::SetShareUrl(const QString& url, const QString& colour)
{
    m_MeetingUrl = url;
    m_urlColor = colour;
    setShareContent();
}

void MainUIMeetingShareDlg::SetMeetingNumber(const QString& number)
{
    m_MeetingNumber = number;
    setShareContent();
}

void MainUIMeetingShareDlg::SetMeetingPassword(const QString& password)
{
    // An empty password is shown as 无 (none) instead of leaving the line blank after its colon.
    m_MeetingPassword = password.isEmpty() ? tr("无") : password;
    setShareContent();
}

void MainUIMeetingShareDlg::SetMeetingTheme(const QString& theme)
{
    m_MeetingTheme = theme;
    setShareContent();
}

void MainUIMeetingShareDlg::SetMeetingStartTime(const QString& text)
{
    m_startTime = text;
    setShareContent();
}

void MainUIMeetingShareDlg::SetMeetingEndTime(const QString& text)
{
    // Keeps the second piece between spaces, because the text joins start and end with a dash:
    // 6月12日 10:30 becomes 10:30. A text without a space stays whole, and third or later pieces are
    // dropped.
    const QStringList parts = text.split(QLatin1Char(' '));
    m_endTime = parts.size() >= 2 ? parts.at(1) : text;
    setShareContent();
}

void MainUIMeetingShareDlg::SetRepeatCycle(const QString& text)
{
    m_repeatCycle = text;
    setShareContent();
}

void MainUIMeetingShareDlg::setShareContent()
{
    const QString app = Esc(CGlobal::Instance().GetAppName());
    const QString number =
        Esc(QString::fromStdString(QGlobalFunc::FormatMeetingNumber(m_MeetingNumber.toUtf8().toStdString())));
    const QString link = Esc(WebLink(m_MeetingUrl));
    QString html;
    // The in-meeting form leaves out the time and the repeat cycle and writes its light colour
    // into the paragraphs.
    if (m_IsInMeeting) {
        m_urlColor = GetLightFontColor();
        const QString c = Esc(m_urlColor);
        // The two-value arg fills both places in one pass, so an inviter name containing %2 or %3
        // stays as typed; with chained calls a later one could fill it. The app name is added
        // after the last arg and so isn't searched for markers either.
        html += QStringLiteral("<p style='margin:0; line-height:%1px;color:%2;'>%3邀请您参加")
                    .arg(kLineHeight)
                    .arg(c, Esc(m_Invitation)) +
                app + QStringLiteral("</p>");
        html += QStringLiteral("<p style='margin:0; line-height:%1px;color:%2'>会议主题：【%3】</p>")
                    .arg(kLineHeight)
                    .arg(c, Esc(m_MeetingTheme));
        html += QStringLiteral("<p style='margin:20px 0 0 0;line-height:%1px;color:%2'>电脑/手机客户端入会链接：</p>")
                    .arg(kLineHeight)
                    .arg(c);
        // The address is also the visible text, so the plain-text copy, which drops the link
        // target, still contains it.
        html += QStringLiteral("<p style='margin:0;line-height:%1px'><a style='color:#5998FF;' href='%2'>%3</a></p>")
                    .arg(kLineHeight)
                    .arg(link, link);
        html += QStringLiteral("<p style='margin:20px 0 0 0;line-height:%1px;color:%2;'>会议室").arg(kLineHeight).arg(c) +
                app + QStringLiteral("终端输入会议号和密码入会：</p>");
        html += QStringLiteral("<p style='margin: 0;line-height:%1px;color:%2;'>会议号：%3</p>")
                    .arg(kLineHeight)
                    .arg(c, number);
        html += QStringLiteral("<p style='margin: 0;line-height:%1px;color:%2;'>入会密码：%3</p>")
                    .arg(kLineHeight)
                    .arg(c, Esc(m_MeetingPassword));
    } else {
        m_urlColor = QStringLiteral("#5998FF");
        html += QStringLiteral("<p style='margin: 0; line-height:%1px;'>%2邀请您参加")
                    .arg(kLineHeight)
                    .arg(Esc(m_Invitation)) +
                app + QStringLiteral("</p>");
        html += QStringLiteral("<p style='margin: 0; line-height:%1px'>会议主题：【%2】</p>")
                    .arg(kLineHeight)
                    .arg(Esc(m_MeetingTheme));
        html += QStringLiteral("<p style='margin: 0; line-height:%1px'>会议时间：%2-%3</p>")
                    .arg(kLineHeight)
                    .arg(Esc(m_startTime), Esc(m_endTime));
        // A meeting without a cycle gets no such line, unlike the other values, whose lines appear
        // even when they are empty.
        if (!m_repeatCycle.isEmpty())
            html += QStringLiteral("<p style='margin: 0; line-height:%1px'>重复周期：%2</p>")
                        .arg(kLineHeight)
                        .arg(Esc(m_repeatCycle));
        html += QStringLiteral("<p style='margin: 20px 0 0; line-height:%1px'>电脑/手机客户端入会链接：</p>").arg(kLineHeight);
        html += QStringLiteral(
                    "<p style='margin: 0; line-height:%1px'><a style='color:%2; text-decoration: none;' href='%3'>%4</a></p>")
                    .arg(kLineHeight)
                    .arg(m_urlColor, link, link);
        html += QStringLiteral("<p style='margin:20px 0 0 0;line-height:%1px'>会议室").arg(kLineHeight) + app +
                QStringLiteral("终端输入会议号和密码入会：</p>");
        html += QStringLiteral("<p style='margin: 0;line-height:%1px;'>会议号：%2</p>").arg(kLineHeight).arg(number);
        html += QStringLiteral("<p style='margin: 0;line-height:%1px;'>入会密码：%2</p>")
                    .arg(kLineHeight)
                    .arg(Esc(m_MeetingPassword));
    }
    labelShareContent->setText(html);
    labelShareContent->repaint();
}

void MainUIMeetingShareDlg::on_pbCopyMeetingInfo_clicked()
{
    // A QTextEdit that is never shown does the conversion: append recognises the HTML, and
    // toPlainText gives one line per paragraph without tags.
    QTextEdit edit;
    edit.append(labelShareContent->text());
    QApplication::clipboard()->setText(edit.toPlainText(), QClipboard::Clipboard);
    Toast::showTip(tr("会议邀请信息已复制到剪切板，可以直接分享给参会人员"), nullptr,
                   QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
    emit inviteMessageCopied();
}

void MainUIMeetingShareDlg::on_pbClose_clicked()
{
    // Hiding also runs hideEvent, which reports the dialog as no longer shown through
    // sigWBDialogShow.
    hide();
}

void MainUIMeetingShareDlg::onClickMacBtn(int iBtnType, QPushButton*)
{
    if (iBtnType == 0)
        hide();
}

void MainUIMeetingShareDlg::showEvent(QShowEvent* event)
{
    qDebug() << "[APP]MainUIMeetingShareDlg::showEvent";
    // Rebuilds the text first, so a form chosen by ApplySkin since the last setter is in place
    // when the dialog appears.
    setShareContent();
    QGlobalFunc::MoveToAppCenter(this);
    QDialog::showEvent(event);
}

void MainUIMeetingShareDlg::hideEvent(QHideEvent* event)
{
    emit QGlobalData::Instance()->sigWBDialogShow(this, false);
    QDialog::hideEvent(event);
}

void MainUIMeetingShareDlg::mousePressEvent(QMouseEvent* event)
{
    showNormal();
    raise();
    m_bDragging = true;
    m_lastPos = event->globalPos();
    QDialog::mousePressEvent(event);
}

void MainUIMeetingShareDlg::mouseMoveEvent(QMouseEvent* event)
{
    // Moves only while the left button alone is held, by the distance since the last position.
    // From 100,100 to 110,105 the dialog shifts by 10,5, and that point becomes the new reference.
    // Global positions are needed because local ones shift with the dialog.
    if (m_bDragging && event->buttons() == Qt::LeftButton) {
        move(pos() + event->globalPos() - m_lastPos);
        m_lastPos = event->globalPos();
    }
    QDialog::mouseMoveEvent(event);
}

void MainUIMeetingShareDlg::mouseReleaseEvent(QMouseEvent* event)
{
    m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}

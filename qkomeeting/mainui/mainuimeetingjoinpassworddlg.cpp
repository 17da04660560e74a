/*
 * Asks for a meeting password in a modal, frameless dialog. Confirming a non-blank entry accepts
 * the dialog, which stays alive so that its opener can read GetPassword afterwards. The cancel and
 * close buttons share one path, which closes the dialog and, in a chat meeting, also asks the
 * application to exit.
 */
#include "mainuimeetingjoinpassworddlg.h"

#include "commonresources.h"
#include "common/utility.h"
#include "loginwidgets.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>

#include <QDebug>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>

MainUIMeetingJoinPasswordDlg::MainUIMeetingJoinPasswordDlg(QWidget* parent) : QDialog(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUIMeetingJoinPasswordDlg"));
    resize(405, 224);
    setMinimumSize(400, 220);
    setMaximumSize(405, 300);
    setModal(true);

    frmFrame = new QFrame(this);
    frmFrame->setObjectName(QStringLiteral("frmFrame"));
    frmFrame->setGeometry(5, 0, 400, 220);
    frmFrame->setFrameShape(QFrame::NoFrame);
    LoginPage::Label(frmFrame, "lblPassword", tr("入会密码"), QRect(20, 20, 64, 22));
    LoginPage::Label(frmFrame, "lblInputPsw", tr("请输入会议密码"), QRect(20, 58, 98, 20));
    lePassword = new QLineEdit(frmFrame);
    lePassword->setObjectName(QStringLiteral("lePassword"));
    lePassword->setGeometry(20, 84, 360, 34);
    lePassword->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    lePassword->setEchoMode(QLineEdit::Password);
    pbCancel = LoginPage::Button(frmFrame, "pbCancel", tr("取消"), QRect(208, 166, 80, 34));
    // Without focus, the buttons leave the cursor in the password field when clicked. An
    // auto-default button takes over Enter only while it has focus, so pbCancel cannot take it
    // from pbConfirm.
    pbCancel->setFocusPolicy(Qt::NoFocus);
    pbCancel->setAutoDefault(true);
    pbConfirm = LoginPage::Button(frmFrame, "pbConfirm", tr("确定"), QRect(300, 166, 80, 34));
    pbConfirm->setFocusPolicy(Qt::NoFocus);
    pbConfirm->setDefault(true);
    QPushButton* closeButton = LoginPage::Button(frmFrame, "closeButton", QString(), QRect(360, 20, 20, 20));
    closeButton->setIcon(QIcon(QStringLiteral(":/Image/login/guanbi copy 2_2x.svg")));
    closeButton->setFlat(true);
    connect(pbConfirm, &QPushButton::clicked, this, &MainUIMeetingJoinPasswordDlg::on_pbConfirm_clicked);
    connect(pbCancel, &QPushButton::clicked, this, &MainUIMeetingJoinPasswordDlg::on_pbCancel_clicked);
    connect(closeButton, &QPushButton::clicked, this, &MainUIMeetingJoinPasswordDlg::on_closeButton_clicked);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuimeetingjoinpassworddlg.qss"));

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral(" "));
    setAttribute(Qt::WA_TranslucentBackground);

    // Keeps everything but digits out while typing. A shorter text counts as unfinished input and
    // stays in the field, so the length is not enforced here, and on_pbConfirm_clicked does not
    // ask the validator either.
    lePassword->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{6}"), Qt::CaseSensitive), lePassword));
    lePassword->setAttribute(Qt::WA_MacShowFocusRect, false);
    lePassword->setPlaceholderText(tr("请输入密码"));
    // The server decides whether meeting passwords have 6 digits or 4.
    lePassword->setMaxLength(CGlobal::Instance().GetSignalSysCfgPwdLimit() == QLatin1String("2") ? 6 : 4);

    QGlobalFunc::AddShadowFrame(this, frmFrame, 4, false, false);
    const int gap = QGlobalFunc::ScaleFor4K(12);
    const int bottom = QGlobalFunc::ScaleFor4K(20);
    // Centres the two buttons as a pair and replaces the positions they were created with. With
    // unscaled gaps, cancel gets x = (400 - 80 - 80 - 12) / 2 = 114, confirm gets 114 + 80 + 12 =
    // 206, and both get y = 220 - 34 - 20 = 166.
    const int cancelX = (frmFrame->width() - pbCancel->width() - pbConfirm->width() - gap) / 2;
    const int y = frmFrame->height() - pbCancel->height() - bottom;
    pbCancel->move(cancelX, y);
    pbConfirm->move(cancelX + pbCancel->width() + gap, y);
}

QString MainUIMeetingJoinPasswordDlg::GetPassword() const
{
    return lePassword->text();
}

void MainUIMeetingJoinPasswordDlg::on_pbConfirm_clicked()
{
    // Trimming serves only this check. Returning without accept() keeps the dialog open for
    // another try.
    if (lePassword->text().trimmed().isEmpty()) {
        Toast::showTip(tr("请输入会议密码"), nullptr, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
        return;
    }
    qInfo() << "[APP]MainUIMeetingJoinPasswordDlg::on_pbConfirm_clicked";
    accept();
}

void MainUIMeetingJoinPasswordDlg::closeAndMaybeEnd()
{
    // For a visible dialog, close() ends in QDialog's reject(), so an opener waiting in exec()
    // gets Rejected and can tell this from a confirmed password.
    close();
    // The chat application's meeting program has nothing left to show.
    if (CGlobal::Instance().IsKoChatMeeting())
        QGlobalData::AppHandleExitLater(1200);
}

void MainUIMeetingJoinPasswordDlg::on_pbCancel_clicked()
{
    closeAndMaybeEnd();
}

void MainUIMeetingJoinPasswordDlg::on_pbClose_clicked()
{
    closeAndMaybeEnd();
}

void MainUIMeetingJoinPasswordDlg::on_closeButton_clicked()
{
    closeAndMaybeEnd();
}

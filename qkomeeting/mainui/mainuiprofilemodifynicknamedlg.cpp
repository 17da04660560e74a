#include "mainuiprofilemodifynicknamedlg.h"

#include "commonresources.h"
#include "common/utility.h"
#include "loginwidgets.h"
#include "toast.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>

MainUiProfileModifyNicknameDlg::MainUiProfileModifyNicknameDlg(QWidget* parent) : QDialog(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUiProfileModifyNicknameDlg"));
    resize(400, 220);
    auto* face = new QFrame(this);
    face->setObjectName(QStringLiteral("nicknameCentralFrame"));
    face->setGeometry(0, 0, 400, 220);
    LoginPage::Label(this, "mainLabel", tr("账号昵称"), QRect(20, 20, 64, 22));
    QPushButton* close = LoginPage::Button(this, "closeButton", QString(), QRect(360, 20, 20, 20));
    LoginPage::Label(this, "nicknameLabel", tr("请输入新的账号昵称"), QRect(20, 58, 126, 20));
    nickNameEdit = new QLineEdit(this);
    nickNameEdit->setObjectName(QStringLiteral("nickNameEdit"));
    nickNameEdit->setGeometry(20, 84, 358, 32);
    nickNameEdit->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    QPushButton* cancel = LoginPage::Button(this, "cancelButton", tr("取消"), QRect(208, 166, 80, 34));
    QPushButton* ok = LoginPage::Button(this, "acceptButton", tr("确定"), QRect(300, 166, 80, 34));
    connect(close, &QPushButton::clicked, this, &MainUiProfileModifyNicknameDlg::on_closeButton_clicked);
    connect(cancel, &QPushButton::clicked, this, &MainUiProfileModifyNicknameDlg::on_cancelButton_clicked);
    connect(ok, &QPushButton::clicked, this, &MainUiProfileModifyNicknameDlg::on_acceptButton_clicked);

    nickNameEdit->setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuiprofilemodifynicknamedlg.qss"));
    nickNameEdit->setMaxLength(30);
    nickNameEdit->setValidator(new QRegExpValidator(
        QRegExp(QStringLiteral("[^\\s][^/<>\"]{0,29}"), Qt::CaseSensitive), nickNameEdit));
    installEventFilter(this);
}

void MainUiProfileModifyNicknameDlg::SetNickName(const QString& name)
{
    nickNameEdit->setText(name.trimmed());
}

QString MainUiProfileModifyNicknameDlg::GetNickName() const
{
    return nickNameEdit->text().trimmed();
}

void MainUiProfileModifyNicknameDlg::on_acceptButton_clicked()
{
    if (IsValidNickName(nickNameEdit->text())) {
        accept();
        return;
    }
    Toast::showTip(tr("账号长度为1-10个汉字或3-30个英文字母，且不能包含<> / 和空格等特殊字符"), nullptr,
                   QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
}

void MainUiProfileModifyNicknameDlg::on_closeButton_clicked()
{
    close();
}

void MainUiProfileModifyNicknameDlg::on_cancelButton_clicked()
{
    reject();
}

void MainUiProfileModifyNicknameDlg::onClickMacBtn(int iBtnType, QPushButton*)
{
    if (iBtnType == 0)
        close();
}

bool MainUiProfileModifyNicknameDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return) {
        on_acceptButton_clicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

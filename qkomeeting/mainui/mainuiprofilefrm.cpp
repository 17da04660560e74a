#include "mainuiprofilefrm.h"

#include "ckosignallistener.h"
#include "commonresources.h"
#include "common/utility.h"
#include "loginwidgets.h"
#include "mainui_confirm.h"
#include "mainuiprofilemodifynicknamedlg.h"
#include "mainuiprofilemodifypassworddlg.h"
#include "mainuiprofilemodifyphonedlg.h"
#include "mainuiprofileunregister.h"
#include "qglobaldata.h"
#include "windowshape.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

MainUiProfileFrm::MainUiProfileFrm(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUiProfileFrm"));
    resize(180, 235);
    centralFrame = new QFrame(this);
    centralFrame->setObjectName(QStringLiteral("centralFrame"));
    centralFrame->setGeometry(0, 0, 180, 235);
    nicknameButton = LoginPage::Button(centralFrame, "nicknameButton", tr("修改名字"), QRect(14, 18, 156, 24));
    nicknameLabel = new QLabel(centralFrame);
    nicknameLabel->setObjectName(QStringLiteral("nicknameLabel"));
    nicknameLabel->setTextFormat(Qt::PlainText);
    nicknameLabel->setGeometry(14, 44, 156, 16);
    nicknameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    LoginPage::Line(centralFrame, "lineAfterName", QRect(14, 73, 154, 1), "border: 1px solid #E0E0E0;");
    modifyPhoneNumberButton = LoginPage::Button(centralFrame, "modifyPhoneNumberButton", tr("修改手机号"), QRect(14, 86, 156, 24));
    QPushButton* password = LoginPage::Button(centralFrame, "modifyPasswordButton", tr("修改密码"), QRect(14, 118, 156, 24));
    QPushButton* unregister = LoginPage::Button(centralFrame, "unregisterButton", tr("注销账号"), QRect(14, 150, 156, 24));
    LoginPage::Line(centralFrame, "lineAfterPassword", QRect(14, 182, 154, 1), "border: 1px solid #E0E0E0;");
    logoutButton = LoginPage::Button(centralFrame, "logoutButton", tr("退出登录"), QRect(14, 195, 156, 36));

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The frame's rounded corners are transparent: without a compositing
    // manager they would show black, so the card is cut to the frame.
    KeepWindowShapeToBody(this, centralFrame, 8);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuiprofilefrm.qss"));
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &MainUiProfileFrm::on_middleLayerPostMsg);
    installEventFilter(this);
    connect(SDKSignal::GetInstance(), &SDKSignal::sigAccountAllocDelete, this, &MainUiProfileFrm::OnDeleteAllowed);
    connect(unregister, &QPushButton::clicked, this, [] { CKoAccountHelper::GetInstance().CheckAllowDeleteAccount(); });
    connect(nicknameButton, &QPushButton::clicked, this, &MainUiProfileFrm::on_nicknameButton_clicked);
    connect(modifyPhoneNumberButton, &QPushButton::clicked, this, &MainUiProfileFrm::on_modifyPhoneNumberButton_clicked);
    connect(password, &QPushButton::clicked, this, &MainUiProfileFrm::on_modifyPasswordButton_clicked);
    connect(logoutButton, &QPushButton::clicked, this, &MainUiProfileFrm::on_logoutButton_clicked);
    setFocusPolicy(Qt::StrongFocus);
}

QWidget* MainUiProfileFrm::MainWindow() const
{
    return parentWidget() ? parentWidget()->window() : nullptr;
}

void MainUiProfileFrm::RefreshUserInfo()
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    const QString company = CKoSignalHelper::GetInstance().GetCompany();
    const QString nickname = account.GetNickName();
    const bool logon = account.IsUserLogon();
    if (nickname.isEmpty() || nickname == QStringLiteral("未登录")) {
        nicknameButton->setText(QString());
        nicknameLabel->setText(QString());
    } else {
        nicknameButton->setText(GetDisplayShortStr(nickname, nicknameButton->width(), nicknameButton->font()));
        nicknameLabel->setText(GetDisplayShortStr(company.trimmed(), nicknameLabel->width(), nicknameLabel->font()));
    }
    modifyPhoneNumberButton->setText(logon && account.GetPhone().isEmpty() ? tr("绑定手机号") : tr("修改手机号"));
}

void MainUiProfileFrm::showEvent(QShowEvent* event)
{
    RefreshUserInfo();
    QWidget::showEvent(event);
}

int MainUiProfileFrm::RunGreyed(QDialog* dialog, bool centre)
{
    if (centre) {
        if (QWidget* main = MainWindow())
            dialog->move(main->x() + (main->width() - dialog->width()) / 2,
                         main->y() + (main->height() - dialog->height()) / 2);
    }
    emit profileFrmSignalGrayWindow();
    const int result = dialog->exec();
    emit profileFrmSignalDisableGrayWindow();
    delete dialog;
    return result;
}

void MainUiProfileFrm::on_nicknameButton_clicked()
{
    hide();
    auto* dialog = new MainUiProfileModifyNicknameDlg(MainWindow());
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    dialog->SetNickName(account.GetNickName());
    emit profileFrmSignalGrayWindow();
    if (dialog->exec() == QDialog::Accepted) {
        const QString name = dialog->GetNickName();
        if (name != account.GetNickName())
            account.SetUserInfoV2(name.toUtf8().toStdString());
    }
    emit profileFrmSignalDisableGrayWindow();
    delete dialog;
}

void MainUiProfileFrm::on_modifyPhoneNumberButton_clicked()
{
    hide();
    RunGreyed(new mainuiprofilemodifyphonedlg(MainWindow()), false);
}

void MainUiProfileFrm::on_modifyPasswordButton_clicked()
{
    hide();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    if (account.IsMobilePhoneChecked()) {
        auto* dialog = new MainUiProfileModifyPasswordDlg(MainWindow());
        dialog->SetPhoneNumber(account.GetPhone());
        RunGreyed(dialog, false);
        return;
    }
    auto* confirm = new mainui_confirm(MainWindow());
    if (auto* text = confirm->findChild<QLabel*>(QStringLiteral("labelText"))) {
        text->setTextFormat(Qt::PlainText);
        text->setText(tr("修改密码需要验证您的手机号，请先绑定手机号后再执行本操作"));
    }
    if (auto* ok = confirm->findChild<QPushButton*>(QStringLiteral("pushButtonOk")))
        ok->setText(tr("去绑定"));
    if (auto* cancel = confirm->findChild<QPushButton*>(QStringLiteral("pushButtonCancel")))
        cancel->setText(tr("取消"));
    if (RunGreyed(confirm, false) == QDialog::Accepted)
        RunGreyed(new mainuiprofilemodifyphonedlg(MainWindow()), false);
}

void MainUiProfileFrm::on_logoutButton_clicked()
{
    qInfo() << "[APP]User Click CAccountSettingDlg::OnBnClickedButtonLogout";
    CGlobal::Instance().saveLoginDatas(std::string());
    CKoAccountHelper::GetInstance().ProcessLogin(LogoutRequest);
    hide();
}

void MainUiProfileFrm::on_middleLayerPostMsg(const KoMsgPayload& payload)
{
    if (payload.msg() == WM_LOGOUT_SUCCESS) {
        qInfo() << "[APP]MainUiProfileFrm::on_middleLayerPostMsg,WM_LOGOUT_SUCCESS";
        RefreshUserInfo();
        emit profileFrmSignalLogout();
        QGlobalData::Instance()->ClearContactList();
        close();
    } else if (payload.msg() == WM_MODIFY_NICKNAME_RESULT && payload.wParam() == 1) {
        nicknameButton->setText(GetDisplayShortStr(CKoAccountHelper::GetInstance().GetNickName(),
                                                   nicknameButton->width(), nicknameButton->font()));
        emit QGlobalData::Instance()->sigModifyNameSuccess();
    }
}

void MainUiProfileFrm::OnDeleteAllowed(const QString& confirmCode)
{
    // The code is a credential: kept, never logged.
    m_qstrAccountDelConfirmCode = confirmCode;
    const QString phone = CKoAccountHelper::GetInstance().GetPhone();
    hide();
    if (!phone.isEmpty() && RunGreyed(new MainUiProfileUnRegister(MainWindow()), true) != 2)
        return;
    auto* confirm = new MainUiProfileUnRegisterConfirm(MainWindow());
    confirm->SetConfirmCode(m_qstrAccountDelConfirmCode);
    RunGreyed(confirm, true);
}

bool MainUiProfileFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent*>(event)->pos();
        const QRect row(logoutButton->x(), logoutButton->y(), width(), logoutButton->height() - 2);
        if (row.contains(at))
            on_logoutButton_clicked();
    } else if (watched == this && event->type() == QEvent::FocusOut) {
        emit sigFocusOutHide();
    }
    return QWidget::eventFilter(watched, event);
}

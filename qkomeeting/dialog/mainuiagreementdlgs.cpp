#include "mainuiagreementdlgs.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>

AgreementDlgBase::AgreementDlgBase(QWidget* parent, const QString& title) : QDialog(parent)
{
    resize(400, 180);
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("lblTitle"));
    label->setGeometry(0, 20, 400, 22);
    label->setAlignment(Qt::AlignCenter);
    pbNotAgree = new QPushButton(tr("不同意"), this);
    pbNotAgree->setObjectName(QStringLiteral("pbNotAgree"));
    pbNotAgree->setGeometry(114, 126, 80, 34);
    pbAgree = new QPushButton(tr("同意"), this);
    pbAgree->setObjectName(QStringLiteral("pbAgree"));
    pbAgree->setGeometry(206, 126, 80, 34);
    pbClose = new QPushButton(this);
    pbClose->setObjectName(QStringLiteral("pbClose"));
    pbClose->setGeometry(360, 20, 20, 20);
    connect(pbAgree, &QPushButton::clicked, this, [this] { on_pbAgree_clicked(); });
    connect(pbNotAgree, &QPushButton::clicked, this, [this] { on_pbNotAgree_clicked(); });
    connect(pbClose, &QPushButton::clicked, this, &AgreementDlgBase::on_pbClose_clicked);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

void AgreementDlgBase::on_pbClose_clicked()
{
    close();
}

void AgreementDlgBase::onClickMacBtn(int iBtnType, QPushButton* pMacBtn)
{
    Q_UNUSED(pMacBtn);
    if (iBtnType == 0)
        close();
}

MainUIServiceAgreementDlg::MainUIServiceAgreementDlg(QWidget* parent) : AgreementDlgBase(parent, tr("服务协议"))
{
    setObjectName(QStringLiteral("MainUIServiceAgreementDlg"));
}

void MainUIServiceAgreementDlg::on_pbAgree_clicked()
{
    qDebug() << "同意服务协议！";
    accept();
    close();
}

void MainUIServiceAgreementDlg::on_pbNotAgree_clicked()
{
    qDebug() << "不同意服务协议！";
    reject();
    close();
}

MainUIPrivacyPolicyDlg::MainUIPrivacyPolicyDlg(QWidget* parent) : AgreementDlgBase(parent, tr("隐私政策"))
{
    setObjectName(QStringLiteral("MainUIPrivacyPolicyDlg"));
}

void MainUIPrivacyPolicyDlg::on_pbAgree_clicked()
{
    accept();
    close();
}

void MainUIPrivacyPolicyDlg::on_pbNotAgree_clicked()
{
    qDebug().noquote() << tr("不同意隐私政策！");
    reject();
    close();
}

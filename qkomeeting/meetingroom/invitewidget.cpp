/*
 * Builds the invitation panel in code. The constructor creates and names the children, has Qt
 * connect the click slots by those names, and selects the first tab. ShowTab is the one place that
 * switches tabs, keeping label colours, indicator and visible panel in step.
 */
#include "invitewidget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QDebug>

namespace {

QString TabStyle(const QPushButton* button, bool current)
{
    return QStringLiteral("#%1{border:none;font-family: Microsoft YaHei;font-size: 16px;color: %2;}")
        .arg(button->objectName(), current ? QStringLiteral("#5998FF") : QStringLiteral("#1C1D20"));
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

InviteWidget::InviteWidget(QWidget* parent) : QWidget(parent)
{
    pushButtonCompanyContact = Button(this, "pushButtonCompanyContact", QStringLiteral("企业通讯录"));
    pushButtonInviteOther = Button(this, "pushButtonInviteOther", QStringLiteral("邀请他人"));
    pushButtonCopy = Button(this, "pushButtonCopy", QStringLiteral("复制邀请信息"));
    pushButtonClose = Button(this, "pushButtonClose", QString());
    pushButtonCompanyContact->setGeometry(272, 8, 90, 36);
    pushButtonInviteOther->setGeometry(368, 8, 90, 36);
    tabIndicator = new QWidget(this);
    tabIndicator->setObjectName(QStringLiteral("tabIndicator"));
    tabIndicator->setGeometry(302, 44, 30, 2);
    companyContactPanel = new QWidget(this);
    companyContactPanel->setObjectName(QStringLiteral("companyContactPanel"));
    inviteOtherPanel = new QWidget(this);
    inviteOtherPanel->setObjectName(QStringLiteral("inviteOtherPanel"));
    // Matches slots such as on_pushButtonCopy_clicked to children by object name, so it must
    // follow their creation and naming; a button renamed on its own would lose its slot.
    QMetaObject::connectSlotsByName(this);
    ShowTab(true);
}

void InviteWidget::on_pushButtonCopy_clicked()
{
    qInfo() << "copy invite message";
    QGuiApplication::clipboard()->setText(m_inviteText);
}

void InviteWidget::ShowTab(bool companyContacts)
{
    pushButtonCompanyContact->setStyleSheet(TabStyle(pushButtonCompanyContact, companyContacts));
    pushButtonInviteOther->setStyleSheet(TabStyle(pushButtonInviteOther, !companyContacts));
    // Centres the 30 wide bar under a 90 wide tab: 272 + (90 - 30) / 2 = 302 and 368 + 30 = 398.
    // Change these together with the tab geometry.
    tabIndicator->move(companyContacts ? 302 : 398, 44);
    companyContactPanel->setVisible(companyContacts);
    inviteOtherPanel->setVisible(!companyContacts);
}

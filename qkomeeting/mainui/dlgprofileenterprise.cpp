#include "dlgprofileenterprise.h"

#include "commonresources.h"
#include "common/utility.h"
#include "loginwidgets.h"
#include "svgimage.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>
#include <QFontMetrics>
#include <QFrame>
#include <QPainter>
#include <QTextOption>

// ---- QMyLable -------------------------------------------------------------------------------

QMyLable::QMyLable(QWidget* parent) : QLabel(parent) {}

void QMyLable::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect textRect(5, 0, width() - 5, height());
    painter.fillRect(rect(), QColor(255, 255, 255));
    const int textWidth = painter.fontMetrics().horizontalAdvance(text());
    if (textWidth < width() - 5) {
        painter.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, text());
        return;
    }
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAnywhere);
    painter.drawText(textRect, text(), option);
}

// ---- PushButtonProfile ------------------------------------------------------------------------

PushButtonProfile::PushButtonProfile(QWidget* parent) : QPushButton(parent)
{
    InitCommonResources();
    m_imgDefault.load(QStringLiteral(":/Image/head.png"));
}

QColor PushButtonProfile::AvatarColour(int index)
{
    static const QColor colours[] = {QColor(112, 98, 248), QColor(94, 176, 242), QColor(95, 203, 146),
                                     QColor(195, 109, 241)};
    return colours[qBound(0, index, 3)];
}

void PushButtonProfile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(GetYaHeiFont(12));
    if (m_iColorIndex < 0) {
        painter.fillRect(rect(), QColor(QStringLiteral("#00ffffff")));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_imgDefault);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AvatarColour(m_iColorIndex));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawEllipse(rect());
    }
    painter.setPen(QColor(QStringLiteral("#ffffffff")));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- MainUiNavWgtButton -----------------------------------------------------------------------

MainUiNavWgtButton::MainUiNavWgtButton(QWidget* parent) : QPushButton(parent) {}

void MainUiNavWgtButton::SetImages(const QString& selected, const QString& normal, const QString& title)
{
    m_imgSelected = RenderSvgImage(selected, 120, 120);
    m_imgNormal = RenderSvgImage(normal, 120, 120);
    m_title = title;
    update();
}

void MainUiNavWgtButton::SetSelected(bool selected)
{
    m_bSelected = selected;
    update();
}

QRect MainUiNavWgtButton::PictureRect(QSize size)
{
    return QRect((size.width() - 30) / 2, (size.height() - 48) / 2, 30, 30);
}

QRect MainUiNavWgtButton::TitleRect(QSize size)
{
    return QRect(0, PictureRect(size).y() + 30, size.width(), 18);
}

void MainUiNavWgtButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(GetYaHeiFont(12));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(QColor(QStringLiteral("#FFFFFF")));
    if (m_bSelected) {
        painter.fillRect(rect(), QColor(QStringLiteral("#ED5998FF")));
        painter.drawImage(PictureRect(size()), m_imgSelected);
    } else {
        painter.setPen(QColor(QStringLiteral("#B3B4B5")));
        painter.fillRect(rect(), QColor(QStringLiteral("#3F4454")));
        painter.drawImage(PictureRect(size()), m_imgNormal);
    }
    painter.drawText(TitleRect(size()), Qt::AlignCenter, m_title);
}

// ---- MainUiControlAssistantTip ----------------------------------------------------------------

MainUiControlAssistantTip::MainUiControlAssistantTip(QWidget* parent)
    : QWidget(parent), m_text(tr("您可以通过会控助手远程控制会议"))
{
    InitCommonResources();
    m_picture = RenderSvgImage(QStringLiteral(":/Image/mainUiSvg/会控助手.svg"), 300, 300);
    setGeometry(0, 0, 220, 150);
}

QRect MainUiControlAssistantTip::PictureRect(QSize size)
{
    return QRect((size.width() - 100) / 2, (size.height() - 100 - 16 - 32) / 2, 100, 100);
}

QRect MainUiControlAssistantTip::TextRect(QSize size)
{
    return QRect(0, PictureRect(size).y() + 100 + 16, size.width(), 32);
}

void MainUiControlAssistantTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(GetYaHeiFont(14));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(QColor(QStringLiteral("#2B2F37")));
    painter.fillRect(rect(), QColor(QStringLiteral("#FFFFFF")));
    painter.drawImage(PictureRect(size()), m_picture);
    painter.drawText(TextRect(size()), Qt::AlignHCenter | Qt::AlignTop, m_text);
}

// ---- DlgProfileEnterprise ---------------------------------------------------------------------

DlgProfileEnterprise::DlgProfileEnterprise(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("DlgProfileEnterprise"));
    resize(255, 235);
    auto* face = new QFrame(this);
    face->setObjectName(QStringLiteral("frameCenterProfileEnterprise"));
    face->setFrameShape(QFrame::StyledPanel);
    face->setFrameShadow(QFrame::Raised);
    face->setGeometry(0, 0, 255, 236);
    labelNickName = LoginPage::Label(face, "labelNickName", QString(), QRect(14, 6, 150, 50));
    labelDepartment = LoginPage::Label(face, "labelDepartment", QString(), QRect(14, 47, 150, 17));
    for (QFrame* f : {LoginPage::Line(face, "lineAfterName", QRect(12, 81, 227, 1), "border: 1px solid #E0E0E0;"),
                      LoginPage::Line(face, "lineAfterInfo", QRect(12, 184, 227, 1), "border: 1px solid #E0E0E0;")}) {
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
    }
    LoginPage::Label(face, "labelPhone", tr("手机号"), QRect(14, 100, 51, 21));
    labelPhoneNo = LoginPage::Label(face, "labelPhoneNo", QString(), QRect(65, 100, 170, 21));
    labelPhoneNo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LoginPage::Label(face, "labelMail", tr("邮箱"), QRect(14, 141, 31, 21));
    labelMailNo = new QMyLable(face);
    labelMailNo->setObjectName(QStringLiteral("labelMailNo"));
    labelMailNo->setTextFormat(Qt::PlainText);
    labelMailNo->setGeometry(65, 131, 170, 41);
    labelMailNo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* logout = new QPushButton(tr("退出登录"), face);
    logout->setObjectName(QStringLiteral("logoutButton"));
    logout->setGeometry(10, 190, 231, 36);
    connect(logout, &QPushButton::clicked, this, &DlgProfileEnterprise::on_logoutButton_clicked);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/dlgprofileenterprise.qss"));
    setFocusPolicy(Qt::StrongFocus);
}

QString DlgProfileEnterprise::MaskMail(const QString& mail)
{
    const int at = mail.indexOf(QLatin1Char('@'));
    if (at < 3)
        return mail;
    QString masked = mail;
    masked.replace(1, at - 2, QStringLiteral("******"));
    return masked;
}

QString DlgProfileEnterprise::ElideCompany(const QString& company, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    const int c = metrics.horizontalAdvance(QStringLiteral("字"));
    if (c <= 0 || metrics.horizontalAdvance(company) < width)
        return company;
    return company.left(qMax(0, width / c - 2)) + QStringLiteral("...");
}

void DlgProfileEnterprise::showEvent(QShowEvent* event)
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    account.GetUserInfoV2();
    const QString nickname = account.GetNickName();
    if (nickname.isEmpty() || nickname == tr("未登录")) {
        for (QLabel* l : {labelDepartment, labelNickName, static_cast<QLabel*>(labelMailNo), labelPhoneNo})
            l->clear();
    } else {
        labelDepartment->setText(
            ElideCompany(CKoSignalHelper::GetInstance().GetCompany(), labelDepartment->font(), labelDepartment->width()));
        labelNickName->setText(nickname);
        labelMailNo->setText(MaskMail(account.GetMail()));
        labelPhoneNo->setText(LoginPage::MaskPhone(account.GetPhone()));
    }
    QWidget::showEvent(event);
}

void DlgProfileEnterprise::focusOutEvent(QFocusEvent* event)
{
    emit sigFocusOutHide();
    QWidget::focusOutEvent(event);
}

void DlgProfileEnterprise::on_logoutButton_clicked()
{
    qInfo() << "[APP]DlgProfileEnterprise::on_logoutButton_clicked";
    CGlobal::Instance().saveLoginDatas(std::string());
    CKoAccountHelper::GetInstance().ProcessLogin(LogoutRequest);
}

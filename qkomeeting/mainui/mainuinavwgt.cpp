#include "mainuinavwgt.h"

#include "commonresources.h"
#include "dlgprofileenterprise.h"
#include "qglobaldata.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QDebug>
#include <QFrame>
#include <QTimer>

MainUiNavWgt::MainUiNavWgt(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainUiNavWgt"));
    resize(64, 600);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setMinimumSize(64, 0);
    setMaximumSize(64, 16777215);
    setStyleSheet(QStringLiteral("#MainUiNavWgt{background-color:#003F4454;border:none;}"));

    navFrame = new QFrame(this);
    navFrame->setObjectName(QStringLiteral("navFrame"));
    navFrame->setGeometry(0, 0, 64, 600);
    navFrame->setFrameShape(QFrame::StyledPanel);
    navFrame->setFrameShadow(QFrame::Raised);
    navFrame->setStyleSheet(QStringLiteral(
        "#navFrame{background-color:#3F4454;border-top-left-radius:8px;border-bottom-left-radius:8px;}"));

    profileButton = new PushButtonProfile(navFrame);
    profileButton->setObjectName(QStringLiteral("profileButton"));
    profileButton->setGeometry(14, 42, 36, 36);
    profileButton->setCheckable(true);
    profileButton->setStyleSheet(QStringLiteral("border:none;"));

    frame = new QFrame(navFrame);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(0, 110, 64, 260);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setStyleSheet(QStringLiteral("#frame{border:none;}"));

    meetingButton2 = new MainUiNavWgtButton(frame);
    meetingButton2->setObjectName(QStringLiteral("meetingButton2"));
    meetingButton2->setGeometry(0, 1, 63, 58);
    meetingButton2->setCheckable(true);
    settingButton2 = new MainUiNavWgtButton(frame);
    settingButton2->setObjectName(QStringLiteral("settingButton2"));
    settingButton2->setGeometry(0, 89, 63, 58);
    settingButton2->setCheckable(true);
    for (QPushButton* button : {static_cast<QPushButton*>(profileButton), static_cast<QPushButton*>(meetingButton2),
                                static_cast<QPushButton*>(settingButton2)})
        button->setFocusPolicy(Qt::NoFocus);

    connect(profileButton, &QPushButton::clicked, this, &MainUiNavWgt::on_profileButton_clicked);
    connect(meetingButton2, &QPushButton::clicked, this, &MainUiNavWgt::on_meetingButton2_clicked);
    connect(settingButton2, &QPushButton::clicked, this, &MainUiNavWgt::on_settingButton2_clicked);

    setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
    connect(QGlobalData::Instance(), &QGlobalData::sigModifyNameSuccess, this, &MainUiNavWgt::updateUserHead);
    profileButton->SetColorIndex(-1);
    meetingButton2->SetImages(QStringLiteral(":/Image/MainSettings/MainUiMeetingOn2.svg"),
                              QStringLiteral(":/Image/MainSettings/MainUiMeetingNormal2.svg"), QStringLiteral("会议"));
    settingButton2->SetImages(QStringLiteral(":/Image/MainSettings/MainUiSettingsOn2.svg"),
                              QStringLiteral(":/Image/MainSettings/MainUiSettingsNormal2.svg"), QStringLiteral("设置"));
    connect(SDKSignal::GetInstance(), &SDKSignal::sigSignalAccGetUserInfoSuccess, this, [this] {
        qDebug() << "MainUiNavWgt sigSignalAccGetUserInfoSuccess";
        QTimer::singleShot(10, this, &MainUiNavWgt::updateUserHead);
    });
}

void MainUiNavWgt::SelectMeetingButton()
{
    meetingButton2->SetSelected(true);
    settingButton2->SetSelected(false);
}

void MainUiNavWgt::SelectSettingButton()
{
    meetingButton2->SetSelected(false);
    settingButton2->SetSelected(true);
}

bool MainUiNavWgt::IsProfileChecked() const
{
    return profileButton->isChecked();
}

void MainUiNavWgt::SetProfileChecked(bool checked)
{
    profileButton->setChecked(checked);
}

void MainUiNavWgt::on_profileButton_clicked(bool)
{
    emit sigNavButtonClicked(0);
}

void MainUiNavWgt::on_meetingButton2_clicked(bool)
{
    SelectMeetingButton();
    emit sigNavButtonClicked(1);
}

void MainUiNavWgt::on_settingButton2_clicked(bool)
{
    SelectSettingButton();
    emit sigNavButtonClicked(2);
}

void MainUiNavWgt::updateUserHead()
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    const int customerId = account.GetLoginUserIntCustomerID();
    const int colorIndex = QGlobalData::Instance()->GetHeadColorIndex(0, "A", customerId);
    const QString nickName = account.GetNickName();
    const QString shortName = QGlobalData::GetShortName(nickName);
    if (nickName.isEmpty() || nickName == QStringLiteral("未登录")) {
        profileButton->setText(QString());
        profileButton->SetColorIndex(-1);
        profileButton->repaint();
        return;
    }
    qDebug() << "[APP]updateUserHead qstrNickName:" << nickName << ",firstName:" << shortName
             << ",iFaceColor:" << colorIndex;
    profileButton->setText(shortName);
    profileButton->SetColorIndex(colorIndex);
    profileButton->repaint();
}

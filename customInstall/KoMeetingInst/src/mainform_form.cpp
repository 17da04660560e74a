// The installer window's form: its elements, geometry, texts and styles.

#include "mainform.h"

#include "mycheckbox.h"
#include "myfoldbutton.h"
#include "mylineedit.h"
#include "mypushbutton.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>

namespace {

template <typename T>
T* add(QWidget* parent, const char* name, const QRect& geometry, const QString& text = QString(),
       const QString& style = QString())
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    if constexpr (!std::is_same_v<T, QFrame>)
        w->setText(text);
    if (!style.isEmpty())
        w->setStyleSheet(style);
    w->setContextMenuPolicy(Qt::NoContextMenu);
    return w;
}

const QString kLabelStyle = QStringLiteral("font-family: Microsoft YaHei;\nfont-size: 14px;\ncolor: #2B2F37;");
const QString kLinkStyle =
    QStringLiteral("font-family: Microsoft YaHei;\nfont-size: 14px;\ncolor: #5998FF;\nline-height: 20px;");
const QString kGreyStyle = QStringLiteral("font-family: Microsoft YaHei;\nfont-size: 14px;\ncolor: #838487;");
const QString kBlueButtonStyle = QStringLiteral("background: #5998FF;\nborder-radius: 4px;\nborder-radius: 4px;\n"
                                                "font-family: Microsoft YaHei;\nfont-size: 14px;\ncolor: #FFFFFF;\n");

} // namespace

void MainForm::setupForm()
{
    setObjectName(QStringLiteral("MainForm"));
    resize(460, 410);
    setWindowIcon(QIcon(QStringLiteral(":/images/logo@3x.png")));
    setWindowTitle(QStringLiteral("Kolo会议"));

    // Creation order is the stacking order, bottom first.
    ui->frame = add<QFrame>(this, "frame", {0, 0, 460, 410}, {},
                            QStringLiteral("background: #FFFFFF;\nborder-radius: 4px;\nborder-radius: 4px;"));
    ui->frame->setFrameShape(QFrame::StyledPanel);
    ui->frame->setFrameShadow(QFrame::Plain);
    QWidget* f = ui->frame;
    ui->btnClose = add<MyPushButton>(f, "btnClose", {420, 21, 20, 20});
    ui->btnClose->setIconSize(QSize(20, 20));
    ui->lblLogo = add<QLabel>(f, "lblLogo", {200, 80, 60, 60});
    ui->lblLogo->setPixmap(QPixmap(QStringLiteral(":/images/logo@3x.png")));
    ui->lblLogo->setScaledContents(true);
    ui->lblLogo->setAlignment(Qt::AlignCenter);
    ui->label = add<QLabel>(f, "label", {0, 160, 460, 20}, QStringLiteral("Kolo会议 V3.0.0.2"), kLabelStyle);
    ui->label->setAlignment(Qt::AlignCenter);
    ui->btnInstall = add<MyPushButton>(f, "btnInstall", {180, 190, 100, 34}, QStringLiteral("安装"), kBlueButtonStyle);
    ui->btnMore0 = add<QPushButton>(f, "btnMore0", {193, 290, 57, 20}, QStringLiteral("更多选项"));
    ui->btnMore1 = add<MyFoldButton>(f, "btnMore1", {250, 290, 20, 20});
    ui->btnMore1->setIconSize(QSize(20, 20));
    ui->txtPath = add<MyLineEdit>(f, "txtPath", {20, 330, 328, 34}, {},
                                  QStringLiteral("border: 1px solid #E0E0E0;\nborder-radius: 4px;\nborder-radius: 4px;\n"
                                                 "font-family: Microsoft YaHei;\nfont-size: 14px;\ncolor: #54565A;\n"));
    ui->txtPath->setReadOnly(true);
    ui->btnBrowserPath = add<MyPushButton>(f, "btnBrowserPath", {360, 330, 80, 34}, QStringLiteral("浏览"),
                                           QStringLiteral("border: 1px solid #E0E0E0;\nborder-radius: 4px;\nborder-radius: "
                                                          "4px;\nfont-family: Microsoft YaHei;\nfont-size: 14px;\ncolor: "
                                                          "#2B2F37;"));
    ui->lblSpace = add<QLabel>(f, "lblSpace", {0, 372, 460, 17}, QStringLiteral("所需空间：450MB 可用空间：50GB"),
                               QStringLiteral("font-family: Microsoft YaHei;\nfont-size: 12px;\ncolor: #838487;"));
    ui->lblSpace->setAlignment(Qt::AlignCenter);
    ui->frmService = add<QFrame>(f, "frmService", {96, 238, 268, 24});
    ui->frmService->setFrameShape(QFrame::NoFrame);
    ui->frmService->setFrameShadow(QFrame::Raised);
    QWidget* s = ui->frmService;
    ui->btnPrivate = add<QPushButton>(s, "btnPrivate", {207, 2, 61, 20}, QStringLiteral("隐私政策"), kLinkStyle);
    ui->btnService = add<QPushButton>(s, "btnService", {124, 2, 61, 20}, QStringLiteral("服务协议"), kLinkStyle);
    ui->btnChkbox = add<MyCheckBox>(s, "btnChkbox", {0, 5, 16, 16});
    ui->btnChkbox->setIconSize(QSize(16, 16));
    ui->label_2 = add<QLabel>(s, "label_2", {22, 2, 101, 20}, QStringLiteral("我已阅读并同意"), kGreyStyle);
    ui->label_3 = add<QLabel>(s, "label_3", {188, 2, 18, 20}, QStringLiteral("和"), kGreyStyle);
    ui->label_3->setContextMenuPolicy(Qt::DefaultContextMenu);
    ui->lblInstalling = add<QLabel>(f, "lblInstalling", {0, 190, 460, 20}, QStringLiteral("正在安装..."), kLabelStyle);
    ui->lblInstalling->setAlignment(Qt::AlignCenter);
    ui->lblProgressBg = add<QLabel>(f, "lblProgressBg", {40, 227, 380, 12}, {},
                                    QStringLiteral("background: #D8D8D8;\nborder-radius: 6px;\nborder-radius: 6px;"));
    ui->lblProgressFg = add<QLabel>(f, "lblProgressFg", {40, 227, 10, 12}, {},
                                    QStringLiteral("background: #5998FF;\nborder-radius: 6px;\nborder-radius: 6px;"));
    ui->btnStartup = add<MyPushButton>(f, "btnStartup", {180, 244, 100, 34}, QStringLiteral("开始使用"), kBlueButtonStyle);
    QMetaObject::connectSlotsByName(this);
}

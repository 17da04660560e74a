#include "mymsgbox.h"

#include "global.h"
#include "mypushbutton.h"
#include "windowdrag.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>

namespace {

constexpr int kButtonY = 160;

MyPushButton* makeButton(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    auto* b = new MyPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setText(text);
    return b;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setText(text);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

MyMsgBox::MyMsgBox(QWidget* parent) : QDialog(parent), ui(new Form)
{
    setObjectName(QStringLiteral("MyMsgBox"));
    resize(400, 210);
    setWindowIcon(QIcon(QStringLiteral(":/images/logo@3x.png")));
    ui->frame = new QFrame(this);
    ui->frame->setObjectName(QStringLiteral("frame"));
    ui->frame->setGeometry(0, 0, 400, 210);
    ui->frame->setStyleSheet(QStringLiteral("background: #FFFFFF;\nborder-radius: 4px;\nborder-radius: 4px;"));
    ui->frame->setFrameShape(QFrame::StyledPanel);
    ui->frame->setFrameShadow(QFrame::Plain);
    // Creation order is the stacking order, bottom first.
    ui->lblLine1 = makeLabel(ui->frame, "lblLine1", {30, 60, 340, 61},
                             QStringLiteral("确定要退出吗？确定要退出吗？确定要退出吗？确定要退出吗？确定要退出吗？确定要退出吗？"
                                            "确定要退出吗？确定要退出吗？"));
    ui->lblLine1->setWordWrap(true);
    ui->btnOK = makeButton(ui->frame, "btnOK", {230, kButtonY, 110, 34}, QStringLiteral("确定"));
    ui->lblTitle = makeLabel(ui->frame, "lblTitle", {80, 21, 271, 20}, QStringLiteral("提示"));
    ui->lblLine2 = makeLabel(ui->frame, "lblLine2", {30, 120, 340, 20}, QStringLiteral("真的要这样子吗？"));
    ui->btnCancel = makeButton(ui->frame, "btnCancel", {80, kButtonY, 110, 34}, QStringLiteral("取消"));
    ui->btnClose = makeButton(ui->frame, "btnClose", {360, 21, 20, 20}, QString());
    ui->btnClose->setIconSize(QSize(20, 20));
    for (QWidget* w : {static_cast<QWidget*>(ui->btnClose), static_cast<QWidget*>(ui->lblLine1),
                       static_cast<QWidget*>(ui->lblLine2)})
        w->setContextMenuPolicy(Qt::NoContextMenu);
    QMetaObject::connectSlotsByName(this);

    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Kolo会议"));
    // The title spans the whole box so it is centred across it.
    ui->lblTitle->setGeometry(0, ui->btnClose->y(), width(), 20);
    ui->btnClose->raise();
    ui->btnOK->setNormalStyle(QStringLiteral("background: #5998FF; border-radius: 4px; font-family: Microsoft YaHei; "
                                             "font-size: 14px; color: #FFFFFF;"));
    ui->btnOK->setHoverStyle(QStringLiteral("background: #69A2FF; border-radius: 4px; font-family: Microsoft YaHei; "
                                            "font-size: 14px; color: #FFFFFF;"));
    ui->btnCancel->setNormalStyle(QStringLiteral("border: 1px solid #E0E0E0; background: transparent; border-radius: "
                                                 "4px; font-family: Microsoft YaHei; font-size: 14px; color: #262626;"));
    Global::LoadStyleSheet(this, QStringLiteral(":/mymsgbox.qss"));
    Global::MakeShadowFrame(this, ui->frame, 4, 8);
}

MyMsgBox::~MyMsgBox() { delete ui; }

int MyMsgBox::question(const QString& line1, const QString& line2)
{
    setLines(line1, line2);
    return exec();
}

void MyMsgBox::setLines(const QString& line1, const QString& line2)
{
    ui->lblLine1->setText(line1);
    ui->lblLine2->setText(line2);
}

void MyMsgBox::setTitle(const QString& text) { ui->lblTitle->setText(text); }

void MyMsgBox::setLineAlignment(Qt::Alignment a1, Qt::Alignment a2)
{
    ui->lblLine1->setAlignment(a1);
    ui->lblLine2->setAlignment(a2);
}

void MyMsgBox::setButtonTexts(const QString& ok, const QString& cancel)
{
    ui->btnOK->setText(ok);
    ui->btnCancel->setText(cancel);
}

void MyMsgBox::showButtons(bool bCancel, bool bOK)
{
    const int frameWidth = ui->frame->width();
    if (bCancel && bOK) {
        ui->btnCancel->move(80, kButtonY);
        ui->btnOK->move(230, kButtonY);
    } else if (bCancel) {
        ui->btnCancel->move((frameWidth - ui->btnCancel->width()) / 2, kButtonY);
    } else if (bOK) {
        ui->btnOK->move((frameWidth - ui->btnOK->width()) / 2, kButtonY);
    }
    ui->btnCancel->setVisible(bCancel);
    ui->btnOK->setVisible(bOK);
}

void MyMsgBox::on_btnOK_clicked() { accept(); }
void MyMsgBox::on_btnCancel_clicked() { reject(); }
void MyMsgBox::on_btnClose_clicked() { reject(); }

void MyMsgBox::mousePressEvent(QMouseEvent* e) { WindowDrag::press(this, e, m_dragging, m_dragPos); }
void MyMsgBox::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }
void MyMsgBox::mouseMoveEvent(QMouseEvent* e) { WindowDrag::move(this, e, m_dragging, m_dragPos); }

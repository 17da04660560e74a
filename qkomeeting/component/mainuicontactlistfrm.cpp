/*
 * Puts a title bar above a ContactList in a frameless window and forwards the picker's two answers
 * as its own signals. The close button takes the same way as the picker's Cancel. As there is no
 * system frame, the mouse handlers move the window.
 */
#include "mainuicontactlistfrm.h"

#include "commonresources.h"
#include "contactlist.h"
#include "svgimage.h"
#include "ui_mainuicontactlistfrm.h"

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

MainUIContactListFrm::MainUIContactListFrm(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::MainUIContactListFrm)
{
    InitCommonResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Lets the area outside the rounded corners of widgetFrm show through; otherwise the window
    // would fill them as a rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    ui->widgetFrm->setStyleSheet(QStringLiteral("background-color: #FFFFFF; border-radius: 4px;"));

    m_pContactList = new ContactList(ui->widgetFrm);
    m_pTitleBar = new QWidget(ui->widgetFrm);
    m_pTitleBar->setFixedSize(720, 61);
    auto* titleFrame = new QFrame(m_pTitleBar);
    titleFrame->setGeometry(0, 0, 720, 61);
    m_pTitle = new QLabel(titleFrame);
    m_pTitle->setGeometry(20, 20, 80, 22);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(12);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    m_pTitle->setFont(font);
    m_pTitle->setStyleSheet(QStringLiteral("color: #1C1D20;"));
    m_pTitle->setText(QStringLiteral("企业通讯录"));

    m_pCloseButton = new QPushButton(titleFrame);
    m_pCloseButton->setObjectName(QStringLiteral("ContactPushButtonClose"));
    m_pCloseButton->setGeometry(684, 21, 16, 16);
    m_pCloseButton->setStyleSheet(QStringLiteral("border: none;"));
    const QString closePath = QStringLiteral(":/Image/close_20x20.svg");
    QPixmap close(closePath);
    // QPixmap reads an SVG only where Qt's SVG image plugin is present, so the file is rendered
    // directly as a second try. If that fails too, the button has no icon but still works.
    if (close.isNull()) {
        qDebug() << "QPixmap(\":/Image/close_20x20.svg\") load fail! use QGlobalFunc::GetSvgPixImage try again.";
        close = QPixmap::fromImage(RenderSvgImage(closePath, 20, 20));
        if (close.isNull())
            qDebug() << "QGlobalFunc::GetSvgPixImage(\":/Image/close_20x20.svg\") load fail!";
    }
    if (!close.isNull())
        m_pCloseButton->setIcon(QIcon(close.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));

    m_pLayout = new QVBoxLayout(ui->widgetFrm);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->addWidget(m_pTitleBar);
    m_pLayout->addWidget(m_pContactList);

    connect(m_pCloseButton, &QPushButton::clicked, this, &MainUIContactListFrm::on_ContactPushButtonCancel);
    connect(m_pContactList, &ContactList::contactSelectFinished, this, &MainUIContactListFrm::on_ContactPushButtonOK);
    connect(m_pContactList, &ContactList::contactSelectCancel, this, &MainUIContactListFrm::on_ContactPushButtonCancel);
}

MainUIContactListFrm::~MainUIContactListFrm()
{
    // Both are children of widgetFrm; deleting them here takes them off their parent, so they are
    // not deleted twice.
    delete m_pLayout;
    delete m_pContactList;
    delete ui;
}

void MainUIContactListFrm::RefreshContactList()
{
    m_pContactList->setContactList();
}

// The pointer leads to the picker's own selection, so receivers must not delete the list or its
// contacts.
void MainUIContactListFrm::on_ContactPushButtonOK(QList<EnterpriseContact*>* list)
{
    emit contactSelectFinished(list);
}

void MainUIContactListFrm::on_ContactPushButtonCancel()
{
    emit contactSelectCancel();
}

void MainUIContactListFrm::onAddOneContact(EnterpriseContact*)
{
}

void MainUIContactListFrm::onClickMacBtn(int iBtnType, QPushButton*)
{
    // Type 0 counts as closing; other types are ignored.
    if (iBtnType == 0)
        on_ContactPushButtonCancel();
}

void MainUIContactListFrm::mousePressEvent(QMouseEvent* event)
{
    showNormal();
    raise();
    // Kept in screen coordinates, because positions relative to the window would shift as it
    // moves.
    m_ptLast = event->globalPos();
}

void MainUIContactListFrm::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Moves by the step since the last event: from (100, 100) to (110, 95) the window goes 10 px
    // right and 5 px up. The point is then renewed, or the next event would add the same step
    // again.
    move(pos() + event->globalPos() - m_ptLast);
    m_ptLast = event->globalPos();
}

void MainUIContactListFrm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
}

/*
 * Shows a notice that ends with Accepted for OK and Rejected for Cancel or Close. The frameless
 * window has no title bar, so the mouse handlers move it, sharing m_dragging and m_lastPos.
 */
#include "mainui_messagebox.h"

#include "dialogsetup.h"
#include "shadowborder.h"
#include "ui_mainui_messagebox.h"

#include <QMouseEvent>
#include <QPainter>

MainUIMessageBox::MainUIMessageBox(QString text, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::MainUIMessageBox)
{
    ui->setupUi(this);
    SetUpFramelessDialog(this, QStringLiteral(":/qss/dialog/mainui_messagebox.qss"));
    // Notices may quote outside text.
    ui->lblMessage->setTextFormat(Qt::PlainText);
    ui->lblMessage->setText(text);
}

MainUIMessageBox::~MainUIMessageBox()
{
    delete ui;
}

// With Cancel hidden, OK moves to a fixed position in its parent's coordinates; passing true does
// not move it.
void MainUIMessageBox::SetTipVisible(bool visible)
{
    ui->pbCancel->setVisible(visible);
    if (!visible)
        ui->pbOk->move(150, 144);
}

void MainUIMessageBox::on_pbOk_clicked()
{
    done(QDialog::Accepted);
}

void MainUIMessageBox::on_pbCancel_clicked()
{
    done(QDialog::Rejected);
}

void MainUIMessageBox::on_pbClose_clicked()
{
    done(QDialog::Rejected);
}

void MainUIMessageBox::mousePressEvent(QMouseEvent* event)
{
    m_dragging = true;
    m_lastPos = event->globalPos();
    QDialog::mousePressEvent(event);
}

// m_lastPos follows the cursor, so each event adds only the newest step: from 300 to 312 shifts
// the window by 12. The flag limits this to the time between press and release.
void MainUIMessageBox::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        move(pos() + event->globalPos() - m_lastPos);
        m_lastPos = event->globalPos();
    }
    QDialog::mouseMoveEvent(event);
}

void MainUIMessageBox::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void MainUIMessageBox::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The shadow behind the frame, corner radius 4.
    QPainter painter(this);
    PaintShadowBorder(this, painter, 4, 4, QColor());
}

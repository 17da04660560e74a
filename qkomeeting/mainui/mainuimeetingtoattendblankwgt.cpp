/*
 * Shows a picture above one line of text at fixed positions, and SetBlankState switches both
 * together between the empty list and the failed load.
 */
#include "mainuimeetingtoattendblankwgt.h"

#include "commonresources.h"
#include "common/utility.h"

#include <QFrame>
#include <QLabel>
#include <QStyle>
#include <QVariant>

MainUIMeetingToAttendBlankWgt::MainUIMeetingToAttendBlankWgt(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUIMeetingToAttendBlankWgt"));
    resize(646, 514);
    frmFrame = new QFrame(this);
    frmFrame->setObjectName(QStringLiteral("frmFrame"));
    frmFrame->setFrameShape(QFrame::NoFrame);
    frmFrame->setGeometry(0, 0, 646, 514);
    lblImage = new QLabel(frmFrame);
    lblImage->setObjectName(QStringLiteral("lblImage"));
    lblImage->setGeometry(231, 116, 160, 160);
    lblImage->setMinimumSize(100, 100);
    lblImage->setMaximumSize(300, 300);
    lblImage->setScaledContents(true);
    lblNoAttendMetting = new QLabel(frmFrame);
    lblNoAttendMetting->setObjectName(QStringLiteral("lblNoAttendMetting"));
    lblNoAttendMetting->setGeometry(241, 290, 140, 20);
    lblNoAttendMetting->setAlignment(Qt::AlignCenter);
    lblNoAttendMetting->setText(tr("暂无会议"));
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuimeetingtoattendblankwgt.qss"));
}

void MainUIMeetingToAttendBlankWgt::SetBlankState(bool empty)
{
    // The property is there for stylesheet rules that select on css, so its two values must match
    // the names used in the stylesheet.
    lblImage->setProperty("css", empty ? QStringLiteral("black") : QStringLiteral("intel-error"));
    // Qt does not apply a stylesheet again when a dynamic property changes. Without unpolish and
    // polish the label would keep the look of the former state.
    lblImage->style()->unpolish(lblImage);
    lblImage->style()->polish(lblImage);
    lblNoAttendMetting->setText(empty ? tr("没有要参加的会议") : tr("数据加载失败"));
}

QString MainUIMeetingToAttendBlankWgt::Text() const
{
    return lblNoAttendMetting->text();
}

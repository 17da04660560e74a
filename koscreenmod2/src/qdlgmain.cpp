/*
 * Hosts the screen widget in a frameless, translucent dialog. The constructor builds the
 * QDlgScreen as a child, each resize stretches it over the whole dialog, and a close request is
 * ignored, so it leaves the dialog open.
 */
#include <KOScreenMod2/qdlgmain.h>
#include <KOScreenMod2/qdlgscreen.h>

#include "qkoscreenconfig.h"

#include <QCloseEvent>
#include <QtDebug>

QDlgMain::QDlgMain(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, 200, 200);
    m_pDlgScreen = new QDlgScreen(this);
    setStyleSheet(QKOScreenConfig::GetInstance()->m_bNewSkin ? QStringLiteral("QDlgMain{background: #F7F7F7;}")
                                                             : QStringLiteral("QDlgMain{background: rgb(12,16,23);}"));
}

QDlgMain::~QDlgMain()
{
    // Deleted here while the dialog is still a QDlgMain, ahead of QWidget's own child cleanup.
    delete m_pDlgScreen;
    m_pDlgScreen = nullptr;
}

QDlgScreen* QDlgMain::GetDlgScreenPtr()
{
    return m_pDlgScreen;
}

void QDlgMain::closeEvent(QCloseEvent* event)
{
    qInfo() << "[APP]closeEvent ignore";
    event->ignore();
}

void QDlgMain::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
}

void QDlgMain::resizeEvent(QResizeEvent* event)
{
    if (m_pDlgScreen)
        m_pDlgScreen->setGeometry(0, 0, width(), height());
    QDialog::resizeEvent(event);
}

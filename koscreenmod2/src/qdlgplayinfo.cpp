#include "qdlgplayinfo.h"

#include "personinfo.h"
#include "qkoscreenconfig.h"

#include <QPainter>

QDlgPlayInfo::QDlgPlayInfo(QWidget* parent)
    : QWidget(parent)
{
    // Presses go on to the tile, which owns the click handling.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void QDlgPlayInfo::setPersonInfo(tagPersonInfo* person)
{
    m_pPersonInfo = person;
    update();
}

void QDlgPlayInfo::setVideoRect(const QRect& rc)
{
    if (rc == m_rcVideo)
        return;
    m_rcVideo = rc;
    update();
}

bool QDlgPlayInfo::setNoVideo(bool noVideo, bool force)
{
    if (noVideo == m_bNoVideo && !force)
        return false;
    m_bNoVideo = noVideo;
    update();
    return true;
}

void QDlgPlayInfo::setVoiceActivate(bool on)
{
    if (on == m_bVoiceActivate)
        return;
    m_bVoiceActivate = on;
    update();
}

bool QDlgPlayInfo::isSmallTile() const
{
    if (m_bExtScreen)
        return false;
    const QKOScreenConfig* cfg = QKOScreenConfig::GetInstance();
    const int mode = cfg->m_iCurScreenMode;
    if (mode == 1 || mode == 4 || mode == 9)
        return false;
    const QWidget* tile = parentWidget();
    return tile != cfg->m_pFocusWidget && tile != cfg->m_pSpeaker4BigWidget && tile != cfg->m_pCutBigWidget
        && tile != cfg->m_pMaxWidget;
}

void QDlgPlayInfo::updateDisplay()
{
    update();
}

void QDlgPlayInfo::paintEvent(QPaintEvent*)
{
    if (!m_pPersonInfo || QKOScreenConfig::GetInstance()->testDelPerson(m_pPersonInfo, false))
        return;
    QPainter painter(this);
    const QColor bg(QKOScreenConfig::GetInstance()->m_bNewSkin ? "#F7F7F7" : "#0C1017");
    if (m_bNoVideo || !m_pPersonInfo->bPreview) {
        painter.fillRect(rect(), bg);
        painter.setPen(QColor("#FFFFFF"));
        painter.drawText(rect(), Qt::AlignCenter, m_pPersonInfo->userName.left(1));
    } else if (m_rcVideo.isValid()) {
        // The tile's clear leaves the bars black; the overlay gives them the
        // background colour.
        if (m_rcVideo.left() > 0)
            painter.fillRect(QRect(0, 0, m_rcVideo.left(), height()), bg);
        if (m_rcVideo.right() < width() - 1)
            painter.fillRect(QRect(m_rcVideo.right() + 1, 0, width() - m_rcVideo.right() - 1, height()), bg);
    }
    if (m_bVoiceActivate) {
        painter.setPen(QPen(QColor("#1DCE6F"), 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
    const QRect nameBar(4, height() - 24, std::min(width() - 8, 200), 20);
    painter.fillRect(nameBar, QColor(0, 0, 0, 128));
    painter.setPen(QColor("#FFFFFF"));
    QString name = m_pPersonInfo->userName;
    if (QKOScreenConfig::GetInstance()->m_bShowResolution) {
        QMutexLocker lock(&m_pPersonInfo->frameMutex);
        if (m_pPersonInfo->iWidth)
            name += QStringLiteral(" %1x%2").arg(m_pPersonInfo->iWidth).arg(m_pPersonInfo->iHeight);
    }
    painter.drawText(nameBar.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(name, Qt::ElideRight, nameBar.width() - 8));
}

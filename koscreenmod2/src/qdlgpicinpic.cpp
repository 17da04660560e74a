#include "qdlgpicinpic.h"

#include "cplaywidget.h"
#include "personinfo.h"
#include "qkoscreenconfig.h"

#include <QLabel>
#include <QMouseEvent>

QDlgPicInPic::QDlgPicInPic(QWidget* pScreen)
    : QDialog(nullptr)
    , m_pDlgScreen(pScreen)
{
    setObjectName(QStringLiteral("QDlgPicInPic"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kWidth, kOneHeight);
    m_pSpeak = new QLabel(this);
    m_pSpeak->setGeometry(0, 44, kWidth, 32);
    m_pSpeak->setTextFormat(Qt::PlainText);
    m_pOnePlay = new CPlayWidget(this);
    m_pOnePlay->setGeometry(1, kTitleHeight + 1, 238, 134);
    connect(m_pOnePlay, &CPlayWidget::mouseLClick, this, &QDlgPicInPic::onClickPlayWidget);
}

void QDlgPicInPic::setOnePerson(tagPersonInfo* person)
{
    tagPersonInfo* shown = m_pOnePlay->getPersonData();
    if (shown && shown != person && !QKOScreenConfig::GetInstance()->testDelPerson(shown, false)
        && shown->pWidget == person->pWidget)
        shown->pWidget = nullptr;
    m_pOnePlay->setPersonData(person);
    if (isVisible())
        m_pOnePlay->showTileNormal();
}

void QDlgPicInPic::removeOnePerson(tagPersonInfo* person)
{
    if (person && m_pOnePlay->getPersonData() == person) {
        m_pOnePlay->setPersonData(nullptr);
        person->pWidget = nullptr;
    }
}

bool QDlgPicInPic::IsEqualOnePerson(tagPersonInfo* person) const
{
    return person && m_pOnePlay->getPersonData() == person;
}

bool QDlgPicInPic::isShowShareScreen() const
{
    tagPersonInfo* p = m_pOnePlay->getPersonData();
    return p && m_pOnePlay->isVisible() && !QKOScreenConfig::GetInstance()->testDelPerson(p, false)
        && koscreen::isShareUserID(p->userID);
}

void QDlgPicInPic::setSpeakList(const QString& text)
{
    m_pSpeak->setText(text.isEmpty() ? QString() : QStringLiteral(" 正在讲话：") + text);
}

void QDlgPicInPic::onClickPlayWidget(CPlayWidget* tile)
{
    emit QKOScreenConfig::GetInstance()->notifyClickPicInPicPlayWidget(tile);
}

void QDlgPicInPic::handleDragEvent(QEvent* event)
{
    auto* me = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_bPressed = me->button() == Qt::LeftButton;
        m_ptPress = me->globalPos() - frameGeometry().topLeft();
        break;
    case QEvent::MouseMove:
        if (m_bPressed)
            move(me->globalPos() - m_ptPress);
        break;
    case QEvent::MouseButtonRelease:
        if (m_bPressed)
            m_bMoved = true;
        m_bPressed = false;
        break;
    default:
        break;
    }
}

void QDlgPicInPic::hideEvent(QHideEvent* event)
{
    m_bMoved = false;
    QDialog::hideEvent(event);
}

void QDlgPicInPic::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_pOnePlay->showTileNormal();
}

#include "meetingroomcombox.h"

#include "meetingroomcomboxlist.h"
#include "qglobaldata.h"
#include "roomcontrolsresources.h"
#include "svgimage.h"
#include "common/utility.h"

#include <QDebug>
#include <QPainter>

namespace {
constexpr int kRowHeight = 32; // px, one list row
} // namespace

MeetingRoomCombox::MeetingRoomCombox(QWidget* parent)
    : QComboBox(parent)
{
    InitRoomControlsResources();
    m_imgArrow = IsNewSkin() ? RenderSvgImage(QStringLiteral(":/Image/video/xialasanjiao_3x.svg"), 40, 40)
                             : RenderSvgImage(QStringLiteral(":/Image/video/xialasanjiao_2x.svg"), 24, 16);
    m_pList = new MeetingRoomComboxList(this);
    m_pList->setFocusPolicy(Qt::StrongFocus);
    connect(this, &MeetingRoomCombox::sigResetItemList, m_pList, [this] {
        qDebug() << "[APP]sigResetItemList";
        m_pList->ResetItems();
        m_pList->update();
    });
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigMeetingRoomComboxItemClick, this, &MeetingRoomCombox::OnItemClick);
    connect(hub, &QGlobalData::sigMeetingRoomComboxPopupHide, m_pList, &QWidget::hide);
}

MeetingRoomCombox::~MeetingRoomCombox()
{
    // The list is a top-level window of its own: it goes with its box.
    delete m_pList;
}

void MeetingRoomCombox::SetPlaceholderText(QString text)
{
    m_qstrPlaceholder = text;
    update();
}

void MeetingRoomCombox::SetPopupParent(QWidget* parent)
{
    m_pList->SetPopupParent(parent);
}

void MeetingRoomCombox::AddItem(QString text)
{
    addItem(text);
    emit sigResetItemList();
    update();
}

void MeetingRoomCombox::AddItem(QString text, int data)
{
    addItem(text, data);
    emit sigResetItemList();
    update();
}

void MeetingRoomCombox::ClearItems()
{
    clear();
    emit sigResetItemList();
    update();
}

void MeetingRoomCombox::OnItemClick(QWidget*, QWidget* comboBox, QString text, int index)
{
    if (comboBox != this)
        return;
    setCurrentText(text);
    setCurrentIndex(index);
}

void MeetingRoomCombox::mousePressEvent(QMouseEvent*)
{
    qDebug() << "[APP]MeetingRoomCombox::mousePressEvent";
    if (count() == 0)
        return;
    const QPoint global = mapToGlobal(QPoint(0, 0));
    m_pList->move(global.x() - (m_pList->width() - width()) / 2, global.y() + height() + 1);
    m_pList->showNormal();
    m_pList->raise();
    m_pList->setFocus();
}

void MeetingRoomCombox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(GetYaHeiFont(14));
    const int w = width();
    const int h = height();
    if (IsNewSkin()) {
        painter.setPen(QColor(QStringLiteral("#E0E0E0")));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRect(1, 1, w - 2, h - 2), 4, 4);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(QStringLiteral("#282F37")));
        painter.drawRoundedRect(rect(), 4, 4);
    }
    const QString text = currentText().isEmpty() ? m_qstrPlaceholder : currentText();
    const QRect textRect(8, 0, w - 38, h - 2);
    painter.setPen(QColor(GetFontColor()));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    const QRect arrowRect = IsNewSkin() ? QRect(w - 22, (h - 15) / 2, 15, 15) : QRect(w - 22, (h - 8) / 2, 12, 8);
    painter.drawImage(arrowRect, m_imgArrow);
}

void MeetingRoomCombox::showEvent(QShowEvent* event)
{
    QComboBox::showEvent(event);
    m_pList->setGeometry(0, 0, width() + 10, kRowHeight * count() + 12);
    m_pList->MarkCurrentItem(currentText());
}

void MeetingRoomCombox::hideEvent(QHideEvent* event)
{
    m_pList->hide();
    QComboBox::hideEvent(event);
}

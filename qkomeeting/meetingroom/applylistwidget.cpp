/*
 * Keeps a scrolling column of request rows and passes the host's answers on. AddApplyItem creates
 * a row, fills it and puts it on top; the row paints itself and, in doing so, sets the button
 * rectangles its press handler tests. A press sends the request id to the list, which drops the
 * row and then emits its own signal with that id. Rows are held twice, in m_listItems in order of
 * arrival and in the layout in order of display, and both must change together.
 */
#include "applylistwidget.h"

#include "common/utility.h"
#include "panelparticipants.h"
#include "panelresources.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"

#include <QFrame>
#include <QGridLayout>
#include <QMetaType>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <functional>

namespace {

struct ApplyPictures {
    QImage agree, refuse;
};

// The pictures are loaded on the first call, which comes from a row's paint, and then shared by
// the rows. They are made at 56 pixels and drawn into 28, which keeps them sharp on a scaled
// screen.
const ApplyPictures& Pictures()
{
    static const ApplyPictures p = [] {
        ApplyPictures r;
        QGlobalFunc::GetSvgImage(QStringLiteral(":/Image/VideoSvg/BtnApplyAgree.svg"), 56, 56, r.agree, false);
        QGlobalFunc::GetSvgImage(QStringLiteral(":/Image/VideoSvg/BtnApplyRefuse.svg"), 56, 56, r.refuse, false);
        return r;
    }();
    return p;
}

} // namespace

// Copies field by field, unlike the defaulted copy constructor. A field added to the struct must
// be added here too, or assignment, which SetApplyInfo uses, would silently leave it out.
ApplyItemInfo& ApplyItemInfo::operator=(const ApplyItemInfo& other)
{
    if (this == &other)
        return *this;
    strAApplyNickName = other.strAApplyNickName;
    strAReqID = other.strAReqID;
    strAApplyUserID = other.strAApplyUserID;
    iCustomerID = other.iCustomerID;
    iApplyType = other.iApplyType;
    return *this;
}

// ---- one row ------------------------------------------------------------------------

DlgAttendeeApplyItem::DlgAttendeeApplyItem(QWidget* parent)
    : QWidget(parent)
{
    InitPanelResources();
    setObjectName(QStringLiteral("DlgAttendeeApplyItem"));
    setWindowTitle(QStringLiteral("Form"));
    resize(320, 50);
    setFixedHeight(50);
    // A child created after its parent is on screen stays hidden until it is shown explicitly.
    show();
}

QString DlgAttendeeApplyItem::RequestText(int applyType)
{
    switch (applyType) {
    case 0: return tr("申请录制");
    case 1: return tr("申请共享");
    case 2: return tr("申请发言");
    case 3: return tr("申请打开摄像头");
    // An unknown type gives an empty text, so the row is painted without a request label.
    default: return QString();
    }
}

// Also picks the text for the avatar, and reads m_info for it, so SetApplyInfo has to come first.
// Without a short name from AvatarOf the first character of the nickname is used, or nothing if
// that is empty.
void DlgAttendeeApplyItem::SetHeadColorIndex(int index)
{
    m_iHeadColorIndex = index;
    QString shortName;
    if (panelparticipants::AvatarOf(m_info.strAApplyUserID, &shortName, nullptr))
        m_strHeadText = shortName;
    else
        m_strHeadText = QString::fromStdString(m_info.strAApplyNickName).left(1);
}

void DlgAttendeeApplyItem::paintEvent(QPaintEvent*)
{
    const int w = width(), h = height();
    const QRect avatar(16, (h - 34) / 2, 34, 34);
    // The layout runs from the right edge inwards, and the name gets what is left. In a row of 320
    // by 50 refuse starts at x = 276, agree at 236 and the request text at 134; the avatar ends at
    // 49, so the name starts at 59 and is 65 wide. Before the first paint both button rectangles
    // are empty and no press can hit them.
    m_rectRefuse = QRect(w - 44, (h - 28) / 2, 28, 28);
    m_rectAgree = QRect(m_rectRefuse.x() - 40, (h - 28) / 2, 28, 28);
    const QRect request(m_rectAgree.x() - 102, 0, 96, h);
    const QRect nick(avatar.right() + 10, 0, request.x() - avatar.right() - 20, h);

    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QFont font = GetYaHeiFont(14);
    painter.setFont(font);
    painter.fillRect(rect(), QColor(GetPopDlgBkColor()));

    // The head picture is asked for at each paint, so a picture that arrives later appears with
    // the next repaint.
    QImage head;
    panelparticipants::AvatarOf(m_info.strAApplyUserID, nullptr, &head);
    panelparticipants::PaintAvatar(painter, avatar, head, m_iHeadColorIndex, m_strHeadText, 14);
    painter.setPen(QColor(GetFontColor()));
    painter.drawText(nick, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(QString::fromStdString(m_info.strAApplyNickName), Qt::ElideRight,
                                                   nick.width()));
    painter.setPen(QColor(GetLightFontColor()));
    painter.drawText(request, Qt::AlignLeft | Qt::AlignVCenter, RequestText(m_info.iApplyType));
    if (!Pictures().agree.isNull())
        painter.drawImage(m_rectAgree, Pictures().agree);
    if (!Pictures().refuse.isNull())
        painter.drawImage(m_rectRefuse, Pictures().refuse);
}

void DlgAttendeeApplyItem::mousePressEvent(QMouseEvent* event)
{
    // The id travels by value, so it stays valid while the list drops this very row in answer to
    // the signal.
    if (m_rectAgree.contains(event->pos()))
        emit sigAgreeBtnClick(m_info.strAReqID);
    else if (m_rectRefuse.contains(event->pos()))
        emit sigRefuseBtnClick(m_info.strAReqID);
}

// ---- the list -------------------------------------------------------------------------

ApplyListWidget::ApplyListWidget(QWidget* parent)
    : QWidget(parent)
{
    qRegisterMetaType<std::string>("string");
    InitPanelResources();
    setObjectName(QStringLiteral("ApplyListWidget"));
    setWindowTitle(QStringLiteral("applyListWidget"));
    setAttribute(Qt::WA_TranslucentBackground);
    resize(400, 300);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(0, 0, 0, 0);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    m_frame->setStyleSheet(QStringLiteral("border: none; border-radius:8px;background:transparent;"));
    grid->addWidget(m_frame, 0, 0);
    auto* column = new QVBoxLayout(m_frame);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_frame);
    m_scroll->setObjectName(QStringLiteral("widgetApplyCircle"));
    m_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_scroll->setFrameShadow(QFrame::Sunken);
    m_scroll->setWidgetResizable(true);
    // Created without a parent because setWidget() hands its ownership to the scroll area.
    m_contents = new QWidget();
    m_contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    m_contents->setGeometry(0, 0, 396, 296);
    m_scroll->setWidget(m_contents);
    column->addWidget(m_scroll);
    m_layout = new QVBoxLayout(m_contents);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(5);
    // The expanding spacer takes up the free height below the rows and so keeps them packed at the
    // top.
    m_spacer = new QSpacerItem(10, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_layout->addSpacerItem(m_spacer);
}

ApplyListWidget::~ApplyListWidget() = default;

void ApplyListWidget::DropRow(DlgAttendeeApplyItem* row)
{
    m_listItems.removeOne(row);
    m_layout->removeWidget(row);
    row->hide();
    // A row may be answering its own press: it goes when that has ended.
    row->deleteLater();
}

// Must return right after the drop: DropRow changes m_listItems, and going on with the loop would
// use iterators that are no longer valid. Without a match nothing happens.
void ApplyListWidget::DropFirst(const std::function<bool(const ApplyItemInfo&)>& match)
{
    for (DlgAttendeeApplyItem* row : m_listItems) {
        if (match(row->GetApplyInfo())) {
            DropRow(row);
            return;
        }
    }
}

void ApplyListWidget::AddApplyItem(ApplyItemInfo info)
{
    auto* row = new DlgAttendeeApplyItem(m_contents);
    connect(row, &DlgAttendeeApplyItem::sigAgreeBtnClick, this, &ApplyListWidget::slotAgreeBtnClicked);
    connect(row, &DlgAttendeeApplyItem::sigRefuseBtnClick, this, &ApplyListWidget::slotRefuseBntClicked);
    // The new row is not in m_listItems yet, so the search cannot hit it. Since this runs at each
    // add, a participant has at most one row per type, and dropping the first match is enough: a
    // share request with id 9 replaces the same user's share request with id 7.
    DropFirst([&](const ApplyItemInfo& old) {
        return old.strAApplyUserID == info.strAApplyUserID && old.iApplyType == info.iApplyType;
    });
    row->SetApplyInfo(info);
    row->SetHeadColorIndex(QGlobalData::Instance()->GetHeadColorIndex(info.iCustomerID, info.strAApplyUserID,
                                                                      info.iCustomerID));
    row->update();
    if (m_listItems.isEmpty())
        m_layout->addWidget(row);
    else
        m_layout->insertWidget(0, row);
    // Taken out and added again so that it ends up last; the first row is appended behind it and
    // would otherwise sit at the bottom. removeItem() does not delete the spacer, so it can be
    // reused.
    m_layout->removeItem(m_spacer);
    m_layout->addSpacerItem(m_spacer);
    m_listItems.append(row);
}

// Matches by user and request type; the request id and nickname in the argument are not looked at.
void ApplyListWidget::RemoveApplyItem(ApplyItemInfo info)
{
    DropFirst([&](const ApplyItemInfo& old) {
        return old.strAApplyUserID == info.strAApplyUserID && old.iApplyType == info.iApplyType;
    });
}

// Empties the list and loads nothing new. It walks a copy because DropRow shortens m_listItems.
void ApplyListWidget::RefreshItems()
{
    const QList<DlgAttendeeApplyItem*> rows = m_listItems;
    for (DlgAttendeeApplyItem* row : rows)
        DropRow(row);
}

// Hides rows without removing them, so GetApplyCount() still counts them. The match is
// case-sensitive: among "Room A", "Room B" and "desk", "Room" shows 2 rows and "room" none. An
// empty text shows them all.
int ApplyListWidget::Search(QString text)
{
    int shown = 0;
    for (DlgAttendeeApplyItem* row : m_listItems) {
        const bool match = text.isEmpty()
            || QString::fromStdString(row->GetApplyInfo().strAApplyNickName).contains(text, Qt::CaseSensitive);
        row->setVisible(match);
        shown += match ? 1 : 0;
    }
    return shown;
}

void ApplyListWidget::SetStyle(int style)
{
    m_iStyle = style;
    // The rows ask for their colours whenever they paint, so a repaint is enough to bring in a
    // changed skin.
    for (DlgAttendeeApplyItem* row : m_listItems)
        row->update();
}

// Reads the layout because m_listItems holds the rows oldest first. The spacer has no widget and
// is skipped, while rows hidden by Search are included.
QList<DlgAttendeeApplyItem*> ApplyListWidget::RowsTopDown() const
{
    QList<DlgAttendeeApplyItem*> rows;
    for (int i = 0; i < m_layout->count(); ++i) {
        if (auto* row = qobject_cast<DlgAttendeeApplyItem*>(m_layout->itemAt(i)->widget()))
            rows << row;
    }
    return rows;
}

void ApplyListWidget::slotAgreeBtnClicked(std::string strAReqID)
{
    // The row goes before the signal, so a directly connected listener already sees the lower
    // count. The signal is sent even when no row has this id.
    DropFirst([&](const ApplyItemInfo& info) { return info.strAReqID == strAReqID; });
    emit sigAgreeBtnClick(strAReqID);
}

void ApplyListWidget::slotRefuseBntClicked(std::string strAReqID)
{
    DropFirst([&](const ApplyItemInfo& info) { return info.strAReqID == strAReqID; });
    emit sigRefuseBtnClick(strAReqID);
}

void ApplyListWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_frame->resize(size());
    for (DlgAttendeeApplyItem* row : m_listItems)
        row->update();
}

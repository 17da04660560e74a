/*
 * Lets the user place attendees in layout windows by drag and drop. FillAttendees builds one chip
 * per participant, and OpenLayout shows and sizes the windows that can take them. A press on a
 * chip reaches eventFilter, which starts a drag carrying an encoded LayoutDragRecord; the drag
 * events then arrive at the editor itself, where DragOverAt outlines the target and DropRecordAt
 * decodes the record into it. Each window keeps its own user id and filled flag, so rebuilding the
 * chips leaves the placements alone. eventFilter recognises chips and windows by object name, so
 * those names must match the ones set at creation.
 */
#include "dlglayoutaddattendee.h"

#include "common/utility.h"
#include "layoutcontactframe.h"
#include "panelparticipants.h"
#include "panelresources.h"

#include <QAction>
#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Free space on each side of the 960 x 574 panel. It equals the shadow's blur radius, so the
// shadow has room to fade out inside the widget.
constexpr int kMargin = 16;

// Builds the frame style shared by the hover and drag states. At rest the border gets the
// background's own colour, #565E6C, so it can't be seen but still takes its one pixel, and a
// highlight doesn't shift the content.
QString WindowFrameStyle(const char* border)
{
    return QStringLiteral("background: #565E6C;border: 1px solid %1; border - radius: 2px; ").arg(QLatin1String(border));
}

// A role other than 1 or 2 gives an empty string. FillAttendees relies on that to tell whether the
// local user needs the "(我)" mark instead.
QString RoleMark(int role)
{
    if (role == 1)
        return QObject::tr("(主持人)");
    if (role == 2)
        return QObject::tr("(管理员)");
    return QString();
}

} // namespace

// ---- the drag record -------------------------------------------------------------------------

QByteArray LayoutDragRecord::Encode() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The field order is the format: Decode reads the same five fields in the same order, so a
    // change here needs the same change there. colorIndex is a qint32, which fixes its width in
    // the stream.
    out << picture << hotSpot << userId << name << colorIndex;
    return bytes;
}

bool LayoutDragRecord::Decode(const QByteArray& bytes, LayoutDragRecord* out)
{
    QDataStream in(bytes);
    // Reads into a local record first, so a truncated one leaves *out untouched. Empty input fails
    // in the same way, because the first read already runs past the end.
    LayoutDragRecord r;
    in >> r.picture >> r.hotSpot >> r.userId >> r.name >> r.colorIndex;
    if (in.status() != QDataStream::Ok)
        return false;
    // A null out is allowed and turns the call into a plain check of the bytes.
    if (out)
        *out = r;
    return true;
}

// ---- one window ---------------------------------------------------------------------------------

DlgLayoutWindow::DlgLayoutWindow(QWidget* parent)
    : QWidget(parent)
{
    // The geometry below fits the initial 400 x 300 size. Once the mode is 1, resizeEvent replaces
    // it with positions worked out from the real size.
    InitPanelResources();
    resize(400, 300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    column->addWidget(m_frame);
    m_labelColor = new QLabel(m_frame);
    m_labelColor->setObjectName(QStringLiteral("labelColor"));
    m_labelColor->setGeometry(160, 80, 48, 48);
    // Created after m_labelColor so that it stacks above it. In mode 1 both get the same
    // rectangle, and the initial must be drawn over the coloured chip, which is why its own
    // background is transparent.
    m_label = new QLabel(m_frame);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setGeometry(160, 60, 48, 48);
    m_label->setAlignment(Qt::AlignCenter);
    m_labelNickName = new QLabel(tr("待添加"), m_frame);
    m_labelNickName->setObjectName(QStringLiteral("labelNickName"));
    m_labelNickName->setGeometry(0, 160, 401, 31);
    m_labelNickName->setAlignment(Qt::AlignCenter);
    m_pushButton = new QPushButton(tr("删除"), m_frame);
    m_pushButton->setObjectName(QStringLiteral("pushButton"));
    m_pushButton->setGeometry(0, 250, 401, 51);
    // Stays hidden until SetHover(true) is called on a filled window.
    m_pushButton->hide();
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/meetingroomlayoutwindow.qss"));
    m_label->setStyleSheet(QStringLiteral("background:transparent;font-family:'微软雅黑';font-size:12px;color: #FFFFFF;border:none;"));
    m_labelNickName->setStyleSheet(
        QStringLiteral("background:transparent;font-family:'微软雅黑';font-size:14px;color: #FFFFFF; border:none;"));
    m_labelColor->setStyleSheet(QStringLiteral("background:transparent;border:none;"));
    m_pushButton->setStyleSheet(QStringLiteral(
        "background: #E24C4C;\tborder-top-left-radius:0;border-top-right- radius:0;border-bottom-right-radius:2px;border-bottom-left-radius : 2px;color:#FFFFFF;"));
}

// Stores the values without laying anything out. The mode takes effect at the next resize, so call
// this before giving the window its final size.
void DlgLayoutWindow::SetIndexAndMode(int index, int mode)
{
    m_iIndex = index;
    m_iMode = mode;
}

void DlgLayoutWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Windows that haven't been given mode 1 keep the constructor's geometry.
    if (m_iMode != 1)
        return;
    const int w = width(), h = height();
    m_pushButton->setGeometry(0, h - 28, w, 28);
    // Centres a 36 pixel square and lifts it by 10 to leave room for the name. In a 222 x 192
    // window it lands at x = 93, y = 68, the name starts at y = 114 and the bar at y = 164.
    m_labelColor->setGeometry((w - 36) / 2, (h - 36) / 2 - 10, 36, 36);
    m_label->setGeometry((w - 36) / 2, (h - 36) / 2 - 10, 36, 36);
    m_labelNickName->setGeometry(0, (h + 36) / 2, w, 31);
}

// An empty window ignores the pointer, so the red outline and the bar appear just on windows that
// hold an attendee. Since the filled flag is tested first, clearing that flag while the bar is
// visible would also block the call that hides it.
void DlgLayoutWindow::SetHover(bool hover)
{
    if (!m_bFilled)
        return;
    m_frame->setStyleSheet(WindowFrameStyle(hover ? "#E24C4C" : "#565E6C"));
    m_pushButton->setVisible(hover);
}

// Works on empty windows too, unlike SetHover, because those are drop targets as well. It sets the
// same frame style as SetHover, so whichever of the two runs last decides the border.
void DlgLayoutWindow::SetDragOver(bool over)
{
    m_frame->setStyleSheet(WindowFrameStyle(over ? "#5998FF" : "#565E6C"));
}

// Fills in the content but doesn't mark the window as filled. The caller must also call
// SetFilled(true), as DropRecordAt does, or SetHover will go on treating the window as empty.
void DlgLayoutWindow::SetAttendee(QString name, int colorIndex, QString userId)
{
    m_strUserId = userId;
    m_labelNickName->setText(name);
    // The chip shows the first character of the name, so "Anna(主持人)" gives "A".
    if (!name.isEmpty())
        m_label->setText(name.left(1));
    m_labelColor->setStyleSheet(
        QStringLiteral("background:%1;border-radius: 24px;border:none;").arg(LayoutContactFrame::ChipColor(colorIndex)));
}

// ---- the editor ------------------------------------------------------------------------------------

DlgLayoutAddAttendee::DlgLayoutAddAttendee(QWidget* parent)
    : QWidget(parent)
{
    InitPanelResources();
    setObjectName(QStringLiteral("DlgLayoutAddAttendee"));
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setGeometry(0, 0, 960, 574);
    m_frame2 = new QFrame(m_frame);
    m_frame2->setObjectName(QStringLiteral("frame_2"));
    m_frame2->setGeometry(-1, 0, 961, 51);
    m_labelTitle = new QLabel(tr("添加参会者"), m_frame2);
    m_labelTitle->setObjectName(QStringLiteral("labelTitle"));
    m_labelTitle->setGeometry(20, 20, 121, 30);
    m_pushButtonClose = new QPushButton(m_frame2);
    m_pushButtonClose->setObjectName(QStringLiteral("pushButtonClose"));
    m_pushButtonClose->setGeometry(920, 20, 20, 20);
    m_pushButtonClose->setIconSize(QSize(20, 20));
    m_frameWindow = new QFrame(m_frame);
    m_frameWindow->setObjectName(QStringLiteral("frameWindow"));
    m_frameWindow->setGeometry(20, 51, 700, 455);
    m_labelText = new QLabel(tr("1.可直接拖动参会者到视频窗口中 2.未添加参会者的窗口将自动填充"), m_frameWindow);
    m_labelText->setObjectName(QStringLiteral("labelText"));
    m_labelText->setGeometry(12, 10, 461, 21);
    m_lineEdit = new QLineEdit(m_frame);
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    m_lineEdit->setGeometry(740, 51, 200, 34);
    m_stackedWidget = new QStackedWidget(m_frame);
    m_stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    m_stackedWidget->setGeometry(740, 93, 220, 431);
    auto* page3 = new QWidget();
    page3->setObjectName(QStringLiteral("page_3"));
    auto* scroll = new QScrollArea(page3);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setGeometry(0, 0, 215, 411);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_contents = new QWidget();
    m_contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    m_contents->setFocusPolicy(Qt::StrongFocus);
    // The scroll area takes ownership of m_contents, just as the stacked widget takes both pages
    // below, so none of them needs a parent when created.
    scroll->setWidget(m_contents);
    auto* page4 = new QWidget();
    page4->setObjectName(QStringLiteral("page_4"));
    auto* noResult = new QLabel(tr("未搜索到结果"), page4);
    noResult->setObjectName(QStringLiteral("label_2"));
    noResult->setGeometry(8, 203, 191, 31);
    noResult->setAlignment(Qt::AlignCenter);
    m_stackedWidget->addWidget(page3);
    m_stackedWidget->addWidget(page4);
    m_stackedWidget->setCurrentWidget(page3);
    m_pushButtonCancel = new QPushButton(tr("取消"), m_frame);
    m_pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    m_pushButtonCancel->setGeometry(768, 523, 80, 34);
    m_pushButtonComfirm = new QPushButton(tr("确定"), m_frame);
    m_pushButtonComfirm->setObjectName(QStringLiteral("pushButtonComfirm"));
    m_pushButtonComfirm->setGeometry(860, 523, 80, 34);

    setAttribute(Qt::WA_TranslucentBackground);
    setAcceptDrops(true);
    m_frameWindow->setAcceptDrops(true);
    // The filter is what routes title strip presses and moves to eventFilter, which uses them to
    // drag the whole editor.
    m_frame2->installEventFilter(this);
    m_frameWindow->installEventFilter(this);
    m_stackedWidget->installEventFilter(this);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/meetingroomlayoutaddattendee.qss"));
    m_lineEdit->addAction(QIcon(QStringLiteral(":/Image/sousuo_2x.svg")), QLineEdit::LeadingPosition);
    m_lineEdit->setPlaceholderText(tr("搜索"));
    m_lineEdit->setContextMenuPolicy(Qt::NoContextMenu);

    // The widget is 992 x 606: the panel plus the margin on both sides. The translucent background
    // set above lets the shadow blend with whatever lies behind the editor.
    setFixedSize(960 + 2 * kMargin, 574 + 2 * kMargin);
    // The shadow sits on a separate plain frame, because a graphics effect applies to a widget
    // together with its children and would otherwise cover all the controls.
    auto* back = new QFrame(this);
    back->setStyleSheet(QStringLiteral("QFrame{background-color:rgb(255,255,255);border-radius:8px;}"));
    back->setGeometry(kMargin, kMargin, 960, 574);
    auto* shadow = new QGraphicsDropShadowEffect(back);
    shadow->setOffset(0, 0);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(16);
    back->setGraphicsEffect(shadow);
    m_frame->setFixedSize(960, 574);
    m_frame->move(kMargin, kMargin);
    m_frame->show();
    // The backing frame was created later than m_frame and would cover it, so m_frame has to be
    // raised again.
    m_frame->raise();

    m_layoutContacts = new QVBoxLayout(m_contents);
    m_layoutContacts->setContentsMargins(0, 0, 0, 0);
    m_layoutContacts->setSpacing(10);
    // The expanding spacer takes up the spare height and keeps the chips packed at the top. It has
    // to remain the last item of the layout, which FillAttendees restores after adding chips.
    m_spacer = new QSpacerItem(10, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_layoutContacts->addSpacerItem(m_spacer);

    // All eight windows are created once and start hidden; OpenLayout decides which ones appear.
    // The "LayoutWindow" part of the name is what eventFilter looks for.
    for (int i = 0; i < 8; ++i) {
        auto* window = new DlgLayoutWindow(m_frameWindow);
        m_listWindows << window;
        window->hide();
        window->installEventFilter(this);
        window->setObjectName(QStringLiteral("LayoutWindow%1").arg(i));
        window->setAcceptDrops(true);
    }
    connect(m_pushButtonClose, &QPushButton::clicked, this, &DlgLayoutAddAttendee::on_pushButtonClose_clicked);
    connect(m_pushButtonCancel, &QPushButton::clicked, this, &DlgLayoutAddAttendee::on_pushButtonCancel_clicked);
    connect(m_pushButtonComfirm, &QPushButton::clicked, this, &DlgLayoutAddAttendee::on_pushButtonComfirm_clicked);
}

DlgLayoutAddAttendee::~DlgLayoutAddAttendee() = default;

// Rebuilds the chip list from scratch, with the local user first and the hub's participants after.
// Calling it again is fine because the old chips are deleted first, and deleting a widget also
// takes it out of its layout.
void DlgLayoutAddAttendee::FillAttendees()
{
    qDeleteAll(m_listContacts);
    m_listContacts.clear();
    std::vector<PanelParticipant> people;
    PanelParticipant me = panelparticipants::Local();
    const QString myMark = RoleMark(me.role);
    // A role mark replaces "(我)" rather than joining it, so a local user with role 1 reads "(主持人)"
    // alone.
    me.name += myMark.isEmpty() ? tr("(我)") : myMark;
    people.push_back(me);
    // Iterates over copies, because the mark is appended to the name. The marked name then travels
    // in the drag record and appears in the window as well.
    for (PanelParticipant p : panelparticipants::FromHub()) {
        p.name += RoleMark(p.role);
        people.push_back(p);
    }
    bool first = true;
    for (const PanelParticipant& p : people) {
        auto* chip = new LayoutContactFrame(this);
        chip->setFixedSize(200, 34);
        if (!first)
            chip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        first = false;
        // Adding the chip to the layout reparents it from the editor to the scroll contents, whose
        // widget this layout manages.
        m_layoutContacts->addWidget(chip);
        chip->SetContact(p.name, p.colorIndex);
        m_listContacts << chip;
        chip->installEventFilter(this);
        chip->setObjectName(QStringLiteral("LayoutContactFrame"));
        chip->m_strUserId = QString::fromStdString(p.userId);
        chip->m_strName = p.name;
        chip->m_iColorIndex = p.colorIndex;
    }
    // removeItem doesn't delete the spacer, so the same object can go back in at the end, below
    // the new chips.
    m_layoutContacts->removeItem(m_spacer);
    m_layoutContacts->addSpacerItem(m_spacer);
}

// Shows the first six windows in three columns and two rows; modes other than 1 change nothing.
void DlgLayoutAddAttendee::OpenLayout(int mode)
{
    if (mode != 1)
        return;
    for (int i = 0; i < 6; ++i) {
        DlgLayoutWindow* window = m_listWindows[i];
        // The steps are the window size plus a gap of 4. Window 4 is in column 1, row 1, so it
        // goes to x = 226 + 12 = 238 and y = 196 + 41 = 237.
        window->move((i % 3) * 226 + 12, (i / 3) * 196 + 41);
        window->show();
        // Must come before setFixedSize: the resize that follows is laid out by resizeEvent, which
        // skips windows whose mode isn't 1 yet.
        window->SetIndexAndMode(i, mode);
        window->setFixedSize(222, 192);
    }
}

QRect DlgLayoutAddAttendee::WindowRect(const DlgLayoutWindow* window) const
{
    // Drag positions are in editor coordinates while the windows are nested two frames deep.
    // Window 0 sits at (12, 41) in frameWindow and so at (48, 108) here, after adding (20, 51) and
    // the (16, 16) margin.
    return QRect(window->mapTo(this, QPoint(0, 0)), window->size());
}

void DlgLayoutAddAttendee::DragOverAt(const QPoint& pos)
{
    // Visits each window, so the one the pointer has just left gets its plain border back.
    for (DlgLayoutWindow* window : m_listWindows)
        window->SetDragOver(WindowRect(window).contains(pos));
}

bool DlgLayoutAddAttendee::DropRecordAt(const QPoint& pos, const QByteArray& record)
{
    for (DlgLayoutWindow* window : m_listWindows) {
        // isHidden tests the window's own state, not that of its parents, so a window shown by
        // OpenLayout counts even while the editor itself is hidden.
        if (window->isHidden() || !WindowRect(window).contains(pos))
            continue;
        LayoutDragRecord r;
        if (!LayoutDragRecord::Decode(record, &r))
            return false;
        // Runs before the window is marked filled. On a window that already holds someone it
        // removes the red outline and the bar left from hovering; on an empty one it does nothing.
        window->SetHover(false);
        window->SetAttendee(r.name, r.colorIndex, r.userId);
        window->SetFilled(true);
        window->SetDragOver(false);
        return true;
    }
    return false;
}

// Packs the chip's data and a snapshot of it into a drag. pressPos is in chip coordinates and
// serves as the hot spot, so the picture stays under the pointer where it was grabbed.
void DlgLayoutAddAttendee::StartChipDrag(LayoutContactFrame* chip, const QPoint& pressPos)
{
    LayoutDragRecord record;
    record.picture = chip->grab();
    record.hotSpot = pressPos;
    record.userId = chip->m_strUserId;
    record.name = chip->m_strName;
    record.colorIndex = chip->m_iColorIndex;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMimeType), record.Encode());
    // The editor is the drag's source, which is what the drag handlers compare with
    // event->source() to recognise their own drags.
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(record.picture);
    drag->setHotSpot(pressPos);
    // exec returns when the drag has ended, so dropEvent has run by then. The chip is closed for a
    // reported move and stays visible for other results, including a cancelled drag.
    if (drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction) == Qt::MoveAction)
        chip->close();
    else
        chip->show();
}

bool DlgLayoutAddAttendee::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_frame2) {
        if (event->type() == QEvent::MouseButtonPress) {
            showNormal();
            raise();
            m_ptLast = static_cast<QMouseEvent*>(event)->globalPos();
        } else if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() == Qt::LeftButton) {
                // Moves by the difference between global positions, which stay valid while the
                // widget itself moves. From (500, 300) to (510, 305) the editor shifts by (10, 5),
                // and the new point becomes the next reference.
                move(pos() + mouse->globalPos() - m_ptLast);
                m_ptLast = mouse->globalPos();
            }
        }
    } else if (watched->objectName() == QLatin1String("LayoutContactFrame") && event->type() == QEvent::MouseButtonPress) {
        if (auto* chip = qobject_cast<LayoutContactFrame*>(watched))
            StartChipDrag(chip, static_cast<QMouseEvent*>(event)->pos());
    } else if (watched->objectName().contains(QLatin1String("LayoutWindow"))) {
        if (auto* window = qobject_cast<DlgLayoutWindow*>(watched)) {
            if (event->type() == QEvent::Enter)
                window->SetHover(true);
            else if (event->type() == QEvent::Leave)
                window->SetHover(false);
        }
    }
    // The base filter returns false, so watched widgets still receive their events after the
    // handling above.
    return QWidget::eventFilter(watched, event);
}

void DlgLayoutAddAttendee::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}

void DlgLayoutAddAttendee::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kMimeType))) {
        event->ignore();
        return;
    }
    // For the editor's own drag the action is set to move and then accepted with accept().
    // acceptProposedAction would put back the proposed action, which StartChipDrag sets to copy by
    // default.
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void DlgLayoutAddAttendee::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kMimeType))) {
        event->ignore();
        return;
    }
    // Updates the outline before answering, using the position in editor coordinates that
    // WindowRect expects.
    DragOverAt(event->pos());
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

// Takes a record just from drags this editor started; a drop from another source leaves the
// windows as they are.
void DlgLayoutAddAttendee::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kMimeType)))
        return;
    // Not accepted: the chip stays in the list and may fill more windows.
    if (event->source() == this)
        DropRecordAt(event->pos(), event->mimeData()->data(QString::fromLatin1(kMimeType)));
}

void DlgLayoutAddAttendee::on_pushButtonClose_clicked()
{
    hide();
}

void DlgLayoutAddAttendee::on_pushButtonCancel_clicked()
{
    hide();
}

void DlgLayoutAddAttendee::on_pushButtonComfirm_clicked()
{
    hide();
}

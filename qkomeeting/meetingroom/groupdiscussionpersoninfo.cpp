/*
 * Paints the list of discussion groups and members by hand and turns mouse input on it into
 * actions. paintEvent copies rows from the GroupCardsModel, lays them out, and lets PaintHeader
 * and PaintMember fill in the rectangles of the labels they draw. The copies stay in m_listPaint,
 * where the mouse handlers look, so a click acts on what was last painted. Renaming, deleting,
 * joining and help replies go out through CKoSignalHelper, while assigning and moving open two
 * reused pop-ups. Scroll position and content height are pixels, shared by painting, dragging and
 * the wheel.
 */
#include "groupdiscussionpersoninfo.h"

#include "common/utility.h"
#include "discussgroupwindows.h"
#include "dlgtormsgbox.h"
#include "groupcardsmodel.h"
#include "groupdiscussionassign.h"
#include "meetingmodifynamedlg.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

QFont CardFont(int px, int weight = QFont::Normal)
{
    QFont f(QStringLiteral("Microsoft YaHei"));
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// Centres a 20 px label in a 36 px header, with 8 px above and below.
QRect Action(const QRect& row, int dx, int width) { return QRect(row.left() + dx, row.top() + 8, width, 20); }

void DrawAction(QPainter& p, const QRect& r, const QString& text, const char* color)
{
    p.setPen(QColor(QString::fromLatin1(color)));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
}

// The group "default" holds the members not yet assigned: discussionAssignAction offers exactly
// these.
bool IsDefault(const DiscussionPersonData& row) { return row.strGroupId == QLatin1String("default"); }

// A user without a video control, or with an index outside 0 to 3, gets the second colour, so the
// table is not read out of bounds.
QColor AvatarColour(const QString& uuid)
{
    static const QColor colours[] = {{112, 98, 248}, {94, 176, 242}, {95, 203, 146}, {195, 109, 241}};
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(uuid.toStdString());
    const int index = ctrl ? ctrl->m_iHeadColorIndex : 1;
    return colours[index >= 0 && index < 4 ? index : 1];
}

} // namespace

// The model is held by reference and must outlive this widget. Mouse tracking is needed for the
// hover effect, as Qt otherwise reports moves only while a button is down.
GroupDiscussionPersonInfo::GroupDiscussionPersonInfo(QWidget* parent, GroupCardsModel& model)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("GroupDiscussionPersonInfoClass"));
    setWindowTitle(QStringLiteral("GroupDiscussionPersonInfo"));
    resize(492, 424);
    setMouseTracking(true);
    m_moveTo = new DiscussGroupMoveTo(this);
    m_moveTo->hide();
    m_assign = new GroupDiscussionAssign(this);
    m_assign->hide();
}

// The order matters: content shorter than the view makes the lower limit negative, and the second
// test lifts it to 0. In a view of 424, content of 1000 scrolls up to 576; content of 300 gives
// -124, then 0.
void GroupDiscussionPersonInfo::Clamp()
{
    if (m_iScrollPos > m_iContentHeight - height())
        m_iScrollPos = m_iContentHeight - height();
    if (m_iScrollPos < 0)
        m_iScrollPos = 0;
}

// A positive delta moves the content down, towards its start.
void GroupDiscussionPersonInfo::ScrollBy(int delta)
{
    m_iScrollPos -= delta;
    Clamp();
    update();
}

void GroupDiscussionPersonInfo::SetScrollPos(int pos)
{
    m_iScrollPos = pos;
    Clamp();
    update();
}

// The row is the copy that paintEvent keeps for hit testing. An empty rectangle contains no point,
// so setting one is what makes a label clickable. Status 1 offers assigning, status 2 joining or
// answering a call for help.
void GroupDiscussionPersonInfo::PaintHeader(QPainter& p, DiscussionPersonData& row, bool hovered)
{
    const QRect& r = row.rcItem;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 13));
    p.drawRoundedRect(r, 4, 4);
    QImage arrow;
    QGlobalFunc::GetSvgImage(GetSkinImagePath() +
                                 (row.isFold ? QStringLiteral("VideoSvg/arrow_right.svg")
                                             : QStringLiteral("VideoSvg/arrow_down.svg")),
                             12, 12, arrow, false);
    p.drawImage(QRect(r.left() + 12, r.top() + 12, 12, 12), arrow);
    p.setFont(CardFont(14, QFont::Medium));
    // Only the name is shortened, so the member count stays readable: a suffix 40 px wide leaves
    // the name 235 px.
    const QString suffix = tr(" (") + QString::number(m_model.Members(row.strGroupId).size()) + tr("人)");
    const int suffixWidth = p.fontMetrics().horizontalAdvance(suffix);
    const QString title = p.fontMetrics().elidedText(row.strName, Qt::ElideRight, 275 - suffixWidth) + suffix;
    DrawAction(p, QRect(r.left() + 32, r.top() + 8, 281, 20), title, "#E6E9ED");
    p.setFont(CardFont(14));
    if (!IsDefault(row)) {
        row.isHelp = m_model.HasHelpRequest(row.strGroupId);
        if (m_model.DiscussStatus() == 1) {
            row.rcAssign = Action(r, 440, 28);
            DrawAction(p, row.rcAssign, tr("分配"), "#E6E9ED");
        } else if (m_model.DiscussStatus() == 2) {
            if (row.isJoined) {
                row.rcJoin = Action(r, 426, 42);
                DrawAction(p, row.rcJoin, tr("已加入"), "#66E6E9ED");
            } else if (row.isHelp) {
                row.rcRefuse = Action(r, 344, 56);
                DrawAction(p, row.rcRefuse, tr("拒绝请求"), "#FF5959");
                row.rcJoin = Action(r, 412, 56);
                DrawAction(p, row.rcJoin, tr("接受请求"), "#E6E9ED");
            } else {
                row.rcJoin = Action(r, 440, 28);
                // Once the end countdown is announced the place stays empty.
                if (!CGlobal::Instance().m_bDiscussCountdownReceived)
                    DrawAction(p, row.rcJoin, tr("加入"), "#E6E9ED");
            }
        }
    }
    if (!hovered)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 16));
    p.drawRoundedRect(r, 4, 4);
    if (IsDefault(row) || m_model.DiscussStatus() != 1 || m_model.Authority() != QLatin1String("HOST"))
        return;
    QRect rename = Action(r, 400, 28);
    // Deleting is offered only with more than two groups. Its label takes the place at 400 and
    // pushes renaming to 360. Both are set for the hovered header alone, so on other headers they
    // cannot be clicked.
    if (m_model.Groups().size() > 2) {
        row.rcDelete = Action(r, 400, 28);
        DrawAction(p, row.rcDelete, tr("删除"), "#FF5959");
        rename = Action(r, 360, 28);
    } else {
        row.rcDelete = QRect();
    }
    row.rcRename = rename;
    DrawAction(p, rename, tr("改名"), "#E6E9ED");
}

void GroupDiscussionPersonInfo::PaintMember(QPainter& p, DiscussionPersonData& row)
{
    const QRect& r = row.rcItem;
    p.setPen(Qt::NoPen);
    p.setBrush(AvatarColour(row.strUuid));
    const QRect avatar(r.left() + 32, r.top(), 32, 32);
    p.drawEllipse(avatar);
    p.setFont(CardFont(12));
    p.setPen(QColor(QStringLiteral("#FFFFFF")));
    p.drawText(avatar, Qt::AlignCenter, QGlobalData::GetShortName(row.strName.trimmed()));
    p.setFont(CardFont(14));
    // The name (16 px), a gap of 4 and the note (12 px) fill the 32 px row; without the note the
    // name is centred in it.
    const bool notJoined = m_model.DiscussStatus() == 2 && !IsDefault(row) && row.iStatus == 0;
    p.setPen(QColor(QStringLiteral("#E6E9ED")));
    if (notJoined) {
        p.drawText(QRect(r.left() + 72, r.top(), 280, 16), Qt::AlignLeft | Qt::AlignVCenter, row.strName);
        p.setFont(CardFont(12));
        p.setPen(QColor(QStringLiteral("#99E6E9ED")));
        p.drawText(QRect(r.left() + 72, r.top() + 20, 36, 12), Qt::AlignLeft | Qt::AlignVCenter, tr("未加入"));
        p.setFont(CardFont(14));
    } else {
        p.drawText(QRect(r.left() + 72, r.top() + 8, 300, 16), Qt::AlignLeft | Qt::AlignVCenter, row.strName);
    }
    if (m_model.Authority() == QLatin1String("VIEWER")) {
        row.rcMoveTo = QRect();
        return;
    }
    row.rcMoveTo = Action(r, 426, 42);
    DrawAction(p, row.rcMoveTo, tr("移动至"), "#E6E9ED");
}

void GroupDiscussionPersonInfo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // m_hoverIndex points into the old list, so the group's id is taken before the list is
    // cleared; by it the header is found again even if its row has moved.
    const QString hoverId = m_hoverIndex >= 0 && m_hoverIndex < m_listPaint.size() && m_listPaint[m_hoverIndex].isGroup
                                ? m_listPaint[m_hoverIndex].strGroupId
                                : QString();
    // If the rows of the last paint did not fill the view, there is nothing to scroll and the list
    // returns to the top.
    if (m_lastVisibleHeight < height())
        m_iScrollPos = 0;
    m_listPaint.clear();
    m_iContentHeight = m_model.ContentHeight();
    if (m_iScrollPos > m_iContentHeight)
        m_iScrollPos = 0;
    // Layout starts at the first row even when scrolled, so rows above the view get negative tops.
    // The loop stops past the lower edge; rows beyond it are not in m_listPaint.
    int top = -m_iScrollPos;
    bool afterHeader = false;
    int visibleHeight = 0;
    for (const DiscussionPersonData& source : m_model.Rows()) {
        if (!source.isShow)
            continue;
        // A copy, so the model stays untouched; clearing its rectangles leaves no click area from
        // an earlier state.
        DiscussionPersonData row = source;
        row.rcRename = row.rcDelete = row.rcAssign = row.rcMoveTo = row.rcJoin = row.rcRefuse = QRect();
        // The first member below a header gets 12 px more: a header at 0 takes 36 + 4, so that
        // member sits at 52 and the next, 32 + 16 lower, at 100. The model's ContentHeight has to
        // count the same gaps, or the scroll range will not fit the rows.
        if (!row.isGroup && afterHeader)
            top += 12;
        row.rcItem = QRect(0, top, 480, row.isGroup ? 36 : 32);
        if (row.isGroup)
            PaintHeader(p, row, row.strGroupId == hoverId);
        else
            PaintMember(p, row);
        m_listPaint.append(row);
        const int next = top + row.rcItem.height() + (row.isGroup ? 4 : 16);
        visibleHeight += next - top;
        afterHeader = row.isGroup;
        top = next;
        if (top > height())
            break;
    }
    m_lastVisibleHeight = visibleHeight;
    m_iThumbHeight = GroupCardsModel::ThumbHeight(height(), m_iContentHeight);
    // A thumb as tall as the view means there is nothing to scroll, and the empty rectangle then
    // rules out a thumb drag. Otherwise the position is scaled: view 424, content 848 and scroll
    // 100 put the thumb at y 50.
    if (m_iThumbHeight < height()) {
        m_rcThumb = QRect(width() - 7, int(double(m_iScrollPos) / m_iContentHeight * height()), 6, m_iThumbHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(GetBtnCancelColor()));
        p.drawRoundedRect(m_rcThumb, 4, 4);
    } else {
        m_rcThumb = QRect();
    }
}

void GroupDiscussionPersonInfo::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragThumb) {
        // Reverses the thumb placement in paintEvent, with the pointer at the thumb's middle. For
        // view 424, content 848 and thumb 212, y 212 gives scroll 212, which paints the thumb from
        // 106, centred on the pointer. SetScrollPos clamps when the pointer leaves the view.
        SetScrollPos(int(double(event->pos().y() - m_iThumbHeight / 2) / height() * m_iContentHeight));
        return;
    }
    if (m_bDragContent) {
        ScrollBy(event->pos().y() - m_ptLast.y());
        m_ptLast = event->pos();
        return;
    }
    m_hoverIndex = -1;
    for (int i = 0; i < m_listPaint.size(); ++i)
        if (m_listPaint[i].rcItem.contains(event->pos())) {
            m_hoverIndex = i;
            break;
        }
    update();
}

void GroupDiscussionPersonInfo::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->pos();
    if (m_rcThumb.contains(at)) {
        m_bDragThumb = true;
        return;
    }
    // The label rectangles lie inside rcItem, so they are tested first and the row itself last.
    // The first row that matches handles the press and ends it. A press outside the rows, such as
    // in a gap, starts dragging the content instead.
    for (int i = 0; i < m_listPaint.size(); ++i) {
        const DiscussionPersonData row = m_listPaint[i]; // the actions may rebuild the rows
        if (row.rcRename.contains(at)) {
            discussionModifyName(row);
        } else if (row.rcDelete.contains(at)) {
            discussionDeleteGroup(row);
        } else if (row.rcAssign.contains(at)) {
            discussionAssignAction(row);
        } else if (row.rcMoveTo.contains(at)) {
            discussionMoveAction(row);
        } else if (row.rcRefuse.contains(at)) {
            if (row.isHelp)
                ReplyHelpRequest(row.strGroupId, false);
        } else if (row.rcJoin.contains(at) && !CGlobal::Instance().m_bDiscussCountdownReceived) {
            discussionJoinAction(row);
        } else if (row.rcItem.contains(at)) {
            ToggleFold(row);
        } else {
            continue;
        }
        return;
    }
    m_bDragContent = true;
    m_ptLast = at;
}

void GroupDiscussionPersonInfo::ToggleFold(const DiscussionPersonData& row)
{
    // Only a header folds its members; a member row changes nothing visible.
    if (row.isGroup)
        m_model.UpdateShownRows(row.strGroupId, !row.isFold);
    ScrollBy(0);
    m_model.RebuildRows();
    update();
}

void GroupDiscussionPersonInfo::discussionModifyName(const DiscussionPersonData& row)
{
    // The answer can come after this method has returned and row is gone, so the callback holds
    // its own copy of the id. Only result 1 sends the new name; the model is not changed here.
    const QString groupId = row.strGroupId;
    auto* dlg = new MeetingModifyNameDlg(
        this,
        [groupId](int result, QString name) {
            if (result == 1)
                CKoSignalHelper::GetInstance().ModifyDiscussionName(groupId.toUtf8().toStdString(),
                                                                    name.toUtf8().toStdString());
        },
        row.strName, 30);
    dlg->showNormal();
    dlg->raise();
}

void GroupDiscussionPersonInfo::discussionDeleteGroup(const DiscussionPersonData& row)
{
    const QString groupId = row.strGroupId;
    const QString name = fontMetrics().elidedText(row.strName, Qt::ElideRight, 150);
    DlgTORMsgBox::ShowTORMsgBox(
        tr("确定删除") + name + tr("？"), tr("删除后，讨论组中成员将恢复成未分配状态"),
        [groupId](int result, void*) {
            if (result == 1)
                CKoSignalHelper::GetInstance().DeleteDiscussionGroup(groupId.toUtf8().toStdString());
        },
        this, true, tr("确定"), tr("取消"), false);
}

void GroupDiscussionPersonInfo::discussionAssignAction(const DiscussionPersonData& row)
{
    // The position is the window's corner plus rcAssign, which is in this widget's coordinates,
    // plus a fixed offset. The widget's own place in the window is not looked up, so moving it
    // there means adjusting 88 and 44.
    const QPoint origin = window()->pos();
    m_assign->move(origin.x() + row.rcAssign.x() + 88, origin.y() + row.rcAssign.y() + 44);
    m_assign->SetAssignData(row.strGroupId, m_model.Members(QStringLiteral("default")));
    m_assign->show();
    m_assign->activateWindow();
    m_assign->raise();
}

void GroupDiscussionPersonInfo::discussionMoveAction(const DiscussionPersonData& row)
{
    // Status 2 marks a member whose client does not support group meetings, so the pop-up is not
    // opened.
    if (row.iStatus == 2) {
        Toast::showTipScreenCenter(tr("用户版本不支持分组会议"), true, QStringLiteral(":/Image/video/tishi_2x.png"),
                                   3000);
        return;
    }
    const QPoint origin = window()->pos();
    m_moveTo->move(origin.x() + row.rcMoveTo.x() + 102, origin.y() + row.rcMoveTo.y() + 48);
    // The member's present group is left out; the other groups carry their current member counts.
    QVector<DiscussionGroupData> targets;
    for (const DiscussGroupItem& g : m_model.Groups())
        if (g.gr_id != row.strGroupId)
            targets.append({g.gr_id, g.gr_n, QRect(), int(m_model.Members(g.gr_id).size())});
    m_moveTo->SetMoveMember(row);
    m_moveTo->SetTargetGroups(targets);
    m_moveTo->show();
    m_moveTo->activateWindow();
    m_moveTo->raise();
}

void GroupDiscussionPersonInfo::discussionJoinAction(const DiscussionPersonData& row)
{
    if (row.isJoined)
        return;
    const QString groupId = row.strGroupId;
    if (row.isHelp) {
        // Accepting a call for help takes the host into the group at once.
        ReplyHelpRequest(groupId, true);
        CKoSignalHelper::GetInstance().UpdateGetGroupMeetingInfo(groupId.toUtf8().toStdString());
        return;
    }
    // Without a call for help, joining has to be confirmed first.
    DlgTORMsgBox::ShowTORMsgBoxWithEvents(
        {DlgTORMsgBox::MSB_EVENT_GROUP_DISCUSS_END}, tr("提示"), tr("确定加入“") + row.strName + tr("”吗？"),
        [groupId](int result, void*) {
            if (result == 1)
                CKoSignalHelper::GetInstance().UpdateGetGroupMeetingInfo(groupId.toUtf8().toStdString());
        },
        this, true, tr("确定"), tr("取消"), false);
}

void GroupDiscussionPersonInfo::ReplyHelpRequest(const QString& groupId, bool accept)
{
    // A copy, because RemoveHelpRequest changes the model during the loop. The group's requests
    // are all answered, not just the first, and each is removed even if its reply fails with a
    // nonzero result; a toast then reports the failure.
    const QVector<DiscussHelpApply> all = m_model.HelpRequests();
    for (const DiscussHelpApply& h : all) {
        if (h.gr_id != groupId)
            continue;
        const int result = CKoSignalHelper::GetInstance().ReplyDisGroupHelp(
            h.gr_id.toUtf8().toStdString(), h.apply_id.toUtf8().toStdString(), h.apply_uuid.toUtf8().toStdString(),
            h.own_user_id.toUtf8().toStdString(), accept);
        m_model.RemoveHelpRequest(h);
        if (result != 0)
            Toast::showTipMeetingRoom(accept ? tr("接受请求接口失败") : tr("拒绝请求接口失败"), nullptr, nullptr,
                                      QString(), 3000, true);
    }
    update();
}

void GroupDiscussionPersonInfo::mouseReleaseEvent(QMouseEvent*)
{
    m_bDragThumb = false;
    m_bDragContent = false;
}

void GroupDiscussionPersonInfo::leaveEvent(QEvent*)
{
    m_hoverIndex = -1;
    update();
}

void GroupDiscussionPersonInfo::wheelEvent(QWheelEvent* event)
{
    // Pixel deltas, as touchpads report them, are used as they are. Angles come in eighths of a
    // degree, so a usual wheel notch of 120 scrolls 15 px.
    if (!event->pixelDelta().isNull())
        ScrollBy(event->pixelDelta().y());
    else if (!(event->angleDelta() / 8).isNull())
        ScrollBy((event->angleDelta() / 8).y());
    event->accept();
}

/*
 * Keeps groups, members and help requests, and flattens them into one list of rows for painting: a
 * header per group followed by its members. Changes to groups or members go into the stored
 * records first and then rebuild all rows, while folding and joining edit the existing rows in
 * place. A rebuild takes the fold state from the old rows and the joined mark from the stored
 * current group, so both survive it.
 */
#include "groupcardsmodel.h"

#include <algorithm>

namespace {
const QString& DefaultId()
{
    static const QString id = QString::fromLatin1(groupdiscuss::kDefaultGroupId);
    return id;
}
}  // namespace

void GroupCardsModel::ClearStoredGroupInfo()
{
    if (onClearStoredGroupInfo)
        onClearStoredGroupInfo();
}

void GroupCardsModel::SetGroups(const QVector<DiscussGroupItem>& groups)
{
    m_groups = groups;
    RebuildRows();
}

void GroupCardsModel::SetGroupMembers(const QString& groupId, const QVector<DiscussMemberItem>& members)
{
    // Members may arrive before their group: they are stored under the id, but get no rows until
    // that group is in m_groups.
    m_members[groupId] = members;
    RebuildRows();
}

void GroupCardsModel::AddOrUpdateGroup(const DiscussGroupItem& group)
{
    bool found = false;
    for (DiscussGroupItem& g : m_groups) {
        if (g.gr_id == group.gr_id) {
            // An existing group takes over just the name; the rest of its stored record stays.
            g.gr_n = group.gr_n;
            found = true;
        }
    }
    if (!found)
        m_groups.append(group);
    RebuildRows();
}

void GroupCardsModel::RenameGroup(const DiscussGroupItem& group)
{
    for (DiscussGroupItem& g : m_groups) {
        if (g.gr_id == group.gr_id) {
            g.gr_n = group.gr_n;
            break;
        }
    }
    RebuildRows();
}

void GroupCardsModel::RemoveGroup(const QString& groupId)
{
    for (int i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].gr_id == groupId) {
            m_groups.remove(i);
            break;
        }
    }
    const auto it = m_members.find(groupId);
    if (it != m_members.end() && groupId != DefaultId()) {
        // Members of a removed group return to the unassigned one, at its end: 2 unassigned plus 3
        // from the group gives 5. Inserting into a std::map leaves iterators valid, so "it" can
        // still be read if the default entry is created here. The default group's own members stay
        // stored when it is removed.
        m_members[DefaultId()] += it->second;
        m_members.erase(groupId);
    }
    RebuildRows();
}

void GroupCardsModel::SetMemberGroup(const QString& groupId, const DiscussMemberItem& member)
{
    if (!groupId.isEmpty()) {
        // The member is first taken out of the list that holds it, so it is not shown in two
        // groups. With A = u1, u2 and B = u3, moving u1 to B gives A = u2 and B = u3, u1. The
        // search covers the target too, so a member already there moves to its end.
        for (auto& entry : m_members) {
            QVector<DiscussMemberItem>& list = entry.second;
            const auto it = std::find_if(list.begin(), list.end(),
                                         [&](const DiscussMemberItem& m) { return m.uuid == member.uuid; });
            if (it != list.end()) {
                list.erase(it);
                break;
            }
        }
    }
    QVector<DiscussMemberItem>& target = m_members[groupId];
    const auto it = std::find_if(target.begin(), target.end(),
                                 [&](const DiscussMemberItem& m) { return m.uuid == member.uuid; });
    if (it != target.end()) {
        it->u_n = member.u_n;
        it->u_s = member.u_s;
    } else {
        target.append(member);
    }
    RebuildRows();
}

void GroupCardsModel::RemoveMember(const QString&, const QString& uuid)
{
    // The group id is ignored and every list is searched by uuid, so the caller's idea of the
    // group may be out of date.
    for (auto& entry : m_members) {
        QVector<DiscussMemberItem>& list = entry.second;
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const DiscussMemberItem& m) { return m.uuid == uuid; });
        if (it != list.end()) {
            list.erase(it);
            break;
        }
    }
    RebuildRows();
}

void GroupCardsModel::SetDiscussStatus(int status)
{
    m_status = status;
    // Status 1 ends the discussion, and pending help requests end with it. The rows are not
    // rebuilt here, so their joined marks follow at the next rebuild.
    if (status == 1) {
        m_help.clear();
        ClearStoredGroupInfo();
        m_joined = false;
    }
}

void GroupCardsModel::SetJoinedGroup(bool joined, const QString& groupId)
{
    bool matched = false;
    for (DiscussionPersonData& row : m_rows) {
        if (!row.isGroup)
            continue;
        row.isJoined = row.strGroupId == groupId && joined;
        matched = matched || row.strGroupId == groupId;
    }
    // An id without a header row leaves the stored group and joined flag as they were.
    if (matched) {
        m_curGroupId = groupId;
        m_joined = joined;
    }
}

void GroupCardsModel::ClearAll()
{
    m_rows.clear();
    m_groups.clear();
    m_members.clear();
    m_help.clear();
    ClearStoredGroupInfo();
}

QString GroupCardsModel::GetGroupName(const QString& groupId) const
{
    for (const DiscussGroupItem& g : m_groups) {
        if (g.gr_id == groupId)
            return g.gr_n;
    }
    return QString();
}

int GroupCardsModel::GetMemberStatus(const QString& uuid) const
{
    for (const auto& entry : m_members) {
        for (const DiscussMemberItem& m : entry.second) {
            if (m.uuid == uuid)
                return m.u_s;
        }
    }
    // An unknown uuid gives 0 as well, so callers cannot tell it from a stored status of 0.
    return 0;
}

bool GroupCardsModel::RemoveHelpRequest(const DiscussHelpApply& apply)
{
    for (int i = 0; i < m_help.size(); ++i) {
        const DiscussHelpApply& h = m_help[i];
        // All three ids must match, and one call removes one request even if the same one was
        // added twice.
        if (h.gr_id == apply.gr_id && h.apply_id == apply.apply_id && h.apply_uuid == apply.apply_uuid) {
            m_help.remove(i);
            return true;
        }
    }
    return false;
}

bool GroupCardsModel::HasHelpRequest(const QString& groupId) const
{
    return std::any_of(m_help.begin(), m_help.end(), [&](const DiscussHelpApply& h) { return h.gr_id == groupId; });
}

const QVector<DiscussMemberItem>& GroupCardsModel::Members(const QString& groupId) const
{
    // A shared empty list lets the method return a reference without inserting an entry for an
    // unknown group.
    static const QVector<DiscussMemberItem> none;
    const auto it = m_members.find(groupId);
    return it == m_members.end() ? none : it->second;
}

void GroupCardsModel::RebuildRows()
{
    if (onGroupCount)
        onGroupCount(m_groups.size());
    // Built aside because m_rows is still needed below for the old fold states. The count callback
    // above likewise runs while the old rows are in place.
    QVector<DiscussionPersonData> rows;
    for (const DiscussGroupItem& g : m_groups) {
        DiscussionPersonData header;
        header.isGroup = true;
        header.strGroupId = g.gr_id;
        header.strName = g.gr_n;
        header.isShow = true;
        header.isJoined = g.gr_id == m_curGroupId && m_joined;
        header.isFold = true;
        for (const DiscussionPersonData& old : m_rows) {
            if (old.isGroup && old.isShow && old.strGroupId == g.gr_id) {
                header.isFold = old.isFold;
                break;
            }
        }
        rows.append(header);
        for (const DiscussMemberItem& m : Members(g.gr_id)) {
            DiscussionPersonData row;
            row.strName = m.u_n;
            row.iStatus = m.u_s;
            row.strUuid = m.uuid;
            row.strGroupId = g.gr_id;
            row.isShow = !header.isFold;
            rows.append(row);
        }
    }
    m_rows = rows;
}

void GroupCardsModel::UpdateShownRows(const QString& groupId, bool fold)
{
    // Member rows carry their group's id, so one pass handles the header and its members. The next
    // rebuild reads the fold back from the header changed here.
    for (DiscussionPersonData& row : m_rows) {
        if (row.strGroupId != groupId)
            continue;
        if (row.isGroup)
            row.isFold = fold;
        else
            row.isShow = !fold;
    }
}

int GroupCardsModel::ContentHeight() const
{
    int height = 0;
    bool afterHeader = false;
    for (const DiscussionPersonData& row : m_rows) {
        if (!row.isShow)
            continue;
        if (row.isGroup) {
            height += 40;
        } else {
            // The extra 12 applies to the first shown member under a header. A header with two
            // shown members and then a folded group give 40 + 60 + 48 + 40 = 188.
            height += 48 + (afterHeader ? 12 : 0);
        }
        afterHeader = row.isGroup;
    }
    return height;
}

int GroupCardsModel::ThumbHeight(int viewHeight, int contentHeight)
{
    if (contentHeight <= 0)
        return viewHeight;
    // The thumb takes the share of the view that the view has of the content: 300 of 600 gives
    // 150. The division is done in double and the result is cut to whole pixels. Content shorter
    // than the view gives a value above viewHeight.
    return int(double(viewHeight) / double(contentHeight) * double(viewHeight));
}

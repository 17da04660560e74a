// What the group cards of the discussion window show: the groups, their
// members, the pending help requests and the rows built from them. The
// painted widget keeps one and lays out its rows.
#pragma once

#include "discussionpersondata.h"
#include "groupdiscussionrecords.h"

#include <QVector>

#include <functional>
#include <map>

class GroupCardsModel {
public:
    // Called at the start of every rebuild with the number of groups, the
    // unassigned pseudo group included.
    std::function<void(int)> onGroupCount;
    // Drops the local user's pending help request kept outside the cards;
    // called when the discussion stops and when everything is cleared.
    std::function<void()> onClearStoredGroupInfo;

    void SetGroups(const QVector<DiscussGroupItem>& groups);
    void SetGroupMembers(const QString& groupId, const QVector<DiscussMemberItem>& members);
    void AddOrUpdateGroup(const DiscussGroupItem& group);
    void RenameGroup(const DiscussGroupItem& group);
    void RemoveGroup(const QString& groupId);
    void SetMemberGroup(const QString& groupId, const DiscussMemberItem& member);
    void RemoveMember(const QString& groupId, const QString& uuid);
    void SetDiscussStatus(int status);
    void SetJoinedGroup(bool joined, const QString& groupId);
    void SetAuthority(const QString& role) { m_auth = role; }
    void ClearAll();

    QString GetGroupName(const QString& groupId) const;
    int GetMemberStatus(const QString& uuid) const;

    void AddHelpRequest(const DiscussHelpApply& apply) { m_help.append(apply); }
    bool RemoveHelpRequest(const DiscussHelpApply& apply);
    bool HasHelpRequest(const QString& groupId) const;

    // Rebuilds the rows from the model; a group's fold is kept, a new one
    // starts folded.
    void RebuildRows();
    // Folds or unfolds the member rows of one group.
    void UpdateShownRows(const QString& groupId, bool fold);

    // 40 per shown header, 48 per shown member, 12 more per header that a
    // member follows.
    int ContentHeight() const;
    // The scroll thumb's height for a view of `viewHeight` pixels.
    static int ThumbHeight(int viewHeight, int contentHeight);

    const QVector<DiscussGroupItem>& Groups() const { return m_groups; }
    const QVector<DiscussMemberItem>& Members(const QString& groupId) const;
    const QVector<DiscussionPersonData>& Rows() const { return m_rows; }
    const QVector<DiscussHelpApply>& HelpRequests() const { return m_help; }
    int DiscussStatus() const { return m_status; }
    const QString& Authority() const { return m_auth; }
    const QString& CurrentGroupId() const { return m_curGroupId; }
    bool Joined() const { return m_joined; }

private:
    void ClearStoredGroupInfo();

    QVector<DiscussGroupItem> m_groups;
    std::map<QString, QVector<DiscussMemberItem>> m_members;
    QVector<DiscussHelpApply> m_help;
    QVector<DiscussionPersonData> m_rows;
    int m_status = 1;
    QString m_auth;
    QString m_curGroupId;
    bool m_joined = false;
};

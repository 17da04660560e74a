#pragma once
// The client's record of the share going on in the meeting: the kind of the
// local share and whose screen, window or whiteboard the room shows. Another
// participant's share is reported by the signalling and the RTC side in
// either order; the view of its sub-stream starts once both have spoken.

#include <QObject>
#include <QString>

#include <string>

class QWidget;

class MeetingRoomShareManager : public QObject {
    Q_OBJECT
public:
    static MeetingRoomShareManager* Instance();

    void Reset();
    QString GetShareUserID() const { return m_qstrShareUserID; }
    int GetOtherShareType() const { return m_iOtherShareType; }
    int GetShareType() const { return m_iShareType; }
    bool IsShareUser(std::string userId) const;
    bool IsWhiteboardShare() const { return m_iShareType == 4; }
    bool IsOtherScreenShare() const { return m_iOtherShareType == 2 || m_iOtherShareType == 5; }
    bool IsLocalScreenShare() const;
    void SetToolbarShareClicked(bool clicked) { m_bToolbarShareClicked = clicked; }
    bool IsToolbarShareClicked() const { return m_bToolbarShareClicked; }
    bool IsOtherShareRTCFirst() const { return m_bOtherShareRTCFirst; }
    void SetOtherShareRtcFirst(bool first) { m_bOtherShareRTCFirst = first; }
    bool IsSameRoomCode() const;
    QWidget* GetWidgetParent() const { return m_pWidgetParent; }
    std::string GetRoomCode() const { return m_strRoomCode; }

    void HandleOtherOpenShare(QString& qstrShareUserID, int iOtherShareType, bool bOpenShare, bool bForRtc);
    void ShowTORWB(bool bLocalShare, QString qstrShareUserID, QString qstrShareUserName);
    void ShowTORAnnonate(bool bLocalShare, QString qstrShareUserID, QString qstrShareUserName,
                         QWidget* pWidgetParent);
    void HideWhiteboard();
    void RestoreSharesAtJoin();

    // The tile key of a participant's share.
    static std::string ShareTileId(const QString& userId);

signals:
    void sigShowWinWB(bool bAnnonate);
    // Another participant's share began (true) or ended (false): what the
    // local share tip bar shows; the bar connects to it.
    void sigShowShareTipBar(bool bShow);

private:
    explicit MeetingRoomShareManager(QObject* parent = nullptr);
    void InitSlotMap();
    void UpdateShareTipBarName(QString userId);
    void UpdateCaptionPanel(bool bOpenShare);
    void ClearWhiteboardShare();

    int m_iShareType = 0;
    QString m_qstrShareUserID;
    int m_iOtherShareType = 0;
    QWidget* m_pWidgetParent = nullptr;
    std::string m_strRoomCode;
    bool m_bToolbarShareClicked = false;
    bool m_bOtherShareRTCFirst = false;
};

#pragma once
// Requests to the host: the request list of the attendee panel's third page
// (record, share, speak, open camera) with its tab, the host's answers from
// it, the answers to this client's own record and speak requests, and the
// server's word on a discussion group's call for help.
#include <komeetingdll/komsgpayload.h>

#include <QObject>
#include <QString>

#include <string>
#include <utility>
#include <vector>

class ApplyListWidget;
class QLabel;
class QPushButton;
class QWidget;
class ResizeableWindowWidget;
struct CCustomerInfo;
struct stMsgContent;

// What the requests need of the room around them.
class RoomRequestsHost {
public:
    virtual ~RoomRequestsHost() = default;
    virtual void Tip(const QString& text) = 0;
    virtual void HideToolTip() = 0;
    // A request came for this host: the notice over the tool bar.
    virtual void AnnounceRequest() = 0;
    // The help button's state and a group's help broadcast (050101, 050100).
    virtual void SetHelpRequested(bool requested) = 0;
    virtual void GroupHelpBroadcast(const stMsgContent* record) = 0;
    virtual bool IsRecording() const = 0;
    virtual void StartRecording(const QString& text) = 0;
    // The speak request was granted: its question goes, the bar's
    // microphone shows open.
    virtual void SpeakGranted() = 0;
};

class RoomRequests : public QObject {
    Q_OBJECT
public:
    // The form's request page: the list's frame, the tab's red dot and the tab.
    struct Widgets {
        ResizeableWindowWidget* frame = nullptr;
        QLabel* dot = nullptr;
        QPushButton* tab = nullptr;
    };
    // `room` carries the boxes; the list is made in `widgets.frame` on first use.
    RoomRequests(QWidget* room, RoomRequestsHost& host, Widgets widgets);

    using Row = std::pair<int, void (*)(RoomRequests&, const KoMsgPayload&)>;
    static const std::vector<Row>& MessageRows();

    // 2063: a request for this host, or the answer to this client's own call for help.
    void OnPrivilegeApply(const stMsgContent* record);
    // 2064: a request dealt with elsewhere, a group's call for help and its answers.
    void OnPrivilegeApplyBroadcast(const stMsgContent* record);
    // 2161 / 2163: the answer to this client's record or speak request.
    void OnRecordApplyResult(const stMsgContent* record, bool refused);
    void OnSpeakApplyResult(const stMsgContent* record, bool refused);

    ApplyListWidget* List();
    // The tab's count and dot, the list or the empty text.
    void UpdateTab();
    // The list again (names, colours), then its tab.
    void Refresh();
    // The page's search: the matching rows, or the empty text saying why.
    void Search(const QString& text);
    bool HasRecordPermission() const { return m_recordPermission; }
    static QString ApplicantName(const CCustomerInfo& info);

public slots:
    // The host's answers from the list: "000000" or "100020".
    void Agree(std::string requestId);
    void Refuse(std::string requestId);

private:
    QWidget* m_room;
    RoomRequestsHost& m_host;
    Widgets m_widgets;
    ApplyListWidget* m_pApplyListWidget = nullptr;
    QLabel* m_empty = nullptr;
    bool m_recordPermission = false;
};

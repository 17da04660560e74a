#pragma once
// Captions and the assistant in the room: the caption column beside the
// video with the sentences of the others (2139) and the local one (2189),
// the assistant captions' strip the video area makes once they open, and
// the side window with its caption and AI summary tabs (or the summary's
// own dialog while the room cannot give it a side).
#include "roomfocus.h"

#include <komeetingdll/komsgpayload.h>

#include <QObject>
#include <QRect>

#include <memory>
#include <utility>
#include <vector>

class Caption_Right_Wgt;
class DlgAISummary;
class DlgV2SubtitleArea;
class MeetingRoomSideWnd;
class QFrame;
class QWidget;
struct stMsgContent;

// What the captions need of the room and the meeting around them.
class RoomCaptionsHost {
public:
    virtual ~RoomCaptionsHost() = default;
    // Maximised or full screen: the room keeps its size for the column.
    virtual bool RoomFixed() const = 0;
    // The screen module's mode; the share and focus modes 4-8 leave no column.
    virtual int ScreenMode() const = 0;
    // The docked attendee and chat panels give the column their place.
    virtual void ClosePanelsForColumn() = 0;
    // The room widens by the column or narrows back.
    virtual void WidenRoomForColumn(bool widen) = 0;
    virtual bool LocalMicOpen() const = 0;
    // The assistant captions' strip of the video area, and the right to them.
    virtual DlgV2SubtitleArea* CaptionStrip() const = 0;
    virtual void CreateCaptionStrip() = 0;
    virtual bool TranslationRight() const = 0;
    // The room widens by the side window or narrows back.
    virtual void ResizeRoomForSideWnd(bool show) = 0;
};

class RoomCaptions : public QObject, public RoomFocusHost {
    Q_OBJECT
public:
    // The column shares the side frame with the attendee and chat panels
    // (`panels`); the side window stands in the row of `row` that holds the
    // side frame. The windows are children of `room`; the concern owns `host`.
    struct Widgets {
        QFrame* column = nullptr;
        QWidget* panels = nullptr;
        QWidget* row = nullptr;
    };
    RoomCaptions(QWidget* room, std::unique_ptr<RoomCaptionsHost> host, Widgets widgets);
    ~RoomCaptions() override;

    // The column's width.
    static constexpr int kPanelWidth = 319;
    // The room's rectangle when the column opens (319 wider, 159 to the
    // left, never wider than the available area) or closes.
    static QRect RoomRectForPanel(const QRect& room, const QRect& available, bool show);

    using Row = std::pair<int, void (*)(RoomCaptions&, const KoMsgPayload&)>;
    static const std::vector<Row>& MessageRows();

    // Captions: remote sentences (2139) and the local one (2189).
    void OnCustomerMessageBroadcast(const stMsgContent* record);
    void OnSubtitleSentence(const char16_t* text, int key);
    // The column, made on its first showing.
    void ShowPanel(bool show);
    // Shown while captions are on and the screen mode leaves room for it.
    void UpdatePanel();
    // The focus layout changed: the column follows it.
    void FocusLayoutChanged() override { UpdatePanel(); }
    Caption_Right_Wgt* Panel() const { return m_pCaptionPanel; }
    DlgV2SubtitleArea* Strip() const { return m_host->CaptionStrip(); }

    // The side window and the summary's dialog, made once with their
    // answers to the hub's requests.
    void InitSideWidgets();
    // In the side frame's place, or widening the room.
    void ShowSideWnd();
    // Only the last tab takes the window away unless forced.
    void HideSideWnd(bool force);
    bool IsSideWndActive() const;
    bool IsAISummaryVisible() const;
    MeetingRoomSideWnd* SideWnd() const { return m_pSideWnd; }
    DlgAISummary* AISummaryDialog() const { return m_pDlgAISummary; }

private:
    void OnAISummaryClicked(bool open);
    void OnRoomRaised(bool closeForAttendee);

    QWidget* m_room;
    std::unique_ptr<RoomCaptionsHost> m_host;
    Widgets m_widgets;
    Caption_Right_Wgt* m_pCaptionPanel = nullptr;
    MeetingRoomSideWnd* m_pSideWnd = nullptr;
    DlgAISummary* m_pDlgAISummary = nullptr;
};

/*
 * Declares a QSvgWidget whose constructor is private, so callers reach it through instance().
 * Requests come in as plain calls, some of them through the ICanvasTools and Ratio interfaces it
 * implements; kNoSession is the long that stands for no running board. Board identity, page size,
 * ranges and the start page sit in private fields that begin at zero, empty or null, so their
 * first values say nothing about a board.
 */
#pragma once

// The window the render engine draws the board in: the only owner of the
// engine facade. Keeps the running board's identity, zoom and scroll
// ranges and geometry, forwards the controller's requests to the engine and
// reports its board window to the meeting room.

#include "ratio.h"
#include "toolstate.h"

#include <Inkwell/meetinghub.h>

#include <QRect>
#include <QSvgWidget>
#include <QTimer>

#include <cstdint>

// QSvgWidget has to stay the first base: moc accepts only one QObject-derived base in a multiple
// inheritance and expects it in front. Ratio and ICanvasTools come after it.
class Slatehost : public QSvgWidget, public Ratio, public ICanvasTools {
    Q_OBJECT
public:
    // The engine's answer for a request without a running board.
    static constexpr long kNoSession = static_cast<long>(static_cast<int32_t>(0x80004003u));

    static Slatehost* instance();
    ~Slatehost() override;

    // boardId, pageNo and quality are non-const references, so the call can write to them: pass
    // variables, and read them again afterwards instead of relying on the values passed in.
    void StartWhiteBoard(const wchar_t* roomCode, const wchar_t* operatorId, int& boardId, int& pageNo, bool& quality,
                         CMeetingHandler* handler);
    void StopWhiteBoard();
    int IsStarted();
    void SetStartPageInfo(const uint64_t& materialId, const uint32_t& total, const wchar_t* url, const wchar_t* thumb,
                          const MaterialFileType& type, const uint32_t& width, const uint32_t& height);
    long SetActivePage(int64_t boardId, long pageNo, const uint64_t& materialId, const uint32_t& total,
                       const wchar_t* url, const wchar_t* thumb, const MaterialFileType& type, const uint32_t& width,
                       const uint32_t& height);
    long GetWhiteBoardId();
    long GetWhiteBoardPageNo();
    int GetPageWidth();
    int GetPageHeight();
    const QString& GetRoomCode();
    const QString& GetOperatorId();
    float GetScaleValue() override;
    float GetScaleUpper() override;
    float GetScaleLower() override;
    QRect GetWhiteboardRect() const { return m_rcWhiteboard; }
    // The range setters are told apart by argument count: one float is the current value, two are
    // the lower and upper bound. Value and bounds can thus arrive separately, and a caller that
    // has both makes two calls.
    void setRangeInfo(float value);
    void setRangeInfo(float lower, float upper);
    void setHRangeInfo(float value);
    void setHRangeInfo(float lower, float upper);
    void setVRangeInfo(float value);
    void setVRangeInfo(float lower, float upper);
    void SetWhiteboardRect(const QRect& rect);
    static int GetMaterialFileType(const wchar_t* file);
    bool isExitConnect();
    // The rectangle a start gives the engine: the stored one, or the given
    // fallback, with implausible edges and sizes corrected.
    static QRect CorrectedRect(const QRect& stored, const QRect& fallback);

    long SetOpType(const WhiteBoardOpType& type) override;
    long SetLineColor(const unsigned long& color) override;
    long SetLineWidth(const unsigned short& width) override;
    long SetMarkerColor(const unsigned long& color) override;
    long SetMarkerWidth(const unsigned short& width) override;
    long SetEraserColor(const unsigned long& color);
    long SetDiagramWidth(const unsigned short& width) override;
    long SetTextSize(const unsigned short& size) override;
    long SetTextColor(const unsigned long& color) override;
    long SetCursorAttr(const wchar_t* path, const int& x, const int& y);
    long ClearContent(int clearType);
    long SetScaleScrollPos(const float& value, const int& manual) override;
    long SetHorzScrollPos(const float& value, const int& manual);
    long SetVertScrollPos(const float& value, const int& manual);
    long AsyncGetScaleScrollMeta() override;
    long GetFocusTextFontSize();
    long DoCurrentThumbCapture();
    long SetMusicLimitCountPerPage(const unsigned long long& count);
    long Undo();
    long Redo();
    long StopActivity();
    long NotifyTopWindowMessage(HWND hwnd, unsigned int msg, unsigned long long wParam, long long lParam);
    long AddText(const wchar_t* text, const POINT& point);
    long AddImage(const wchar_t* url, const wchar_t* localPath);
    long AddMoive(const wchar_t* url, const wchar_t* cover, const wchar_t* name, const MediaSubType& type,
                  const long long& duration);
    long GetMoivesNum(const wid_t& page, unsigned short& count);
    long GetMoivesType(const wid_t& page, const IntermediateObjectID& ioi, MediaSubType& type);
    long GetMoivesState(const wid_t& page, const IntermediateObjectID& ioi, PlayerMoiveStatus& state);
    long ExistMoivesByUrl(const wid_t& page, const wchar_t* url, int& exist);
    void UpdateParticipantName(const unsigned long long& uid, const wchar_t* name);
    void Restore();
    int IsDataSending();
    bool IsPullDataFinished();
    void StartVertorGetTimer(int boardId, int pageNo);
    void SendPageGetRequest();
    void SetStartBoardIdAndPageNo(int boardId, int pageNo);
    bool OperateUnderlayDesktop(bool show);
    bool OperateUnderlayWindow(bool show);

    int CaptureCurpageImage(const wchar_t* path);
    int CaptureCurpageImageByScreenshot(const wchar_t* path);
    int RaiseCanvasTopmost();

Q_SIGNALS:
    void exit();
    // This name hides QWidget::resize(int, int) and resize(QSize) for a Slatehost, so setting its
    // size takes the qualified QWidget::resize(w, h).
    void resize();

public Q_SLOTS:
    void slRefreshCanvas();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Slatehost();
    void initUI();
    // A member template, so its body has to be visible wherever it is used. The long result
    // matches kNoSession, which passes through int32_t to stay negative, -2147467261, even where
    // long has 64 bits.
    template <typename F>
    long Forward(const wchar_t* name, F call);

    CMeetingHub* m_pMeetingHub = nullptr;
    // The IM group's join asked for the page: every board started after it
    // asks too (a board made anew after the join had no page and dropped
    // every stroke that came).
    bool m_pageAsked = false;
    QString m_strRoomCode;
    QString m_strOperatorId;
    int32_t m_nBoardId = 0;
    int32_t m_nPageNo = 0;
    int32_t m_nPageWidth = 0;
    int32_t m_nPageHeight = 0;
    // Each trio begins as 0, 0, 0. Until a range is set, upper minus lower is 0, so nothing may be
    // divided by it.
    float m_fScaleLower = 0, m_fScaleUpper = 0, m_fScaleValue = 0;
    float m_fHScrollLower = 0, m_fHScrollUpper = 0, m_fHScrollValue = 0;
    float m_fVScrollLower = 0, m_fVScrollUpper = 0, m_fVScrollValue = 0;
    // The four numbers are x, y, width and height; with all of them zero, isNull() is true until a
    // rectangle is stored.
    QRect m_rcWhiteboard{0, 0, 0, 0};
    struct StartPage {
        uint64_t materialId = 0;
        uint32_t total = 0;
        // Bare pointers: assigning them copies no text and the struct frees nothing, so the
        // strings must live as long as these are read.
        const wchar_t* url = nullptr;
        const wchar_t* thumb = nullptr;
        MaterialFileType type = MFT_NONE;
        uint32_t width = 0;
        uint32_t height = 0;
    } m_startPage;
    // Held by value, so it is destroyed together with the canvas and cannot fire afterwards.
    QTimer m_refreshTimer;
};

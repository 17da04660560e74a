#pragma once

#include <KOScreenMod2/koscreentypes.h>

#include <QPoint>
#include <QWidget>

#include <atomic>
#include <mutex>

class QDlgPlayInfo;
class QTimer;
struct tagPersonInfo;

// One video tile: keeps nothing of the frame itself (the pictures live in the
// bound record's slot, so a person keeps its picture when it changes tiles)
// and draws the record's newest I420 picture with a BT.709 shader, centred
// with its aspect kept. The shader runs in the tiles' one shared context
// (tilerenderer.h); the tile itself is a plain widget.
class CPlayWidget final : public QWidget {
    Q_OBJECT
public:
    explicit CPlayWidget(QWidget* parent);
    ~CPlayWidget() override;

    // Render thread. Copies the frame into a picture of the bound record's
    // slot; refused (false) when the tile is bound to another record than
    // expected, so a frame never lands in the tile of a person it does not
    // belong to. The caller keeps the tile alive through the call.
    bool PlayOneFrame(KoCloudRTCVideoFrameQT* frame, tagPersonInfo* expected = nullptr);
    void setPersonData(void* pPerson, bool flag = false);
    tagPersonInfo* getPersonData() const;
    tagPersonInfo* boundPerson() const;
    bool isSmallTile() const;
    void showTile();
    void showTileNormal();
    void updateInfo();
    void setVoiceActivate(bool on);
    void setExtScreenTile(bool on);
    void setFocusTile(bool on) { m_bFocusTile = on; }
    bool isFocusTile() const { return m_bFocusTile; }
    void getVideoRect(KORect& rc) const;
    QRect videoRect() const;
    QDlgPlayInfo* playInfo() const { return m_pPlayInfo; }
    bool changeTag() const { return m_bChangeTag; }

signals:
    void mouseLClick(CPlayWidget*);
    void mouseLDClick(CPlayWidget*);
    void notifyPlayStatusChange(CPlayWidget*);
    void notifyRender();
    void notifyViewCenter(int iWidth, int iHeight);
    // GUI thread: where the picture lies within the tile changed.
    void videoAreaChanged(CPlayWidget*);

public slots:
    void onRender();
    void mouseClick();
    void onViewCenter(int iWidth, int iHeight);
    void delayResetChangeTag();

protected:
    void timerEvent(QTimerEvent*) override {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The bound camera's pictures are kept no larger than the tile, from
    // before its first one is drawn (a new member's first pictures come
    // on the big stream).
    void noteTileSize();
    // GUI thread: takes a new picture size into the record and the video area.
    bool followPictureSize(tagPersonInfo* person, uint32_t width, uint32_t height);

    int m_iDspX = 0;
    int m_iDspY = 0;
    int m_iDspWidth = 0;
    int m_iDspHeight = 0;
    bool m_bFocusTile = false;
    std::atomic<bool> m_bChangeTag{false};
    QDlgPlayInfo* m_pPlayInfo = nullptr;
    tagPersonInfo* m_pPersonInfo = nullptr;
    QTimer* m_pClickTimer = nullptr;
    QPoint m_ptPress;
    // Guards the binding (read by PlayOneFrame's callers' threads) and the
    // video area; never held across a copy or an upload.
    mutable std::recursive_mutex m_mutex;
};

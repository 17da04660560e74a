#pragma once
// The prompt laid over the player's picture while the media opens or starts
// (a looping loading animation and a buffering text) and when playback has
// ended (an end text). A hidden child widget of the player window, drawn
// through the drawing layer; it centres itself, animates at 100 ms a frame
// and hides 2000 ms after it was told to show nothing.

#include <platform/draw/rendertarget.h>

#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

enum PromptKind : int32_t {
    PROMPT_NONE = 0,
    PROMPT_OPEN_PENDING = 1,
    PROMPT_START_PENDING = 2,
    PROMPT_PLAY_END = 3,
};

using PromptPictures = std::vector<std::shared_ptr<QImage>>;

class CMediaPlayerDrawerBase {
public:
    virtual ~CMediaPlayerDrawerBase() = default;
    virtual void Draw(kmdraw::RenderTarget& dc, const QRect& rc, int frameIndex, const PromptPictures& pictures);
};

class COpenPendingDrawer : public CMediaPlayerDrawerBase {
public:
    void Draw(kmdraw::RenderTarget& dc, const QRect& rc, int frameIndex, const PromptPictures& pictures) override;
};

class CStartPendingDrawer : public CMediaPlayerDrawerBase {
public:
    void Draw(kmdraw::RenderTarget& dc, const QRect& rc, int frameIndex, const PromptPictures& pictures) override;
};

class CPlayEndDrawer : public CMediaPlayerDrawerBase {
public:
    void Draw(kmdraw::RenderTarget& dc, const QRect& rc, int frameIndex, const PromptPictures& pictures) override;
};

class CMediaPlayerPrompt : public QWidget {
public:
    explicit CMediaPlayerPrompt(QWidget* parent = nullptr);
    ~CMediaPlayerPrompt() override;

    void SetPromptKind(const int& kind);
    // The animation timer's tick (every 100 ms while showing).
    void OnTimer();
    // Paints the prompt into a target of the widget's size.
    void Paint(kmdraw::RenderTarget& target);

    int Kind() const { return _kind; }
    int FrameIndex() const { return _frame_index; }
    bool TimerRunning() const { return _timer.isActive(); }
    const CMediaPlayerDrawerBase* CurrentDrawer() const { return _drawer; }
    size_t PictureCount() const { return _pictures.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _kind = PROMPT_NONE;
    CMediaPlayerDrawerBase* _drawer = nullptr;
    COpenPendingDrawer _open_drawer;
    CStartPendingDrawer _start_drawer;
    CPlayEndDrawer _end_drawer;
    int _frame_index = 0;
    uint64_t _last_change = 0;
    QTimer _timer;
    PromptPictures _pictures;
    kmdraw::RenderTarget _back; // remade when the size changes
};

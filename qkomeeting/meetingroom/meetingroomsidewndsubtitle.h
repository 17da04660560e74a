// The side window's caption page: the whole caption history as bubbles,
// laid out and painted on a thread of its own into tall strips that the
// page only stacks. Each render request carries the page's width and
// scroll state as the GUI thread saw them, so the painter thread reads
// nothing of the page.
#pragma once

#include <komeetingdll/globalsubtitledata.h>

#include <QImage>
#include <QList>
#include <QMap>
#include <QThread>
#include <QVector>
#include <QWidget>

#include <memory>

namespace captionpage {

constexpr int kMaxHeight = 10000;  // a strip closes once its content reaches this
constexpr int kSlackHeight = 1000; // room below it for the bubble that crosses it

struct RenderRequest {
    int width = 0;
    bool scroll = false;
    int sourceLanguage = 0; // 1: English is the source
    bool dualLanguage = false;
};

struct RenderResult {
    int totalHeight = 0;
    QList<QImage> strips;
};

// Renders every shown sentence of the store into strips.
RenderResult RenderAll(const QMap<QString, tagSubtitleV2Item>& items, const QVector<QString>& ids,
                       const RenderRequest& request);

// The bubble's width for a page `width` wide.
int BubbleWidth(int width, bool scroll);

// The side window pages' background: only the bottom-right corner rounded.
void PaintPageBackground(QPainter& p, int w, int h);

} // namespace captionpage

class MeetingRoomSideWndSubtitle;
class QPainter;

class ThreadPaintSubtitle final : public QThread {
    Q_OBJECT
public:
    explicit ThreadPaintSubtitle(MeetingRoomSideWndSubtitle* page);

public slots:
    // Runs on the painter thread.
    void PaintAll(captionpage::RenderRequest request);

signals:
    void sigUpdate(captionpage::RenderRequest request);

private:
    MeetingRoomSideWndSubtitle* m_pPage;
};

class MeetingRoomSideWndSubtitle final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingRoomSideWndSubtitle(QWidget* parent = nullptr);
    ~MeetingRoomSideWndSubtitle() override;

    void SetScroll(bool scroll) { m_bScroll = scroll; }
    bool Scroll() const { return m_bScroll; }
    // Asks for a render of the current store (nothing while hidden unless forced).
    void RequestRender(bool evenHidden = false);
    std::shared_ptr<const QList<QImage>> Strips() const { return m_pStrips; }
    // Called on the GUI thread with a finished render.
    void TakeResult(const captionpage::RenderResult& result);

signals:
    void sigUpdateSubtitleHeight(int iH);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bScroll = false;
    ThreadPaintSubtitle* m_pThreadPaint = nullptr;
    std::shared_ptr<const QList<QImage>> m_pStrips;
};

Q_DECLARE_METATYPE(captionpage::RenderRequest)

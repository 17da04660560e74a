// The AI summary's painted page: a waiting mark until text comes, then the
// wrapped summary or a centred notice. The text is the process's one
// summary (CGlobalSubtitleData), so every page shows the same.
#pragma once

#include <QPixmap>
#include <QVector>
#include <QWidget>

namespace aisummary {

QString TooLittleText();
QString FailureText();
// The summary as the pieces give it, in the order of their times.
QString JoinedPieces();
// The shared text, read and written under the summary's lock.
QString Text();
void SetText(const QString& text);

// Where the wrapped summary is measured: x and width for a page.
struct TextArea {
    int x = 0;
    int width = 0;
};
TextArea SummaryArea(int pageWidth, bool panelStyle, bool scrollBarShown);

} // namespace aisummary

class MeetingRoomSideWndAISummary final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingRoomSideWndAISummary(QWidget* parent = nullptr);

    void SetSummaryText(const QString& text);
    void StartLoading();
    void StopLoading();
    void SetPanelStyle(bool panel) { m_bPanelStyle = panel; }
    void SetScrollBarShown(bool shown) { m_bScrollBarShown = shown; }
    bool IsLoading() const { return m_timerId != 0; }
    int FrameIndex() const { return m_frameIndex; }
    const QVector<QPixmap>& Frames() const { return m_frames; }

signals:
    void sigUpdateAISummaryHeight(int iH);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void InitLoadingFrames();
    void PaintPanelBackground(QPainter& p);
    void OnShowAISummary(const QString& text, bool isStream, bool isEnd, int result);

    QVector<QPixmap> m_frames;
    int m_frameIndex = 0;
    int m_timerId = 0;
    bool m_bPanelStyle = false;
    bool m_bScrollBarShown = false;
};

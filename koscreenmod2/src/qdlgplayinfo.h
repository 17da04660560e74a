#pragma once

#include <QRect>
#include <QWidget>

struct tagPersonInfo;

// The overlay over one tile: background outside the video area, the name and
// the marks of the bound person. It holds the record the tile shows.
class QDlgPlayInfo final : public QWidget {
    Q_OBJECT
public:
    explicit QDlgPlayInfo(QWidget* parent);

    void setPersonInfo(tagPersonInfo* person);
    tagPersonInfo* personInfo() const { return m_pPersonInfo; }
    void setVideoRect(const QRect& rc);
    QRect videoRect() const { return m_rcVideo; }
    // Returns whether the flag changed; the overlay repaints only then.
    bool setNoVideo(bool noVideo, bool force = false);
    bool isNoVideo() const { return m_bNoVideo; }
    void setVoiceActivate(bool on);
    bool isVoiceActivate() const { return m_bVoiceActivate; }
    void setExtScreen(bool on) { m_bExtScreen = on; }
    bool isSmallTile() const;
    void updateDisplay();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    tagPersonInfo* m_pPersonInfo = nullptr;
    QRect m_rcVideo;
    bool m_bNoVideo = true;
    bool m_bVoiceActivate = false;
    bool m_bExtScreen = false;
};

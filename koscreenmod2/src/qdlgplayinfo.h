#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QWidget>

class NetWeakLoading;
struct tagPersonInfo;

namespace koscreen {
// Initials for the head circle (before upper-casing).
QString shortNameFor(const QString& userName);
// Microphone level image 1..7 for a volume.
int volumeLevel(int iVolume);
// Head circle colour for a face colour index.
QColor faceColor(int iFaceColor);
} // namespace koscreen

// The transparent overlay over one tile: background and head when there is no
// picture, side bars beside a narrow one, name bar with microphone, role
// label, network marks and spinner, more button, look label, resolution,
// speaking frame, the state and re-invite button of an invited person, and
// for a share its title, the paused screen and the watermark.
class QDlgPlayInfo final : public QWidget {
    Q_OBJECT
    // Where its ••• button is drawn (for what must keep clear of it).
    Q_PROPERTY(QRect moreRect READ moreRect)
public:
    explicit QDlgPlayInfo(QWidget* parent);

    void setPersonData(void* pPerson);
    tagPersonInfo* getPersonData() const { return m_pPersonData; }
    bool isSmall() const { return m_bSmall; }
    bool isSecondary() const { return m_bSecondary; }
    void setVideoRect(const QRect& rc);
    QRect videoRect() const { return m_rcVideo; }
    // Returns whether the flag changed.
    bool setNoVideo(bool noVideo, bool force = false);
    bool isNoVideo() const { return m_bNoVideo; }
    void setVoiceActivate(bool on);
    bool isVoiceActivate() const { return m_bVoiceActivate; }
    void setExtScreen(bool on) { m_bExtScreen = on; }
    void updateDisplay();
    void calcDisplayPos();
    QString getShortName() const;
    void clickMore();
    static void releaseImages();

    // Geometry and state after the last calcDisplayPos / paint.
    QRect micRect() const { return m_rcMic; }
    QRect moreRect() const { return m_rcMore; }
    QRect headRect() const { return m_rcHead; }
    QRect recallRect() const { return m_rcRecall; }
    QRect nameRect() const { return m_rcName; }
    int micImageIndex() const { return m_iMicImage; }
    QString shortName() const { return m_qstrShortName; }
    NetWeakLoading* spinner() const { return m_pLoading; }
    void onLoadingTimeout();

public slots:
    void onToolbarStstus(QRect rcTool, bool bShow);
    void onAddSubtitle();
    void onTimeUpdateLoading();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool isGone() const;
    void paintRole(QPainter& p);
    void paintNameBar(QPainter& p);
    void paintUnjoinedState(QPainter& p);
    void paintHead(QPainter& p);
    void paintShare(QPainter& p);
    void paintShareTitle(QPainter& p);
    void paintWatermark(QPainter& p);
    void paintLookLabel(QPainter& p);
    void paintCaptions(QPainter& p);
    QColor tileBackground() const;

    QRect m_rcMic;
    QRect m_rcName;
    QRect m_rcRole;
    QRect m_rcRecall;
    bool m_bRecallHover = false;
    bool m_bRecallShown = false;
    bool m_bVoiceActivate = false;
    QRect m_rcResolution;
    QRect m_rcMore;
    QRect m_rcHead;
    tagPersonInfo* m_pPersonData = nullptr;
    int m_iMicImage = 0;   // index into the shared microphone images
    QImage m_imgRecall;
    QImage m_imgRecallSelected;
    bool m_bSmall = false;
    bool m_bSecondary = false;
    QString m_qstrShortName;
    bool m_bNoVideo = true;
    QRect m_rcVideo;
    QPainterPath m_pathSideBars;
    bool m_bShare = false;
    bool m_bExtScreen = false;
    NetWeakLoading* m_pLoading = nullptr;
};

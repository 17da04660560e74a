#pragma once
// The painted meeting countdown over the room's video area: time left, or
// the overtime in red; the last ten seconds blink.

#include <QColor>
#include <QWidget>

#include <cstdint>

class MeetingRoomScreenTimeTag : public QWidget {
    Q_OBJECT
public:
    explicit MeetingRoomScreenTimeTag(QWidget* parent = nullptr);

    void SetOvertime(bool overtime);
    bool IsOvertime() const { return m_bOvertime; }
    bool IsCountdownRunning() const;
    bool IsTimerRunning() const { return m_iTimerId != 0; }

    // What a paint at `nowMs` shows: the caption, and the numbers unless a
    // blink hides them (empty then). Updates the blink reference as painting does.
    struct Face {
        QString caption;
        QString numbers; // "HH时MM分SS秒"
        bool fixedText = false;
    };
    Face FaceAt(uint64_t nowMs);

signals:
    void sigScreenTimeTagWidthChange();

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnMeetingTimeStart();
    void OnMeetingTimeStop();

    bool m_bOvertime = false;
    QColor m_colorLabel{QStringLiteral("#FFFFFF")};
    QColor m_colorNumber{QStringLiteral("#FFB147")};
    int m_iTimerId = 0;
    int m_iBlinkRef = 0;
};

#pragma once

// A transient notice above the board: counts down in 200 ms ticks and hides
// itself; a peer notice keeps the peer's name as the key of its window.

#include <QTimer>
#include <QWidget>

#include <string>

class QLabel;

class QToast : public QWidget {
    Q_OBJECT
public:
    explicit QToast(QWidget* parent);
    ~QToast() override;

    void showToast(const std::string& text, int x, int y, int durationMs);
    void showPeerToast(const std::string& peerName, const std::string& text, int x, int y, int durationMs);
    std::string peerName() const { return m_peerName; }
    void setPeerName(const std::string& name) { m_peerName = name; }
    int ticks() const { return m_ticks; }
    QString text() const;

    // A peer name cut to ten units (ASCII letters and digits count one, any
    // other character two), "..." marking the cut.
    static QString ShortPeerName(const QString& name);

public Q_SLOTS:
    void slTimerHide();

private:
    void showAt(const QString& text, int x, int y, bool centred, int durationMs);

    QLabel* m_label = nullptr;
    std::string m_peerName;
    QTimer m_timer;
    int m_ticks = 0;
};

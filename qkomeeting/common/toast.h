#pragma once
// The client's transient tip: one line of text over the current window,
// gone after its time-out. The hub (QGlobalData) stacks live toasts and
// deletes them; openers use the static functions.

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class Toast;
}

class IToastMsg {
public:
    virtual ~IToastMsg() = default;
    virtual void OnToastMsg(QString text) = 0;
};

class Toast : public QWidget {
    Q_OBJECT
public:
    // Callers pass 4 and 5; showTipNew shows as showTip whatever it gets.
    enum E_POS { POS_TOP = 0, POS_BOTTOM, POS_LEFT, POS_RIGHT, POS_CENTER, POS_BOTTOM_CENTER };

    explicit Toast(QWidget* parent = nullptr, bool centreOnShow = false, bool unused = false);
    ~Toast() override;

    static Toast* showTipMeetingRoom(const QString& text, QWidget* parent, IToastMsg* receiver, const QString& icon,
                                     int timeoutMs, bool fade);
    static void showTip(const QString& text, QWidget* parent, const QString& icon, int timeoutMs);
    static void showTipNew(QWidget* parent, const QString& text, Toast::E_POS pos, int dx, int dy,
                           const QString& icon, int timeoutMs);
    static void showTipScreenCenter(const QString& text, bool primaryScreen, const QString& icon, int timeoutMs);
    static Toast* showTipChart(QString folderPath, int, QWidget* parent, int timeoutMs);

    void on_clicked_dir(QString path);

    // 1 plain, 2 meeting room, 3 chat-saved bar.
    int Look() const { return m_look; }

signals:
    void on_close_event();

public slots:
    void onAnimationFinish();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Centred tips of showTipMeetingRoom, showTip and showTipScreenCenter.
    static Toast* OpenCentred(const QString& opener, const QString& text, QWidget* parent, const QString& icon,
                              int timeoutMs, bool fade, bool screenCentre, bool primaryScreen);
    void SetMeetingRoomLook(const QString& text, const QString& icon);
    void StartLife(int timeoutMs, bool fade);

    std::unique_ptr<Ui::Toast> ui;
    int m_look = 1;
    int m_alpha = 229;
    bool m_centreOnShow = false;
};

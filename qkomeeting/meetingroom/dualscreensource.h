#pragma once
// What the room's settings ask of the second-display manager. The manager
// registers itself with SetCurrent; until one does, the plain source below
// answers: a second display exists when Qt lists more than one screen, the
// room is never in dual mode and asking for it is refused (the mode is
// reported back as off).

#include <QList>
#include <QObject>
#include <QRect>

class DualScreenSource : public QObject {
    Q_OBJECT
public:
    explicit DualScreenSource(QObject* parent = nullptr);
    ~DualScreenSource() override;

    virtual bool IsHasDulScreen() const;
    virtual bool IsDualScreenMode() const;
    // Switches the user's dual mode; the hub's sigSwitchDualMode tells the
    // mode that holds afterwards.
    virtual void SetUserDualMode(bool on);
    // The displays read again (plain: Qt's screens, the primary first).
    virtual QList<QRect> GetScreenQRects();
    // The second display's available area; empty without one.
    virtual QRect GetSecondScreenRect();
    // The primary display's scale (logical DPI / 96).
    virtual double PrimaryScaleFactor() const;

    // The registered source, else the plain one.
    static DualScreenSource* Current();
    // Null goes back to the plain source; the caller keeps ownership.
    static void SetCurrent(DualScreenSource* source);

signals:
    // The displays changed.
    void sgScreenChanged();
};

#pragma once

// What Startup needs of the session controller it creates after the first
// successful login: the host's commands in, the start, comment and exit
// triggers out. The controller proper derives from it.

#include <platform/cstring.h>

#include <QObject>

#include <cstdint>

class SessionController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SessionController() override;

    // Native id of the canvas window; 0 while there is none.
    virtual uint64_t canvasWindow() const = 0;
    // Leaves the room and ends the session (triggerExitAction follows).
    virtual void exit() = 0;
    virtual void StartRoomBoard() = 0;
    virtual void foldToolbar(bool fold) = 0;

public Q_SLOTS:
    virtual void onUpdateUI(int32_t isCommentable, int32_t isSharable, int32_t isExitable, int32_t isExternalConsole,
                            int32_t isHiddenToolBar, CString commentUserId, CString commentUserName) = 0;
    virtual void onUpdateSettings(bool showNickname, int bottom) = 0;
    virtual void onShow(bool show) = 0;

Q_SIGNALS:
    void triggerCommentPermission();
    void triggerExitAction();
    void triggerStartAction();
};

// The shipped library as the meeting room sees it: only the exported C
// functions and window classes, linked from the shared library.

#include <KOScreenMod2/koscreenmodextscreen.h>
#include <KOScreenMod2/koscreenwin32.h>
#include <KOScreenMod2/qdlgmain.h>
#include <KOScreenMod2/qdlgscreen.h>

#include "framemaker.h"
#include "testapp.h"

#include <testsupport/temphome.h>

#include <QMetaMethod>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

// hostNotify is passed as a plain function pointer and gets no context argument, so what it hears
// is kept in a static list.
std::vector<std::pair<uint32_t, uint64_t>>& heard()
{
    static std::vector<std::pair<uint32_t, uint64_t>> v;
    return v;
}

int hostNotify(uint32_t code, uint64_t wParam, uint64_t)
{
    heard().emplace_back(code, wParam);
    return 0;
}

} // namespace

TEST(ExportedInterface, TheHostReadsTheModuleWindowAtTheSecondField)
{
    // Checked at compile time because the test reads pDlgMain by hand at offset sizeof(void*); a
    // field added before it would make that read return something else.
    static_assert(offsetof(ST_ScreenHdl, pfnNotify) == 0, "notify function first");
    static_assert(offsetof(ST_ScreenHdl, pDlgMain) == sizeof(void*), "module window second");
    testApp();
    km::test::TempDir dir;
    QWidget room;
    room.resize(640, 360);
    room.show();
    void* screen = KOScreen_Init(&room, dir.path().c_str(), &hostNotify);
    ASSERT_NE(screen, nullptr);
    // The client's way in: the second field, then the exported accessor.
    QDlgMain* main = *reinterpret_cast<QDlgMain**>(static_cast<char*>(screen) + sizeof(void*));
    ASSERT_NE(main, nullptr);
    QDlgScreen* dlg = main->GetDlgScreenPtr();
    ASSERT_NE(dlg, nullptr);
    for (const char* sig : {"dlgScreenMicClick(void*)", "dlgScreenMoreClick(void*,int)", "dlgScreenSwitFocus(void*)",
                            "sigShareWgtGeometry(QRect&)", "sigMeetingRoomHadMove()"})
        EXPECT_GE(dlg->metaObject()->indexOfSignal(sig), 0) << sig;
    EXPECT_EQ(dlg->GetPicInPicWidgetPtr(), KOScreen_GetPicInPicWidgetPtr(screen));
    // Starts as true, so the check below shows that GetShareWgt writes the flag even when it
    // returns null.
    bool small = true;
    EXPECT_EQ(dlg->GetShareWgt(small), nullptr);
    EXPECT_FALSE(small);
    KOScreen_MoveWindow(screen, QRect(0, 0, 640, 360), 0);
    EXPECT_EQ(dlg->size(), QSize(640, 360));

    // Cleared so that entry 0 below comes from adding the person and not from setting up or moving
    // the window.
    heard().clear();
    int userData = 0;
    void* person = KOScreen_AddPerson(screen, const_cast<char*>("u1"), const_cast<char*>(""),
                                      const_cast<char*>("用户"), 1, 0, &userData, 1);
    ASSERT_NE(person, nullptr);
    ASSERT_FALSE(heard().empty());
    EXPECT_EQ(heard()[0].first, uint32_t(SCREEN_NOTIFY_USER_INFO));
    // wParam already carries the handle that KOScreen_AddPerson returns, so a host can learn it
    // from the notification.
    EXPECT_EQ(heard()[0].second, reinterpret_cast<uintptr_t>(person));
    KOScreen_JoinMeetingFinish(screen);
    SolidFrame frame(64, 36, 16, 128, 128);
    EXPECT_EQ(KOScreen_PlayFrame(screen, person, &frame.rec), 1);
    EXPECT_EQ(KOScreen_DelPerson(screen, person), 1);
    // The same handle and frame were accepted before the deletion, so the 0 is due to the removed
    // person alone.
    EXPECT_EQ(KOScreen_PlayFrame(screen, person, &frame.rec), 0);

    void* ext = KOScreenExt_Init(&room);
    EXPECT_EQ(KOScreenExt_SetMute(ext, 1), 1);
    KOScreenExt_Release(ext);
    KOScreen_Release(screen);
    // The pointer is stale by now; a released module is expected to answer 0, while a running one
    // in this suite reports 1 or more.
    EXPECT_EQ(KOScreen_GetCurMode(screen), 0);
}

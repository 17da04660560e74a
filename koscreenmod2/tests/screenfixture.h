/*
 * Runs tests against one module through its KOScreen_ functions, with a real host widget and a
 * fake clock. SetUp resets the shared configuration, creates the module and passes recordNotify as
 * its callback; what the module reports then collects in notes(). Tests act through screen and
 * look inside through dlg, and both are valid only until TearDown releases the module.
 */
#pragma once

#include <KOScreenMod2/koscreenwin32.h>
#include <KOScreenMod2/qdlgmain.h>
#include <KOScreenMod2/qdlgscreen.h>

#include "qkoscreenconfig.h"
#include "testaccess.h"
#include "testapp.h"

#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct Note {
    uint32_t code;
    // The meaning of both values depends on the code: a number in one notice, a pointer stored as
    // an integer in another.
    uint64_t wParam;
    uint64_t lParam;
};

// Notifications of the module under test, in arrival order.
inline std::vector<Note>& notes()
{
    // One vector for the whole test program, since the function is inline. It outlives each test,
    // so SetUp empties it.
    static std::vector<Note> v;
    return v;
}

inline int recordNotify(uint32_t code, uint64_t wParam, uint64_t lParam)
{
    notes().push_back({code, wParam, lParam});
    return 0;
}

inline std::vector<Note> notesWithCode(uint32_t code)
{
    // Holds copies, so a result stays usable after notes().clear().
    std::vector<Note> out;
    for (const Note& n : notes()) {
        if (n.code == code)
            out.push_back(n);
    }
    return out;
}

// One module in a shown 1280x720 host widget, with the configuration's clock
// on a fake and its screen-wide state back at its start values.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApp();
        QKOScreenConfig* c = QKOScreenConfig::GetInstance();
        // The lambda captures this fixture while the singleton lives on, so TearDown has to take
        // the clock away again.
        c->setClock([this] { return static_cast<int64_t>(clock.now()); });
        c->resetState();
        c->m_bPrimaryScreen = false;
        c->m_qstrAciveUserID.clear();
        c->m_bShowPicInPic = true;
        c->m_bNewSkin = false;
        c->setDPIs(1.0, 1.0);
        notes().clear();
        host = std::make_unique<QWidget>();
        host->resize(1280, 720);
        host->show();
        screen = KOScreen_Init(host.get(), dir.path().c_str(), &recordNotify);
        KOScreen_MoveWindow(screen, QRect(0, 0, 1280, 720), 0);
        dlg = static_cast<ST_ScreenHdl*>(screen)->pDlgMain->GetDlgScreenPtr();
    }

    void TearDown() override
    {
        // Released while the host widget still exists, and only then is the host destroyed.
        KOScreen_Release(screen);
        host.reset();
        QKOScreenConfig::GetInstance()->setClock(nullptr);
    }

    void* add(const char* id, int64_t join, uintptr_t userData = 0)
    {
        std::string name = std::string("name-") + id;
        // Without userData the pointer is 0x1000 + join, so join 10 gives 0x100A. It serves only
        // as a recognisable value and points to no object.
        void* ud = reinterpret_cast<void*>(userData ? userData : 0x1000 + join);
        return KOScreen_AddPerson(screen, const_cast<char*>(id), const_cast<char*>(""),
                                  const_cast<char*>(name.c_str()), join, 0, ud, 1);
    }

    const QVector<tagPersonInfo*>& persons() { return QDlgScreenTestAccess::persons(dlg); }
    // The ids in the module's current order, separated by spaces, such as "loud quiet".
    std::string order()
    {
        std::string s;
        for (const tagPersonInfo* p : persons())
            s += (s.empty() ? "" : " ") + p->userID.toStdString();
        return s;
    }

    km::test::FakeClock clock{1000000};
    km::test::TempDir dir;
    std::unique_ptr<QWidget> host;
    void* screen = nullptr;
    QDlgScreen* dlg = nullptr;
};

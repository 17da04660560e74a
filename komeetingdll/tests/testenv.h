#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <functional>
#include <string>
#include <vector>

#include <testsupport/temphome.h>

class CGlobal;

// A private home and program folder for one test, and a fresh middle layer:
// CGlobal::Instance() after construction starts up against them.
class MiddleLayerFixture {
public:
    MiddleLayerFixture();
    ~MiddleLayerFixture();

    QString ProgramDir() const;
    // <program folder>/user_data/<name>
    QString ProgramUserData(const QString& name) const;
    void WriteProgramIni(const QString& name, const QString& key, const QVariant& value) const;
    static QVariant ReadIni(const QString& file, const QString& key);
    // Starts the middle layer (the first Instance() call).
    CGlobal& Start(bool bKoChat = false);

    struct CrashStart {
        std::wstring app;
        std::wstring dir;
        int type;
    };
    std::vector<CrashStart> crashStarts;

private:
    km::test::TempHome m_home;
    km::test::TempDir m_program;
};

// Spins the calling thread's event loop until the predicate holds or the
// limit (ms) passed; a safety net, never a time-out the test relies on.
bool SpinUntil(const std::function<bool()>& done, int limitMs = 10000);

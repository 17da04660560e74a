#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/kosignalhelper.h"
#include "crashhandlerbridge.h"
#include "testhooks.h"
#include "rtcrecordingengine.h"

namespace {

// The tests run inside one Qt application object for the whole program.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "KoMeetingDLL_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            m_app = new QCoreApplication(argc, argv);
        // The media helper gets recording engines unless a test asks for the real one.
        RecordingEngine::Install();
    }
    void TearDown() override
    {
        CGlobal::FlushSettings();
    }

private:
    QCoreApplication* m_app = nullptr;
};

::testing::Environment* const g_qtEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

namespace {

// Work an earlier test left on the pools (an asynchronous configuration
// fetch and its store, account tasks) ends before the state it writes goes.
void WaitForPools()
{
    QThreadPool::globalInstance()->waitForDone();
    komeeting_test::WaitForSysConfigStore();
}

} // namespace

MiddleLayerFixture::MiddleLayerFixture()
{
    WaitForPools();
    komeeting_test::ResetGlobal();
    komeeting_test::ForgetAccountHelper();
    komeeting_test::SetProgramPath(QString::fromStdString(m_program.path()));
    QDir().mkpath(ProgramDir() + QStringLiteral("/user_data"));
    komeeting_test::SetBiosMakerSource([] { return std::string("TestMaker Inc."); });
    // Test processes keep their own signal handling; the start is recorded.
    komeeting_test::SetCrashHandlerStarter([this](const std::wstring& app, const std::wstring& dir, int type) {
        crashStarts.push_back({app, dir, type});
        return true;
    });
}

MiddleLayerFixture::~MiddleLayerFixture()
{
    WaitForPools();
    komeeting_test::ResetGlobal();
    komeeting_test::SetProgramPath(QString());
    komeeting_test::SetBiosMakerSource(nullptr);
    komeeting_test::SetCrashHandlerStarter(nullptr);
}

QString MiddleLayerFixture::ProgramDir() const
{
    return QString::fromStdString(m_program.path());
}

QString MiddleLayerFixture::ProgramUserData(const QString& name) const
{
    return ProgramDir() + QStringLiteral("/user_data/") + name;
}

void MiddleLayerFixture::WriteProgramIni(const QString& name, const QString& key, const QVariant& value) const
{
    QSettings ini(ProgramUserData(name), QSettings::IniFormat);
    ini.setValue(key, value);
    ini.sync();
}

QVariant MiddleLayerFixture::ReadIni(const QString& file, const QString& key)
{
    CGlobal::FlushSettings();
    QSettings ini(file, QSettings::IniFormat);
    return ini.value(key);
}

CGlobal& MiddleLayerFixture::Start(bool bKoChat)
{
    return CGlobal::Instance(bKoChat);
}

bool SpinUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

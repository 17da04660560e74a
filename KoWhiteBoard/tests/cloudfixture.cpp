#include "cloudfixture.h"

namespace kowbtest {

km::test::FakeClock& Clock()
{
    static km::test::FakeClock clock(1000000);
    return clock;
}

} // namespace kowbtest

#include "mainctrl.h"
#include "sessionendrecorder.h"

#include <gtest/gtest.h>

namespace {

// A modal box would wait for a click nobody gives: in these programs every
// box a test did not ask for fails that test with its text.
class NoModalBoxes : public ::testing::Environment {
    void SetUp() override
    {
        kowbtest::CriticalBoxHook() = [](const QString& text) { ADD_FAILURE() << "critical box: " << text.toStdString(); };
        kowbtest::InfoBoxHook() = [](const QString& text) { ADD_FAILURE() << "information box: " << text.toStdString(); };
    }
};

::testing::Environment* const g_noModalBoxes = ::testing::AddGlobalTestEnvironment(new NoModalBoxes);

} // namespace

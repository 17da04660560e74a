#pragma once
// A board with a real drawing context, the driven tick and a recording
// worker and window installed on the test's thread.

#include "contextfixture.h"
#include "modelfixture.h"

#include <Common/overrides.h>

#include <memory>

class BoardFixture : public ContextFixture {
protected:
    void SetUp() override
    {
        ContextFixture::SetUp();
        Util::Tick::OverrideTickSource(&modeltest::FakeTick);
        seams = std::make_unique<modeltest::InstalledSeams>(&work, &wnd);
    }
    void TearDown() override
    {
        seams.reset();
        Util::Tick::OverrideTickSource(nullptr);
        ContextFixture::TearDown();
    }
    // The newest record handed to the worker.
    template <typename Action>
    const Action& Last() const
    {
        return static_cast<const Action&>(*work.calls.back().second.front());
    }

    modeltest::RecordingHostWork work;
    modeltest::RecordingHostWnd wnd;
    std::unique_ptr<modeltest::InstalledSeams> seams;
};

#pragma once

#include "Voxtri/voxtri.h"

#include <gtest/gtest.h>

namespace voxtri::test {

// One engine for a test, released when the test ends.
struct Instance {
    EngineState* h = nullptr;
    explicit Instance(int rate) { EXPECT_EQ(aecQnToKvInit(&h, rate), 0); }
    ~Instance()
    {
        if (h)
            aecQnToKvRelease(h);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
};

} // namespace voxtri::test

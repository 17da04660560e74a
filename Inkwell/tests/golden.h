#pragma once
// Golden pictures of the drawing tests, kept as PNG files in
// Inkwell/tests/golden/. A mismatch writes <name>.actual.png and
// <name>.diff.png into build/Inkwell/golden-out/. KM_REMAKE_GOLDENS=1 rewrites the
// goldens from the current output instead of comparing (see the README).

#include <QImage>

#include <gtest/gtest.h>

#include <string>

// Each channel may differ by tolerance; at most bad_fraction of the pixels
// may differ by more.
::testing::AssertionResult MatchesGolden(const QImage& actual, const std::string& name, int tolerance = 16,
                                         double bad_fraction = 0.002);

// A folder for files a test writes (inside the test's home folder).
std::string TestOutputDir();

// Fails unless family resolves to an installed font whose family name
// contains expected (a text scene is only meaningful with its fonts).
::testing::AssertionResult FontIsInstalled(const char* family, const char* expected);

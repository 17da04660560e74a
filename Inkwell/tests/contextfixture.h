#pragma once
// A drawing context on a shown board window of 400 × 300 pixels with the
// board's axis policy, installed as the thread's current context.

#include "graphics/d2d1context.h"
#include "sketchpad/sketchpadaxispolicy.h"
#include "sketchpad/threadcontext.h"

#include <platform/draw/drawwindow.h>

#include <gtest/gtest.h>

#include <memory>

class ContextFixture : public ::testing::Test {
protected:
    void SetUp() override { Make(400, 300); }
    void TearDown() override { SetCurGraphContext(nullptr); }

    void Make(uint32_t w, uint32_t h, uint32_t capture_w = 0, uint32_t capture_h = 0)
    {
        SetCurGraphContext(nullptr);
        context.reset();
        window = std::make_unique<kmdraw::SurfaceWindow>();
        window->resize(static_cast<int>(w), static_cast<int>(h));
        window->show();
        hwnd = kmdraw::WindowHandle(window.get());
        policy = std::make_shared<CSketchpadAxisPolicy>();
        context = std::make_unique<CD2D1Context>(policy, capture_w, capture_h);
        ASSERT_EQ(context->Init(hwnd, false, w, h), 0);
        SetCurGraphContext(context.get());
        width = static_cast<float>(w);
        height = static_cast<float>(h);
    }

    // The axis point under window pixel (x, y) at scale 1.
    Point3D P(float x, float y) const
    {
        const float f = 1.0f / height;
        return Point3D((x - width / 2) * f, (y - height / 2) * f, 0.0f);
    }
    // A window-pixel length in axis units.
    float L(float pixels) const { return pixels / height; }
    // A line width or font size in window pixels.
    static AxisWidthValue Px(float pixels) { return AxisWidthValue(pixels, 0); }
    // Back-buffer pixels per window pixel: the render ratio times dpi / 96.
    float BackScale() const { return static_cast<float>(context->BackBufferImage().width()) / width; }
    // The back-buffer pixel at window pixel (x, y).
    QRgb Back(float x, float y) const
    {
        const float s = BackScale();
        return context->BackBufferImage().pixel(static_cast<int>(x * s), static_cast<int>(y * s));
    }

    std::unique_ptr<kmdraw::SurfaceWindow> window;
    HWND hwnd = nullptr;
    std::shared_ptr<CSketchpadAxisPolicy> policy;
    std::unique_ptr<CD2D1Context> context;
    float width = 0, height = 0;
};

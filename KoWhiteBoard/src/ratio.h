#pragma once

// The scale base of the library's widgets: sizes are design pixels for a
// 1920 x 1080 screen times one process-wide factor (1.0 but on a TV device).

class Ratio {
public:
    static void setRatio(float factor);
    static float ratio();
    // v times the factor, computed in float and truncated toward zero.
    static int scale(int v);
    static float scaleF(float v);
};

/*
 * Holds the factor in a file-local variable, so a change reaches only sizes computed afterwards.
 */
#include "ratio.h"

namespace {
float g_factor = 1.0f;
}

void Ratio::setRatio(float factor)
{
    g_factor = factor;
}

float Ratio::ratio()
{
    return g_factor;
}

int Ratio::scale(int v)
{
    return static_cast<int>(static_cast<float>(v) * g_factor);
}

float Ratio::scaleF(float v)
{
    return v * g_factor;
}

#pragma once

// The I420 to RGB shaders of the video tiles.

#include <platform/colour.h>

#include <cstdio>
#include <string>

namespace koscreen {

inline constexpr const char* kYuvVertexShader =
    "attribute vec4 vertexIn; attribute vec2 textureIn; varying vec2 textureOut; void main(void) { gl_Position = "
    "vertexIn; textureOut = textureIn; }";
// The fragment shader with the system's one matrix (platform/colour.h); the
// matrix is applied from the right, so each column is one output channel.
inline const char* YuvFragmentShader()
{
    namespace c = platform::colour;
    static const std::string source = [] {
        const double y0 = double(c::kYBlack) / 255.0, c0 = double(c::kCZero) / 255.0;
        char matrix[512];
        std::snprintf(matrix, sizeof matrix,
                      "mat4(%.10f, 0, %.10f, %.10f, %.10f, %.10f, %.10f, %.10f, %.10f, %.10f, 0, %.10f, 0, 0, 0, 1)",
                      c::kYScale, c::kRV, -c::kYScale * y0 - c::kRV * c0, c::kYScale, c::kGU, c::kGV,
                      -c::kYScale * y0 - (c::kGU + c::kGV) * c0, c::kYScale, c::kBU, -c::kYScale * y0 - c::kBU * c0);
        return std::string("#ifdef GL_ES\n precision mediump float; \n #endif\n varying vec2 textureOut; uniform "
                           "sampler2D tex_y; uniform sampler2D tex_u; uniform sampler2D tex_v; const mat4 YUV2RGB = ") +
               matrix +
               "; void main(void) { vec3 yuv; yuv.x = texture2D(tex_y, textureOut).r; yuv.y = texture2D(tex_u, "
               "textureOut).r; yuv.z = texture2D(tex_v, textureOut).r; gl_FragColor = vec4(yuv, 1.0) * YUV2RGB; }";
    }();
    return source.c_str();
}

// One quad as a triangle strip; texture rows flipped so the first buffer row
// is at the top.
inline constexpr float kQuadVertices[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
inline constexpr float kQuadTexCoords[] = {0.f, 1.f, 1.f, 1.f, 0.f, 0.f, 1.f, 0.f};

} // namespace koscreen

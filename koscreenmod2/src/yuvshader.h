#pragma once

// The I420 to RGB shaders of the video tiles (BT.709, limited range). The
// matrix is applied from the right, so each column is one output channel.
namespace koscreen {

inline constexpr const char* kYuvVertexShader =
    "attribute vec4 vertexIn; attribute vec2 textureIn; varying vec2 textureOut; void main(void) { gl_Position = "
    "vertexIn; textureOut = textureIn; }";
inline constexpr const char* kYuvFragmentShader =
    "#ifdef GL_ES\n precision mediump float; \n #endif\n varying vec2 textureOut; uniform sampler2D tex_y; uniform "
    "sampler2D tex_u; uniform sampler2D tex_v; const mat4 YUV2RGB = mat4( 1.1643835616, 0, 1.7927410714, "
    "-0.9729450750, 1.1643835616, -0.2132486143, -0.5329093286, 0.3014826655, 1.1643835616, 2.1124017857, 0, "
    "-1.1334022179, 0, 0, 0, 1); void main(void) { vec3 yuv; yuv.x = texture2D(tex_y, textureOut).r; yuv.y = "
    "texture2D(tex_u, textureOut).r; yuv.z = texture2D(tex_v, textureOut).r; gl_FragColor = vec4(yuv, 1.0) * "
    "YUV2RGB; }";

// One quad as a triangle strip; texture rows flipped so the first buffer row
// is at the top.
inline constexpr float kQuadVertices[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
inline constexpr float kQuadTexCoords[] = {0.f, 1.f, 1.f, 1.f, 0.f, 0.f, 1.f, 0.f};

} // namespace koscreen

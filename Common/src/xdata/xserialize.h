#pragma once
// The stream form of XData: "ECXD" object streams and "ECXA" array streams,
// little-endian, every length-framed block framed twice.

#include "xthunk.h"

#include <cstdint>

class CXBaseSerialize {
public:
    // Nested objects and arrays deeper than this refuse to read: the reader
    // recurses per level and the stream comes from outside.
    static constexpr int kMaxDepth = 64;
    // A member name longer than this (UTF-16 units) cannot be framed in 16 bits.
    static constexpr uint32_t kMaxNameUnits = 32767;
};

class CXDataSerialize : public CXBaseSerialize {
public:
    static bool Measure(const CXCells& cells, uint32_t* length);
    static bool Write(const CXCells& cells, uint32_t capacity, uint8_t* buffer, uint32_t* written);
    // On success out holds the members and taken the bytes used.
    static bool Read(const uint8_t* buffer, uint32_t available, uint32_t* taken, CXCells& out, int depth);
};

class CXDataArraySerialize : public CXBaseSerialize {
public:
    static bool Measure(const CXCells& cells, IXDATA_TYPE type, uint32_t* length);
    static bool Write(const CXCells& cells, IXDATA_TYPE type, uint32_t capacity, uint8_t* buffer, uint32_t* written);
    static bool Read(const uint8_t* buffer, uint32_t available, uint32_t* taken, CXCells& out, int depth);
};

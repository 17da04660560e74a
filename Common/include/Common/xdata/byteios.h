#pragma once
// A window onto a caller's buffer with separate read and write cursors and a
// sticky good flag; the binary form of XData is written and read through it.

#include <cstdint>
#include <cstring>

class byteios {
public:
    byteios() = default;
    byteios(unsigned int length, unsigned char* data) : m_data(data), m_length(length) {}
    byteios(const byteios&) = default;
    byteios& operator=(const byteios&) = default;
    virtual ~byteios() = default;

    void set(unsigned int length, unsigned char* data)
    {
        m_data = data;
        m_length = length;
        reset();
    }
    void reset()
    {
        m_good = true;
        m_rpos = 0;
        m_wpos = 0;
    }

    bool good() const { return m_good; }
    explicit operator bool() const { return m_good; }
    unsigned char* data() const { return m_data; }
    unsigned int length() const { return m_length; }
    unsigned int available() const { return m_length - m_rpos; }
    unsigned int space() const { return m_length - m_wpos; }
    unsigned int rpos() const { return m_rpos; }
    void rpos(unsigned int pos) { m_rpos = pos; }
    unsigned int wpos() const { return m_wpos; }
    void wpos(unsigned int pos) { m_wpos = pos; }

    byteios& read(unsigned int n, void* out)
    {
        if (fits(m_rpos, n)) {
            if (n)
                std::memcpy(out, m_data + m_rpos, n);
            m_rpos += n;
        }
        return *this;
    }
    byteios& write(unsigned int n, const void* in)
    {
        if (fits(m_wpos, n)) {
            if (n)
                std::memcpy(m_data + m_wpos, in, n);
            m_wpos += n;
        }
        return *this;
    }
    byteios& read(unsigned int n) { return skip(m_rpos, n); }
    byteios& write(unsigned int n) { return skip(m_wpos, n); }

    byteios& read_u8(uint8_t& v) { return read(1, &v); }
    byteios& write_u8(const uint8_t& v) { return write(1, &v); }
    byteios& read_u16(uint16_t& v) { return readLe(v); }
    byteios& write_u16(const uint16_t& v) { return writeLe(v); }
    byteios& read_u32(uint32_t& v) { return readLe(v); }
    byteios& write_u32(const uint32_t& v) { return writeLe(v); }
    byteios& read_u64(uint64_t& v) { return readLe(v); }
    byteios& write_u64(const uint64_t& v) { return writeLe(v); }
    byteios& read_float(float& v) { return readLe(v); }
    byteios& write_float(const float& v) { return writeLe(v); }
    byteios& read_double(double& v) { return readLe(v); }
    byteios& write_double(const double& v) { return writeLe(v); }

private:
    // A copy of n bytes at cursor fits when cursor + n, without overflow, is
    // within the length; otherwise the flag drops and the cursor stays.
    bool fits(unsigned int cursor, unsigned int n)
    {
        if (!m_good)
            return false;
        if (n > m_length || cursor > m_length - n) {
            m_good = false;
            return false;
        }
        return true;
    }
    byteios& skip(unsigned int& cursor, unsigned int n)
    {
        if (!m_good)
            return *this;
        if (n > m_length || cursor > m_length - n) {
            // Stops on the last byte; an empty stream stays at 0 rather than
            // wrapping to 0xFFFFFFFF past its end.
            cursor = m_length ? m_length - 1 : 0;
            m_good = false;
        } else {
            cursor += n;
        }
        return *this;
    }
    // The machine is little-endian (x86-64, aarch64 here), as the layout is.
    template <class T>
    byteios& readLe(T& v)
    {
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stream layout is little-endian");
        return read(sizeof(T), &v);
    }
    template <class T>
    byteios& writeLe(const T& v)
    {
        return write(sizeof(T), &v);
    }

    bool m_good = true;
    unsigned char* m_data = nullptr;
    unsigned int m_length = 0;
    unsigned int m_rpos = 0;
    unsigned int m_wpos = 0;
};

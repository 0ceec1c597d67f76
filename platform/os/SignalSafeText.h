#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <unistd.h>

// Text building for code that runs inside a signal handler: a fixed buffer on the caller's stack,
// no allocation, no locale, no locks.
namespace oscrash {

// Writes all bytes, giving up on the first error.
inline void writeAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0)
            return;
        p += n;
        size -= static_cast<size_t>(n);
    }
}

class SignalSafeText
{
public:
    SignalSafeText(char *buffer, size_t capacity)
        : m_buf(buffer)
        , m_cap(capacity)
    {}

    SignalSafeText &str(const char *text)
    {
        while (*text && m_len < m_cap)
            m_buf[m_len++] = *text++;
        return *this;
    }

    // Decimal, left-padded with zeros to at least minWidth digits.
    SignalSafeText &dec(uint64_t value, int minWidth = 1) { return number(value, 10, minWidth); }

    // Upper-case hexadecimal without prefix, left-padded with zeros to at least minWidth digits.
    SignalSafeText &hex(uint64_t value, int minWidth = 1) { return number(value, 16, minWidth); }

    const char *data() const { return m_buf; }
    size_t size() const { return m_len; }
    void clear() { m_len = 0; }

    void writeTo(int fd) const { writeAll(fd, m_buf, m_len); }

private:
    SignalSafeText &number(uint64_t value, unsigned base, int minWidth)
    {
        char digits[24];
        int count = 0;
        do {
            const unsigned d = static_cast<unsigned>(value % base);
            digits[count++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
            value /= base;
        } while (value != 0 && count < 24);
        for (int i = count; i < minWidth && m_len < m_cap; ++i)
            m_buf[m_len++] = '0';
        while (count > 0 && m_len < m_cap)
            m_buf[m_len++] = digits[--count];
        return *this;
    }

    char *m_buf;
    size_t m_cap;
    size_t m_len = 0;
};

} // namespace oscrash

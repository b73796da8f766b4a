// Little-endian byte images: a bounded reader over a byte array and a writer.
// The reader never reads past its end; a short read sets failed() and yields zeros.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <type_traits>

class TByteReader {
public:
    explicit TByteReader(const QByteArray &data) : d(data) {}
    qsizetype remaining() const { return d.size() - pos; }
    qsizetype position() const { return pos; }
    bool failed() const { return bad; }
    bool read(void *dst, qsizetype n)
    {
        if (n < 0 || n > remaining()) {
            bad = true;
            std::memset(dst, 0, size_t(n > 0 ? n : 0));
            pos = d.size();
            return false;
        }
        std::memcpy(dst, d.constData() + pos, size_t(n));
        pos += n;
        return true;
    }
    bool skip(qsizetype n)
    {
        if (n < 0 || n > remaining()) {
            bad = true;
            pos = d.size();
            return false;
        }
        pos += n;
        return true;
    }
    template <typename T>
    T get()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T v{};
        read(&v, sizeof(T));
        return v;
    }
private:
    const QByteArray &d;
    qsizetype pos = 0;
    bool bad = false;
};

class TByteWriter {
public:
    QByteArray data;
    void write(const void *src, qsizetype n) { data.append(static_cast<const char *>(src), n); }
    template <typename T>
    void put(const T &v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        write(&v, sizeof(T));
    }
};

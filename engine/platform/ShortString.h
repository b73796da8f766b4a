// Length-prefixed 8-bit strings as stored in data files: one length byte and
// a fixed number of bytes. The 8-bit code page is UTF-8 here; text is cut at a
// character boundary so a stored name never ends in half a character.
#pragma once

#include <QString>
#include <cstdint>
#include <cstring>

template <int N>
struct ShortString {
    uint8_t len = 0;
    char data[N] = {};

    void assign(const QString &s)
    {
        QByteArray b = s.toUtf8();
        int n = int(b.size());
        if (n > N) {
            n = N;
            // Step back over continuation bytes so the cut falls between characters.
            while (n > 0 && (uint8_t(b[n]) & 0xC0) == 0x80)
                --n;
        }
        len = uint8_t(n);
        std::memset(data, 0, N);
        std::memcpy(data, b.constData(), size_t(n));
    }
    QString toQString() const
    {
        const int n = len > N ? N : len;
        return QString::fromUtf8(data, n);
    }
};

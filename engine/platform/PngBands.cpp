#include "PngBands.h"

#include "Threads.h"

#include <QColorSpace>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace {

// A band's rows stay well inside what one PNG chunk can hold.
constexpr qint64 MaxBandBytes = qint64(256) << 20;

void PutBE32(std::vector<uchar> &Out, uint32_t V)
{
    const uchar b[4] = {uchar(V >> 24), uchar(V >> 16), uchar(V >> 8), uchar(V)};
    Out.insert(Out.end(), b, b + 4);
}

void PutChunk(std::vector<uchar> &Out, const char *Type, const uchar *Data, size_t Length)
{
    PutBE32(Out, uint32_t(Length));
    const size_t at = Out.size();
    Out.insert(Out.end(), Type, Type + 4);
    if (Length)
        Out.insert(Out.end(), Data, Data + Length);
    PutBE32(Out, uint32_t(crc32(0, Out.data() + at, uInt(4 + Length))));
}

// One row as the file holds it, before filtering: R G B (A) bytes.
void RowBytes(const QImage &Picture, int Y, bool Alpha, uchar *Out)
{
    const auto *p = reinterpret_cast<const uint32_t *>(Picture.constScanLine(Y));
    const int w = Picture.width();
    if (Alpha) {
        for (int x = 0; x < w; ++x, Out += 4) {
            const uint32_t c = p[x];
            Out[0] = uchar(c >> 16), Out[1] = uchar(c >> 8), Out[2] = uchar(c), Out[3] = uchar(c >> 24);
        }
    } else {
        for (int x = 0; x < w; ++x, Out += 3) {
            const uint32_t c = p[x];
            Out[0] = uchar(c >> 16), Out[1] = uchar(c >> 8), Out[2] = uchar(c);
        }
    }
}

int Paeth(int A, int B, int C)
{
    const int p = A + B - C;
    const int pa = std::abs(p - A), pb = std::abs(p - B), pc = std::abs(p - C);
    return pa <= pb && pa <= pc ? A : pb <= pc ? B : C;
}

// The row filtered by each of the five filters; the one whose bytes, taken
// as signed, sum smallest in magnitude goes to Out (its type first), as
// the reference encoder chooses.
void FilterRow(const uchar *Row, const uchar *Prev, size_t N, int Bpp, uchar *Scratch, uchar *Out)
{
    uint64_t best = UINT64_MAX;
    int bestType = 0;
    for (int type = 0; type < 5; ++type) {
        uchar *f = Scratch + size_t(type) * N;
        uint64_t sum = 0;
        for (size_t i = 0; i < N; ++i) {
            const int a = i >= size_t(Bpp) ? Row[i - size_t(Bpp)] : 0;
            const int b = Prev ? Prev[i] : 0;
            const int c = Prev && i >= size_t(Bpp) ? Prev[i - size_t(Bpp)] : 0;
            int v = Row[i];
            switch (type) {
            case 1: v -= a; break;
            case 2: v -= b; break;
            case 3: v -= (a + b) >> 1; break;
            case 4: v -= Paeth(a, b, c); break;
            default: break;
            }
            const auto byte = uchar(v);
            f[i] = byte;
            sum += uint64_t(byte < 128 ? byte : 256 - byte);
        }
        if (sum < best)
            best = sum, bestType = type;
    }
    Out[0] = uchar(bestType);
    std::memcpy(Out + 1, Scratch + size_t(bestType) * N, N);
}

struct TBand {
    int Y0 = 0, Y1 = 0;
    std::vector<uchar> Deflated;
    uLong Adler = 1;
    uLong Raw = 0;  // filtered bytes fed to the compressor
};

// Rows Y0 .. Y1-1 filtered and deflated as raw deflate data; all but the
// last band end on a byte boundary without a final block, so the bands
// joined read as one stream.
void DeflateBand(const QImage &Picture, bool Alpha, int Level, bool Last, TBand &Band)
{
    const int bpp = Alpha ? 4 : 3;
    const size_t n = size_t(Picture.width()) * size_t(bpp);
    std::vector<uchar> rows(2 * n), scratch(5 * n), filtered(n + 1);
    z_stream z{};
    if (deflateInit2(&z, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("the compressor could not start");
    struct TEnd {
        z_stream *z;
        ~TEnd() { deflateEnd(z); }
    } end{&z};
    std::vector<uchar> &out = Band.Deflated;
    out.resize(std::max<size_t>(deflateBound(&z, uLong((n + 1) * size_t(Band.Y1 - Band.Y0))) / 2, 4096));
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const auto grow = [&] {
        const size_t used = out.size() - z.avail_out;
        out.resize(out.size() + std::max<size_t>(out.size() / 2, 1 << 20));
        z.next_out = out.data() + used;
        z.avail_out = uInt(out.size() - used);
    };
    uchar *row = rows.data(), *prev = rows.data() + n;
    if (Band.Y0 > 0)
        RowBytes(Picture, Band.Y0 - 1, Alpha, prev);
    for (int y = Band.Y0; y < Band.Y1; ++y) {
        RowBytes(Picture, y, Alpha, row);
        FilterRow(row, y > 0 ? prev : nullptr, n, bpp, scratch.data(), filtered.data());
        Band.Adler = adler32(Band.Adler, filtered.data(), uInt(n + 1));
        Band.Raw += uLong(n + 1);
        z.next_in = filtered.data();
        z.avail_in = uInt(n + 1);
        while (z.avail_in > 0) {
            if (z.avail_out == 0)
                grow();
            if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR)
                throw std::runtime_error("the compressor failed");
        }
        std::swap(row, prev);
    }
    const int flush = Last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        if (z.avail_out == 0)
            grow();
        const int r = deflate(&z, flush);
        if (r == Z_STREAM_ERROR)
            throw std::runtime_error("the compressor failed");
        if (Last ? r == Z_STREAM_END : z.avail_out > 0)
            break;
    }
    out.resize(out.size() - z.avail_out);
}

}  // namespace

bool CanEncodePngBands(const QImage &Picture)
{
    const QImage::Format f = Picture.format();
    return !Picture.isNull() && (f == QImage::Format_ARGB32 || f == QImage::Format_RGB32) &&
           Picture.textKeys().isEmpty() && !Picture.colorSpace().isValid() && Picture.offset().isNull();
}

QByteArray EncodePngBands(const QImage &Picture, int Level, int Bands)
{
    if (!CanEncodePngBands(Picture))
        throw std::runtime_error("the picture's format is not one this encoder writes");
    const bool alpha = Picture.format() == QImage::Format_ARGB32;
    const int h = Picture.height();
    const qint64 rowBytes = qint64(Picture.width()) * (alpha ? 4 : 3) + 1;
    const qint64 rowsABand = std::max<qint64>(1, MaxBandBytes / rowBytes);
    const int count = int(std::clamp<qint64>(std::max<qint64>(Bands, (h + rowsABand - 1) / rowsABand), 1, h));
    std::vector<TBand> bands(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        bands[size_t(k)].Y0 = int(qint64(h) * k / count);
        bands[size_t(k)].Y1 = int(qint64(h) * (k + 1) / count);
    }

    std::atomic<int> next{0};
    std::exception_ptr failed;
    std::mutex failedLock;
    OnThreads(std::clamp(Bands, 1, count), [&](int) {
        for (int k; (k = next.fetch_add(1)) < count;) {
            try {
                DeflateBand(Picture, alpha, std::clamp(Level, 0, 9), k == count - 1, bands[size_t(k)]);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failedLock);
                if (!failed)
                    failed = std::current_exception();
                next = count;
            }
        }
    });
    if (failed)
        std::rethrow_exception(failed);

    uLong adler = bands[0].Adler;
    size_t deflated = 0;
    for (size_t k = 0; k < bands.size(); ++k) {
        if (k > 0)
            adler = adler32_combine(adler, bands[k].Adler, z_off_t(bands[k].Raw));
        deflated += bands[k].Deflated.size();
    }

    std::vector<uchar> out;
    out.reserve(8 + 25 + 21 + deflated + 12 * bands.size() + 6 + 12);
    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.insert(out.end(), signature, signature + 8);
    std::vector<uchar> header;
    PutBE32(header, uint32_t(Picture.width()));
    PutBE32(header, uint32_t(h));
    header.insert(header.end(), {8, uchar(alpha ? 6 : 2), 0, 0, 0});
    PutChunk(out, "IHDR", header.data(), header.size());
    if (Picture.dotsPerMeterX() > 0 || Picture.dotsPerMeterY() > 0) {
        std::vector<uchar> phys;
        PutBE32(phys, uint32_t(std::max(Picture.dotsPerMeterX(), 0)));
        PutBE32(phys, uint32_t(std::max(Picture.dotsPerMeterY(), 0)));
        phys.push_back(1);  // per metre
        PutChunk(out, "pHYs", phys.data(), phys.size());
    }
    // The zlib header (fastest level), the bands, then the check of all the data.
    const uchar zlibHeader[2] = {0x78, 0x01};
    for (size_t k = 0; k < bands.size(); ++k) {
        std::vector<uchar> &d = bands[k].Deflated;
        if (k == 0)
            d.insert(d.begin(), zlibHeader, zlibHeader + 2);
        if (k + 1 == bands.size())
            PutBE32(d, uint32_t(adler));
        PutChunk(out, "IDAT", d.data(), d.size());
        std::vector<uchar>().swap(d);
    }
    PutChunk(out, "IEND", nullptr, 0);
    return QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
}

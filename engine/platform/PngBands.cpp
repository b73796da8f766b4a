/*
 * Writes a PNG of an ARGB32 or RGB32 picture by cutting its rows into bands, filtering and
 * deflating each band on a worker thread, and joining the band outputs into one zlib stream.
 * EncodePngBands plans the bands and hands them out through a shared counter to OnThreads workers,
 * each of which runs DeflateBand. It then combines the bands' Adler-32 checks in order and writes
 * IHDR, an optional pHYs, one IDAT per band, and IEND. Each band filters its first row against the
 * last row of the band above, so the filtered bytes match a single pass over the whole picture.
 */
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

// Big-endian, as PNG stores every length, size and check.
void PutBE32(std::vector<uchar> &Out, uint32_t V)
{
    const uchar b[4] = {uchar(V >> 24), uchar(V >> 16), uchar(V >> 8), uchar(V)};
    Out.insert(Out.end(), b, b + 4);
}

void PutBE32(QByteArray &Out, uint32_t V)
{
    const char b[4] = {char(V >> 24), char(V >> 16), char(V >> 8), char(V)};
    Out.append(b, 4);
}

void PutChunk(QByteArray &Out, const char *Type, const std::vector<uchar> &Data)
{
    PutBE32(Out, uint32_t(Data.size()));
    const qsizetype at = Out.size();
    Out.append(Type, 4);
    Out.append(reinterpret_cast<const char *>(Data.data()), qsizetype(Data.size()));
    // The CRC covers the type and the data but not the length, which is why the offset is taken
    // after the length is written.
    PutBE32(Out, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(Out.constData() + at), uInt(4 + Data.size()))));
}

// One row as the file holds it, before filtering: R G B (A) bytes.
void RowBytes(const QImage &Picture, int Y, bool Alpha, uchar *Out)
{
    // Each pixel is read as one 0xAARRGGBB word, so the shifts give R, G, B and A whatever the
    // machine's byte order. With RGB32 the top byte is dropped.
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
    // On a tie A wins over B, and B wins over C.
    return pa <= pb && pa <= pc ? A : pb <= pc ? B : C;
}

// What the filter of type Type predicts for byte I from its left (A), upper
// (B) and upper-left (C) neighbours.
template <int Type>
int Predict(int A, int B, int C)
{
    if constexpr (Type == 1)
        return A;
    else if constexpr (Type == 2)
        return B;
    else if constexpr (Type == 3)
        return (A + B) >> 1;
    else if constexpr (Type == 4)
        return Paeth(A, B, C);
    else
        return 0;
}

// The row through one filter into F; answers the sum of its bytes taken as
// signed, in magnitude. Prev is the row above (zeros for the first row).
template <int Type>
uint64_t FilterAs(const uchar *Row, const uchar *Prev, size_t N, size_t Bpp, uchar *F)
{
    uint64_t sum = 0;
    const auto put = [&](size_t I, int A, int C) {
        // The subtraction wraps modulo 256. With Row 10 and prediction 20 the stored byte is 246.
        const auto byte = uchar(Row[I] - Predict<Type>(A, Prev[I], C));
        F[I] = byte;
        // Stored bytes of 128 and above count as negative. For example, 246 adds 10 to the sum.
        sum += uint64_t(byte < 128 ? byte : 256 - byte);
    };
    // The first Bpp bytes have no left neighbour, so A and C are taken as 0 there.
    const size_t lead = std::min(Bpp, N);
    for (size_t i = 0; i < lead; ++i)
        put(i, 0, 0);
    for (size_t i = lead; i < N; ++i)
        put(i, Row[i - Bpp], Prev[i - Bpp]);
    return sum;
}

// The row filtered by each of the five filters; the one whose bytes, taken
// as signed, sum smallest in magnitude goes to Out (its type first), as
// the reference encoder chooses.
void FilterRow(const uchar *Row, const uchar *Prev, size_t N, int Bpp, uchar *Scratch, uchar *Out)
{
    const auto bpp = size_t(Bpp);
    const uint64_t sums[5] = {FilterAs<0>(Row, Prev, N, bpp, Scratch), FilterAs<1>(Row, Prev, N, bpp, Scratch + N),
                              FilterAs<2>(Row, Prev, N, bpp, Scratch + 2 * N),
                              FilterAs<3>(Row, Prev, N, bpp, Scratch + 3 * N),
                              FilterAs<4>(Row, Prev, N, bpp, Scratch + 4 * N)};
    // min_element returns the first smallest sum, so a tie goes to the lower filter type.
    const int best = int(std::min_element(sums, sums + 5) - sums);
    Out[0] = uchar(best);
    std::memcpy(Out + 1, Scratch + size_t(best) * N, N);
}

struct TBand {
    int Y0 = 0, Y1 = 0;
    std::vector<uchar> Deflated;
    // 1 is zlib's starting Adler-32 value. It is combined with the other bands' values later.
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
    std::vector<uchar> rows(2 * n), scratch(5 * n), filtered(n + 1);  // rows start as zeros: above the first
    z_stream z{};
    // Window bits of -15 give raw deflate with no zlib header or trailer. The caller adds the
    // header and the combined check.
    if (deflateInit2(&z, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("the compressor could not start");
    struct TEnd {
        z_stream *z;
        ~TEnd() { deflateEnd(z); }
    } end{&z};
    std::vector<uchar> &out = Band.Deflated;
    // The first guess is half the worst case, at least 4096 bytes. grow adds more as needed.
    out.resize(std::max<size_t>(deflateBound(&z, uLong((n + 1) * size_t(Band.Y1 - Band.Y0))) / 2, 4096));
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const auto grow = [&] {
        const size_t used = out.size() - z.avail_out;
        // The buffer grows by half, or by 1 MiB if that is more. next_out is set again because the
        // resize may move the data.
        out.resize(out.size() + std::max<size_t>(out.size() / 2, 1 << 20));
        z.next_out = out.data() + used;
        z.avail_out = uInt(out.size() - used);
    };
    uchar *row = rows.data(), *prev = rows.data() + n;
    // A band not at the top filters against the real row above it. For the top band, prev stays
    // zero.
    if (Band.Y0 > 0)
        RowBytes(Picture, Band.Y0 - 1, Alpha, prev);
    for (int y = Band.Y0; y < Band.Y1; ++y) {
        RowBytes(Picture, y, Alpha, row);
        FilterRow(row, prev, n, bpp, scratch.data(), filtered.data());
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
        // The current row becomes the row above the next one without a copy.
        std::swap(row, prev);
    }
    const int flush = Last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        if (z.avail_out == 0)
            grow();
        const int r = deflate(&z, flush);
        if (r == Z_STREAM_ERROR)
            throw std::runtime_error("the compressor failed");
        // A sync flush is done once deflate leaves output room, which means all pending output is
        // written. The last band runs until the stream ends.
        if (Last ? r == Z_STREAM_END : z.avail_out > 0)
            break;
    }
    // Trims the buffer to the bytes actually written.
    out.resize(out.size() - z.avail_out);
}

}  // namespace

bool CanEncodePngBands(const QImage &Picture)
{
    const QImage::Format f = Picture.format();
    // The encoder writes no text, colour space or offset chunk, so pictures carrying any of these
    // are left to the other encoder.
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
    // The rows in a band are limited so its filtered bytes stay under 256 MiB. For example, an
    // ARGB picture 10000 wide has rowBytes 40001, giving 6710 rows a band.
    const qint64 rowsABand = std::max<qint64>(1, MaxBandBytes / rowBytes);
    // The count is at least Bands, and at least enough bands for the size limit, but never more
    // than the number of rows.
    const int count = int(std::clamp<qint64>(std::max<qint64>(Bands, (h + rowsABand - 1) / rowsABand), 1, h));
    std::vector<TBand> bands(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        // Even integer split. For h 10 and count 3 the bands are rows 0-3, 3-6 and 6-10.
        bands[size_t(k)].Y0 = int(qint64(h) * k / count);
        bands[size_t(k)].Y1 = int(qint64(h) * (k + 1) / count);
    }

    std::atomic<int> next{0};
    std::exception_ptr failed;
    std::mutex failedLock;
    // There is never more than one thread per band.
    OnThreads(std::clamp(Bands, 1, count), [&](int) {
        // Each thread claims the next unclaimed band until none remain.
        for (int k; (k = next.fetch_add(1)) < count;) {
            try {
                DeflateBand(Picture, alpha, std::clamp(Level, 0, 9), k == count - 1, bands[size_t(k)]);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failedLock);
                if (!failed)
                    failed = std::current_exception();
                // Setting the counter past the end makes every thread stop claiming bands after a
                // failure.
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

    QByteArray out;
    // The reserve covers the signature (8), IHDR (25), pHYs (21), 12 bytes of framing per IDAT,
    // the zlib header and check (6), and IEND (12).
    out.reserve(qsizetype(8 + 25 + 21 + deflated + 12 * bands.size() + 6 + 12));
    out.append("\x89PNG\r\n\x1a\n", 8);
    std::vector<uchar> header;
    PutBE32(header, uint32_t(Picture.width()));
    PutBE32(header, uint32_t(h));
    // Bit depth 8, colour type 6 (RGBA) or 2 (RGB), then compression, filter and interlace all 0.
    header.insert(header.end(), {8, uchar(alpha ? 6 : 2), 0, 0, 0});
    PutChunk(out, "IHDR", header);
    if (Picture.dotsPerMeterX() > 0 || Picture.dotsPerMeterY() > 0) {
        std::vector<uchar> phys;
        // A negative resolution on one axis is written as 0.
        PutBE32(phys, uint32_t(std::max(Picture.dotsPerMeterX(), 0)));
        PutBE32(phys, uint32_t(std::max(Picture.dotsPerMeterY(), 0)));
        phys.push_back(1);  // per metre
        PutChunk(out, "pHYs", phys);
    }
    // The zlib header (fastest level), the bands, then the check of all the data.
    const uchar zlibHeader[2] = {0x78, 0x01};
    for (size_t k = 0; k < bands.size(); ++k) {
        std::vector<uchar> &d = bands[k].Deflated;
        if (k == 0)
            d.insert(d.begin(), zlibHeader, zlibHeader + 2);
        if (k + 1 == bands.size())
            PutBE32(d, uint32_t(adler));
        PutChunk(out, "IDAT", d);
        // Frees each band's memory as soon as its chunk is written.
        std::vector<uchar>().swap(d);
    }
    PutChunk(out, "IEND", {});
    return out;
}

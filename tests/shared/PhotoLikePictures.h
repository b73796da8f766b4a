// Pictures that look a little like photos (soft blobs of colour over a
// gradient, with grain), made from a seed, for benchmarks of the photo mosaic.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <cstdint>
#include <random>

inline QImage PhotoLikePicture(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    auto colour = [&] { return QColor(int(rng() % 256), int(rng() % 256), int(rng() % 256)); };
    QImage img(w, h, QImage::Format_ARGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, colour());
    sky.setColorAt(1, colour());
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 14; ++i) {
        const QPointF c(rng() % uint32_t(w), rng() % uint32_t(h));
        const double r = (0.05 + double(rng() % 1000) / 3000.0) * std::max(w, h);
        QRadialGradient g(c, r);
        const QColor a = colour();
        QColor b = a;
        b.setAlpha(0);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        p.setBrush(g);
        p.drawEllipse(c, r, r * (0.5 + double(rng() % 100) / 100.0));
    }
    p.end();
    // Grain, as a camera leaves it.
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(rng() % 9) - 4;
            uint32_t c = row[x];
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int v = std::clamp(int((c >> shift) & 0xFFu) + n, 0, 255);
                out |= uint32_t(v) << shift;
            }
            row[x] = out;
        }
    }
    return img;
}

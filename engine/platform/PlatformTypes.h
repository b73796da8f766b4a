// Small value types and rules that stand for the original platform's
// (single-precision points and rectangles, ARGB colours, approximate equality,
// rounding). File layouts and single-precision results depend on them.
#pragma once

#include <cmath>
#include <cstdint>
#include <QPointF>
#include <QRectF>

using TAlphaColor = uint32_t;
using Single = float;

struct TPointF {
    float X = 0.0f;
    float Y = 0.0f;
    constexpr TPointF() = default;
    constexpr TPointF(float x, float y) : X(x), Y(y) {}
    QPointF toQt() const { return QPointF(X, Y); }
    static TPointF fromQt(const QPointF &p) { return TPointF(float(p.x()), float(p.y())); }
    bool operator==(const TPointF &o) const;  // approximate, as the platform compares points
};
static_assert(sizeof(TPointF) == 8);

struct TRectF {
    float Left = 0.0f;
    float Top = 0.0f;
    float Right = 0.0f;
    float Bottom = 0.0f;
    constexpr TRectF() = default;
    constexpr TRectF(float l, float t, float r, float b) : Left(l), Top(t), Right(r), Bottom(b) {}
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
    QRectF toQt() const { return QRectF(QPointF(Left, Top), QPointF(Right, Bottom)); }
    // Left/top inside, right/bottom outside.
    bool Contains(const TPointF &p) const { return Left <= p.X && p.X < Right && Top <= p.Y && p.Y < Bottom; }
    TRectF Grown(float By) const { return TRectF(Left - By, Top - By, Right + By, Bottom + By); }
};
static_assert(sizeof(TRectF) == 16);

// |a - b| <= max(|a|, |b|) * 1.25e-6
inline bool SameValue(float a, float b)
{
    const float tol = std::fmax(std::fabs(a), std::fabs(b)) * 1.25e-6f;
    return std::fabs(a - b) <= tol;
}
inline bool PointsEqual(const TPointF &a, const TPointF &b) { return SameValue(a.X, b.X) && SameValue(a.Y, b.Y); }
inline bool TPointF::operator==(const TPointF &o) const { return PointsEqual(*this, o); }

// Euclidean distance in single precision, as the platform's points measure it.
inline float SingleDistance(TPointF a, TPointF b)
{
    const float dx = a.X - b.X;
    const float dy = a.Y - b.Y;
    return std::sqrt(dx * dx + dy * dy);
}

// Halves to even, the platform's Round.
inline int64_t Round(double v) { return static_cast<int64_t>(std::nearbyint(v)); }
inline int64_t Trunc(double v) { return static_cast<int64_t>(std::trunc(v)); }
inline int64_t Ceil(double v) { return static_cast<int64_t>(std::ceil(v)); }

inline uint8_t AlphaOf(TAlphaColor c) { return uint8_t(c >> 24); }
inline uint8_t RedOf(TAlphaColor c) { return uint8_t(c >> 16); }
inline uint8_t GreenOf(TAlphaColor c) { return uint8_t(c >> 8); }
inline uint8_t BlueOf(TAlphaColor c) { return uint8_t(c); }

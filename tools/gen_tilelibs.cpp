// Builds the four sample tile libraries: the "tilelib.dat" byte image, the tile-sample
// strip, the small strip, the two picker pictures and a default pattern for each.
// Tile pictures are drawn, not photographed: glazed tiles get a bevel and a gloss,
// stone tiles a mottled, veined or speckled face with matte edges.
#include "gen_tilelibs.h"

#include "MosaicTileLib2026.h"

#include <QBuffer>
#include <QColor>
#include <QDate>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>

namespace {

// Edge in pixels of one tile picture. The noise lattices, the bevel, the gloss and the speck
// positions are all sized for 100.
constexpr int SampleSize = 100;   // one tile sample in the srcmap strip
constexpr int FastSize = 10;      // one tile in the fastmap strip
// With 5 columns, the demo library's 96 tiles fill 20 picker rows.
constexpr int PickerColumns = 5;  // swatches per picker row

// std::mt19937's sequence is fixed by the standard; the distributions are not, so
// the mapping to numbers is done here.
class TRng {
public:
    // Every tile in a library draws from one shared generator in a fixed order. Adding or
    // reordering a single draw therefore changes every picture after it.
    explicit TRng(uint32_t seed) : g(seed) {}
    // Dividing the 32-bit output by 2^32 gives a value in [0, 1), so range never reaches b and
    // below(n) returns 0 to n-1.
    double uni() { return double(g()) / 4294967296.0; }
    double range(double a, double b) { return a + (b - a) * uni(); }
    int below(int n) { return int(uni() * n); }
private:
    std::mt19937 g;
};

// Smooth value noise on a lattice; values in [-1, 1].
class TValueNoise {
public:
    // The lattice has ceil(100 / cell) + 2 points per side, enough for the cell to the right of
    // the last pixel. Example: a cell of 22 gives 5 + 2 = 7 points per side, 49 values.
    TValueNoise(TRng &rng, double cell) : cellSize(cell)
    {
        n = int(std::ceil(SampleSize / cell)) + 2;
        v.resize(size_t(n * n));
        for (double &x : v)
            x = rng.range(-1.0, 1.0);
    }
    double at(double x, double y) const
    {
        // Bilinear interpolation between the four surrounding lattice values, with smoothstep
        // weights so the gradient has no creases at cell borders.
        const double fx = x / cellSize, fy = y / cellSize;
        const int ix = int(fx), iy = int(fy);
        const double tx = smooth(fx - ix), ty = smooth(fy - iy);
        const double a = lat(ix, iy), b = lat(ix + 1, iy), c = lat(ix, iy + 1), d = lat(ix + 1, iy + 1);
        return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
    }
private:
    static double smooth(double t) { return t * t * (3 - 2 * t); }
    // Indices are clamped to the last lattice point. Coordinates are assumed to be non-negative,
    // because int() truncates towards zero.
    double lat(int x, int y) const { return v[size_t(std::min(y, n - 1) * n + std::min(x, n - 1))]; }
    double cellSize;
    int n = 0;
    std::vector<double> v;
};

enum class TSurface { Glazed, Stone, Marble, Granite };

// One library's description. The numeric fields feed the header and the weight and sheet
// computations, the text fields feed the header strings, and seed and palette fix every picture.
struct TLibSpec {
    QString folder;
    QString name;
    QString codePrefix;
    int32_t shape;
    float sizeMM;
    float thicknessMM;
    float densityGcm3;
    float gapMM;
    float cost1;
    float cost2;
    QString brand, material, manufacturer, ship, moq, link, memo;
    TSurface surface;
    uint32_t seed;
    QDate updated;
    std::vector<QColor> palette;
};

// Rounds and clamps to [0, 255]. Example: -3.2 gives 0 and 255.6 gives 255.
uint8_t clampByte(double v) { return uint8_t(std::clamp(int(std::lround(v)), 0, 255)); }

// ---- palettes -------------------------------------------------------------

std::vector<QColor> glazedPalette(int hues, const std::vector<std::pair<double, double>> &sv, double hueOffset)
{
    std::vector<QColor> out;
    // Colours are grouped by saturation and value pair, with all hues for one pair before the
    // next. hueOffset shifts every hue and fmod wraps it back into [0, 1).
    for (const auto &[s, v] : sv)
        for (int h = 0; h < hues; ++h)
            out.push_back(QColor::fromHsvF(float(std::fmod(hueOffset + double(h) / hues, 1.0)), float(s), float(v)));
    return out;
}

std::vector<QColor> demoPalette()
{
    // 12 hues times 6 pairs gives 72 colours, then 12 greys and 12 earth tones, 96 in all.
    std::vector<QColor> out = glazedPalette(
        12, {{0.85, 0.95}, {0.65, 0.80}, {0.90, 0.60}, {0.45, 0.97}, {0.30, 0.72}, {0.80, 0.40}}, 0.0);
    for (int i = 0; i < 12; ++i) {  // greys from near-black to near-white
        // g runs from 18 to 249 in steps of 21; the slightly higher blue is capped at 255.
        const int g = 18 + i * 21;
        out.push_back(QColor(g, g, std::min(255, g + 3)));
    }
    const int earth[12][3] = {{120, 72, 40},  {160, 100, 60}, {196, 142, 92}, {214, 180, 132},
                              {140, 110, 80}, {98, 70, 52},   {176, 120, 80}, {205, 160, 120},
                              {150, 128, 96}, {120, 100, 70}, {180, 90, 60},  {230, 205, 170}};
    for (const auto &c : earth)
        out.push_back(QColor(c[0], c[1], c[2]));
    return out;
}

// Returns every base colour scaled by lighter, then every one scaled by darker, so the list is
// twice the length of base: 36 colours for marble and 24 for granite.
std::vector<QColor> listPalette(const std::vector<std::array<int, 3>> &base, double lighter, double darker)
{
    std::vector<QColor> out;
    for (const auto &c : base)
        out.push_back(QColor(clampByte(c[0] * lighter), clampByte(c[1] * lighter), clampByte(c[2] * lighter)));
    for (const auto &c : base)
        out.push_back(QColor(clampByte(c[0] * darker), clampByte(c[1] * darker), clampByte(c[2] * darker)));
    return out;
}

std::vector<QColor> marblePalette()
{
    return listPalette({{236, 234, 229}, {246, 244, 240}, {214, 210, 204}, {152, 156, 162}, {62, 62, 66},
                        {146, 60, 52},   {226, 188, 172}, {52, 104, 82},   {218, 184, 116}, {228, 214, 186},
                        {104, 76, 54},   {170, 134, 102}, {233, 219, 190}, {208, 188, 152}, {98, 138, 176},
                        {160, 80, 62},   {214, 156, 80},  {186, 170, 150}},
                       1.0, 0.82);
}

std::vector<QColor> granitePalette()
{
    return listPalette({{128, 128, 130}, {58, 58, 62}, {196, 150, 140}, {170, 92, 82}, {88, 96, 118},
                        {176, 170, 160}, {110, 98, 84}, {70, 84, 72}, {210, 200, 186}, {150, 120, 104},
                        {36, 38, 44}, {120, 136, 150}},
                       1.0, 0.8);
}

std::vector<TLibSpec> librarySpecs()
{
    std::vector<TLibSpec> libs;
    libs.push_back({QStringLiteral("demo10"), QStringLiteral("demo10"), QStringLiteral("D10"), 0, 10.0f, 4.0f,
                    2.3f, 1.5f, 18.50f, 27.90f, QStringLiteral("Quorvani Samples"),
                    QStringLiteral("Glazed ceramic"), QStringLiteral("Quorvani Tileworks"),
                    QStringLiteral("Worldwide, 5-8 days"), QStringLiteral("1 box of 1000 pcs"),
                    QStringLiteral("https://example.com/tiles/demo10"),
                    QStringLiteral("Demonstration set: a full colour range of 10 mm glazed squares."),
                    TSurface::Glazed, 1010u, QDate(2026, 1, 12), demoPalette()});
    libs.push_back({QStringLiteral("glaze20"), QStringLiteral("glaze20"), QStringLiteral("G20"), 0, 20.0f, 4.0f,
                    2.5f, 2.0f, 42.00f, 58.50f, QStringLiteral("Quorvani Samples"),
                    QStringLiteral("Glass, glazed face"), QStringLiteral("Quorvani Tileworks"),
                    QStringLiteral("Europe and North America"), QStringLiteral("2 boxes of 500 pcs"),
                    QStringLiteral("https://example.com/tiles/glaze20"),
                    QStringLiteral("Bright 20 mm glass squares for large walls and pools."),
                    TSurface::Glazed, 2020u, QDate(2025, 11, 3),
                    glazedPalette(16, {{0.92, 0.90}, {0.70, 0.62}, {0.42, 0.98}}, 0.02)});
    libs.push_back({QStringLiteral("marble15"), QStringLiteral("marble15"), QStringLiteral("M15"), 0, 15.0f, 7.0f,
                    2.7f, 2.0f, 65.00f, 96.00f, QStringLiteral("Pietra Campione"),
                    QStringLiteral("Tumbled marble"), QStringLiteral("Quorvani Stone"),
                    QStringLiteral("Worldwide, 10-14 days"), QStringLiteral("1 bag of 1000 pcs"),
                    QStringLiteral("https://example.com/tiles/marble15"),
                    QStringLiteral("Natural marble: every tile differs a little in vein and shade."),
                    TSurface::Marble, 3015u, QDate(2025, 9, 22), marblePalette()});
    libs.push_back({QStringLiteral("granite25"), QStringLiteral("granite25"), QStringLiteral("H25"), 60, 25.0f,
                    8.0f, 2.7f, 2.5f, 120.00f, 165.00f, QStringLiteral("Pietra Campione"),
                    QStringLiteral("Honed granite"), QStringLiteral("Quorvani Stone"),
                    QStringLiteral("Europe only"), QStringLiteral("500 pcs"),
                    QStringLiteral("https://example.com/tiles/granite25"),
                    QStringLiteral("Hexagonal granite for floors; frost proof."),
                    TSurface::Granite, 4025u, QDate(2025, 6, 30), granitePalette()});
    return libs;
}

// ---- tile pictures --------------------------------------------------------

QRgb shaded(const QColor &c, double f, double add = 0.0)
{
    // Scales each channel by f, adds add, then rounds and clamps.
    return qRgb(clampByte(c.red() * f + add), clampByte(c.green() * f + add), clampByte(c.blue() * f + add));
}

void drawGlazed(QImage &img, const QColor &base, TRng &rng)
{
    const TValueNoise mottle(rng, 22.0);
    const double tilt = rng.range(-0.02, 0.02);
    for (int y = 0; y < SampleSize; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < SampleSize; ++x) {
            // t runs from -0.5 at the top-left pixel to +0.5 at the bottom-right one. Without
            // tilt, f goes from about 1.035 to 0.965, plus or minus 0.025 of mottle, plus
            // per-pixel grain of up to 0.75 levels.
            const double t = (x + y) / double(2 * SampleSize - 2) - 0.5;
            const double f = 1.0 - (0.07 + tilt) * t + 0.025 * mottle.at(x, y);
            row[x] = shaded(base, f, 1.5 * (rng.uni() - 0.5));
        }
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double b = 6.0, e = SampleSize;
    // Fills one trapezoid of the bevel with a gradient running across it.
    auto edge = [&](const QPolygonF &poly, QPointF from, QPointF to, QColor c0, QColor c1) {
        QLinearGradient g(from, to);
        g.setColorAt(0, c0);
        g.setColorAt(1, c1);
        p.setBrush(g);
        p.drawPolygon(poly);
    };
    // The bevel is 6 pixels wide. The top and left trapezoids are lightened and the bottom and
    // right ones darkened, so light appears to come from the upper left.
    edge(QPolygonF({{0, 0}, {e, 0}, {e - b, b}, {b, b}}), {0, 0}, {0, b}, QColor(255, 255, 255, 130),
         QColor(255, 255, 255, 25));
    edge(QPolygonF({{0, 0}, {b, b}, {b, e - b}, {0, e}}), {0, 0}, {b, 0}, QColor(255, 255, 255, 95),
         QColor(255, 255, 255, 15));
    edge(QPolygonF({{0, e}, {b, e - b}, {e - b, e - b}, {e, e}}), {0, e - b}, {0, e}, QColor(0, 0, 0, 25),
         QColor(0, 0, 0, 115));
    edge(QPolygonF({{e, 0}, {e, e}, {e - b, e - b}, {e - b, b}}), {e - b, 0}, {e, 0}, QColor(0, 0, 0, 20),
         QColor(0, 0, 0, 95));

    // The gloss: a soft window reflection near the upper left and a thin streak.
    const QPointF hc(rng.range(26, 38), rng.range(22, 34));
    QRadialGradient gloss(hc, 34);
    gloss.setColorAt(0, QColor(255, 255, 255, 120));
    gloss.setColorAt(0.45, QColor(255, 255, 255, 45));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(gloss);
    // The ellipse is wider than it is tall, and the gradient reaches full transparency at radius
    // 34, so the reflection has no hard edge.
    p.drawEllipse(hc, 34, 26);
    p.save();
    // The streak is drawn in a frame moved towards the lower right and turned 45 degrees. Its
    // gradient runs across the ellipse's 3-pixel half-height, so only the centre line is bright.
    p.translate(rng.range(58, 68), rng.range(58, 68));
    p.rotate(-45);
    QLinearGradient streak(0, -3, 0, 3);
    streak.setColorAt(0, QColor(255, 255, 255, 0));
    streak.setColorAt(0.5, QColor(255, 255, 255, 70));
    streak.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(streak);
    p.drawEllipse(QPointF(0, 0), 24, 3);
    p.restore();

    // A few pinholes in the glaze.
    const int holes = rng.below(4);
    for (int i = 0; i < holes; ++i) {
        p.setBrush(QColor(0, 0, 0, 70));
        p.drawEllipse(QPointF(rng.range(12, 88), rng.range(12, 88)), rng.range(0.5, 1.0), rng.range(0.5, 1.0));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1.0));
    // Offset by half a pixel so the 1-pixel outline covers exactly the outer ring of pixels.
    p.drawRect(QRectF(0.5, 0.5, e - 1, e - 1));
}

void drawStone(QImage &img, const QColor &base, TSurface kind, TRng &rng)
{
    const TValueNoise coarse(rng, 38.0), medium(rng, 14.0), fine(rng, 5.0);
    // All seven lattices are built, and so draw from the generator, even for granite or marble
    // that ignore some of them. This keeps the draw order the same for every surface.
    const TValueNoise warp1(rng, 45.0), warp2(rng, 18.0), crystals(rng, 2.6), crystals2(rng, 4.1);
    const double angle = rng.range(0, M_PI);
    const double ca = std::cos(angle), sa = std::sin(angle);
    // Veins lie where sin(u) is zero, that is every half period along the direction (cos, sin) of
    // the angle, bent by the warp noise.
    const double period = rng.range(70, 110);  // one or two main veins per tile
    const double phase = rng.range(0, 2 * M_PI);
    const double light = base.lightnessF();
    // Veins run darker on light stone and lighter on dark stone.
    const QColor vein = light > 0.45 ? QColor(clampByte(base.red() * 0.5), clampByte(base.green() * 0.5),
                                              clampByte(base.blue() * 0.54))
                                     : QColor(222, 219, 212);
    // Only marble gets veins; zero strength skips the vein step below.
    const double veinStrength = kind == TSurface::Marble ? rng.range(0.45, 0.8) : 0.0;
    for (int y = 0; y < SampleSize; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < SampleSize; ++x) {
            const double n = 0.5 * coarse.at(x, y) + 0.3 * medium.at(x, y) + 0.2 * fine.at(x, y);
            double f = 1.0 + 0.08 * n + 0.04 * (rng.uni() - 0.5);
            // Matte edges: a honed or tumbled tile darkens towards its rim.
            const double d = std::min({x + 0.5, y + 0.5, SampleSize - x - 0.5, SampleSize - y - 0.5});
            if (d < 5.0)
                f *= 0.84 + 0.16 * (d / 5.0);
            double r = base.red() * f, g = base.green() * f, b = base.blue() * f;
            if (kind == TSurface::Granite) {
                // Mineral grains: dark mica, pale quartz and feldspar in the base colour.
                const double c = 0.65 * crystals.at(x, y) + 0.35 * crystals2.at(x, y);
                // Grain noise above 0.42 becomes near-black and below -0.45 near-white. In
                // between, the colour is scaled by up to plus or minus 25 percent.
                if (c > 0.42) {
                    r = r * 0.25 + 10;
                    g = g * 0.25 + 10;
                    b = b * 0.25 + 12;
                } else if (c < -0.45) {
                    r = r * 0.35 + 160;
                    g = g * 0.35 + 156;
                    b = b * 0.35 + 150;
                } else {
                    const double k = 1.0 + 0.25 * c;
                    r *= k;
                    g *= k;
                    b *= k;
                }
            }
            if (veinStrength > 0.0) {
                const double turb = 2.2 * warp1.at(x, y) + 0.7 * warp2.at(x, y);
                const double u = (x * ca + y * sa) / period * 2.0 * M_PI + phase + turb;
                const double s = 1.0 - std::fabs(std::sin(u));
                // s is 1 on a vein line. The 14th power gives a sharp core and the cube a soft
                // halo, and the blend weight v reaches at most veinStrength.
                const double v = (0.8 * std::pow(s, 14.0) + 0.2 * std::pow(s, 3.0)) * veinStrength;
                r += (vein.red() - r) * v;
                g += (vein.green() - g) * v;
                b += (vein.blue() - b) * v;
            }
            row[x] = qRgb(clampByte(r), clampByte(g), clampByte(b));
        }
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Granite gets 40 specks, Stone 90 and every other stone 14. About 60 percent of them are
    // dark.
    const int specks = kind == TSurface::Granite ? 40 : kind == TSurface::Stone ? 90 : 14;
    for (int i = 0; i < specks; ++i) {
        const bool dark = rng.uni() < 0.6;
        p.setBrush(dark ? QColor(25, 24, 22, 110) : QColor(245, 243, 238, 110));
        const double r = rng.range(0.4, 0.9);
        p.drawEllipse(QPointF(rng.range(3, 97), rng.range(3, 97)), r, r * rng.range(0.6, 1.0));
    }
    // A faint diagonal sheen, slightly lighter at the top-left corner and darker at the
    // bottom-right.
    QLinearGradient sheen(0, 0, SampleSize, SampleSize);
    sheen.setColorAt(0, QColor(255, 255, 255, 28));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    sheen.setColorAt(1, QColor(0, 0, 0, 22));
    p.setBrush(sheen);
    p.drawRect(0, 0, SampleSize, SampleSize);
}

QImage drawTile(const QColor &base, TSurface kind, TRng &rng)
{
    // The image is not cleared: both painters write every pixel through scanLine with full alpha
    // before anything is drawn over it.
    QImage img(SampleSize, SampleSize, QImage::Format_ARGB32);
    if (kind == TSurface::Glazed)
        drawGlazed(img, base, rng);
    else
        drawStone(img, base, kind, rng);
    return img;
}

QColor meanColor(const QImage &img)
{
    uint64_t r = 0, g = 0, b = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            r += uint64_t(qRed(row[x]));
            g += uint64_t(qGreen(row[x]));
            b += uint64_t(qBlue(row[x]));
        }
    }
    const uint64_t n = uint64_t(img.width()) * uint64_t(img.height());
    // Rounded mean of each channel, since adding n/2 before dividing rounds to the nearest value.
    // A 100 by 100 tile has n = 10000.
    return QColor(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n));
}

// ---- library pictures -----------------------------------------------------

QByteArray encode(const QImage &img, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // BMP without alpha: convert so the writer stores plain 24-bit pixels.
    const QImage out = qstrcmp(format, "BMP") == 0 ? img.convertToFormat(QImage::Format_RGB888) : img;
    // quality -1 leaves the format's default quality in place.
    out.save(&buf, format, quality);
    return bytes;
}

QImage pickerMap(const std::vector<QImage> &samples, int scale)
{
    // Each picker cell is 32 by 48 pixels at scale 1, with a 28-pixel swatch inset by 2 and a
    // number label in the space below it.
    const int cw = 32 * scale, ch = 48 * scale, sw = 28 * scale, m = 2 * scale;
    const int n = int(samples.size());
    // Rows are rounded up. Example: 96 tiles need 20 rows, giving a 160 by 960 image at scale 1.
    const int rows = (n + PickerColumns - 1) / PickerColumns;
    QImage img(PickerColumns * cw, rows * ch, QImage::Format_ARGB32);
    img.fill(QColor(236, 236, 234));
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(9 * scale);
    p.setFont(font);
    for (int i = 0; i < n; ++i) {
        const int x = (i % PickerColumns) * cw, y = (i / PickerColumns) * ch;
        const QRect swatch(x + m, y + m, sw, sw);
        p.drawImage(swatch, samples[size_t(i)]);
        p.setPen(QColor(150, 150, 150));
        // Shrunk by one pixel so the outline falls inside the swatch.
        p.drawRect(swatch.adjusted(0, 0, -1, -1));
        p.setPen(QColor(40, 40, 40));
        // Labels are one-based.
        p.drawText(QRect(x, y + m + sw, cw, ch - m - sw), Qt::AlignCenter, QString::number(i + 1));
    }
    return img;
}

// A small panel laid with the library's tiles: rings of colours around the centre,
// in the library's shape (squares, or hexagons in offset rows).
QImage defaultPattern(const std::vector<QImage> &samples, const std::vector<QColor> &colors, int32_t shape)
{
    const int n = int(samples.size());
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    // Tiles are ordered by hue. The sort is stable, so tiles of equal hue keep their palette
    // order, and greys, whose hue QColor reports as -1, come first.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return colors[size_t(a)].hsvHueF() < colors[size_t(b)].hsvHueF();
    });
    const int sizePx = 340;
    QImage img(sizePx, sizePx, QImage::Format_ARGB32);
    img.fill(QColor(205, 200, 192));  // grout
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double c = sizePx / 2.0;
    auto pick = [&](double cx, double cy) {
        const double r = std::hypot(cx - c, cy - c);
        const double a = std::atan2(cy - c, cx - c);
        const int ring = int(r / 26.0);
        // Each 26-pixel ring from the centre advances 7 places in the hue order. Odd rings also
        // add one of six angular sectors, and even rings are plain. Example: a point 30 pixels
        // right of the centre is in ring 1, sector 3, giving index 10 modulo n.
        const int k = (ring * 7 + int((a + M_PI) / (2 * M_PI) * 6.0) * (ring % 2)) % n;
        return order[size_t(k)];
    };
    if (shape == 60) {
        const double s = 17.0;  // hexagon side, pointy top
        const double w = std::sqrt(3.0) * s, h = 1.5 * s;
        // Rows and columns start at -1 and run past the edge so that partial hexagons cover the
        // border. Odd rows, including row -1, shift by half a width.
        for (int row = -1; row * h < sizePx + s; ++row) {
            for (int col = -1; col * w < sizePx + w; ++col) {
                const double cx = col * w + (row % 2 ? w / 2 : 0), cy = row * h;
                QPainterPath hex;
                for (int k = 0; k < 6; ++k) {
                    const double a = M_PI / 180.0 * (60 * k - 90);
                    // Drawing each hexagon 1.2 pixels smaller than the lattice spacing leaves a
                    // grout line between neighbours.
                    const QPointF pt(cx + (s - 1.2) * std::cos(a), cy + (s - 1.2) * std::sin(a));
                    k == 0 ? hex.moveTo(pt) : hex.lineTo(pt);
                }
                hex.closeSubpath();
                p.save();
                p.setClipPath(hex);
                p.drawImage(QRectF(cx - s, cy - s, 2 * s, 2 * s), samples[size_t(pick(cx, cy))]);
                p.restore();
            }
        }
    } else {
        // A cell of 26 plus a gap of 2 fits 12 tiles across 340 pixels. The leftover 4 pixels plus
        // the trailing gap are split, putting the first tile at 3.
        const int cell = 26, gap = 2, count = sizePx / (cell + gap);
        const int off = (sizePx - count * (cell + gap) + gap) / 2;
        for (int gy = 0; gy < count; ++gy)
            for (int gx = 0; gx < count; ++gx) {
                const int x = off + gx * (cell + gap), y = off + gy * (cell + gap);
                p.drawImage(QRect(x, y, cell, cell), samples[size_t(pick(x + cell / 2.0, y + cell / 2.0))]);
            }
    }
    return img;
}

double toDateTime(const QDate &d, double dayFraction)
{
    // Whole days counted from a fixed epoch, plus the time of day as a fraction: 0.4375 is 10:30.
    return double(QDate(1899, 12, 30).daysTo(d)) + dayFraction;
}

void fillHeader(TtileLibCfg2022 &cfg, const TLibSpec &s, int tileCount)
{
    cfg.Header = 314160;
    cfg.FileVersion = 202301;
    cfg.Shape = s.shape;
    // The header fields below are filled from the spec. Every field not set here stays zero from
    // the memset in makeLibrary.
    cfg.SizeUnit = 0;  // millimetres
    cfg.Widthf = s.sizeMM;
    cfg.Heightf = s.sizeMM;
    cfg.DefaultGapfxx = s.gapMM;
    cfg.Cost1 = s.cost1;
    cfg.Cost2 = s.cost2;
    // kilograms per 1000 tiles: volume in cm3 times density, tiles 1000 -> grams = kilograms
    const float volumeCm3 = s.sizeMM * s.sizeMM * s.thicknessMM / 1000.0f;
    // Example for the first library: 10 x 10 x 4 / 1000 = 0.4 cubic centimetres, times 2.3 gives
    // 0.92, and 0.92 x 1.06 rounds to 0.98.
    cfg.Weight1 = std::round(volumeCm3 * s.densityGcm3 * 100.0f) / 100.0f;
    cfg.Weight2 = std::round(cfg.Weight1 * 1.06f * 100.0f) / 100.0f;  // on mesh, with glue
    // Pixel size of a tile at the default drawing resolution of two pixels per millimetre.
    cfg.CellwdPx = int32_t(std::lround(s.sizeMM * 2.0f));
    cfg.CellhtPx = cfg.CellwdPx;
    cfg.CellwdPxL2 = cfg.CellwdPx / 2;
    cfg.CellhtPxL2 = cfg.CellhtPx / 2;
    // Tiles per row and column of a 30 cm mesh sheet.
    cfg.DftWPShcc = int32_t(std::lround(300.0f / (s.sizeMM + s.gapMM)));
    cfg.DftWPSvcc = cfg.DftWPShcc;
    cfg.TileCount = tileCount;
    cfg.UpdateTime = toDateTime(s.updated, 0.4375);
    // Must name the same folder that makeLibrary uses for this library's files in the archive.
    cfg.Rootpath.assign(QStringLiteral("Tilelibs/") + s.folder + QLatin1Char('/'));
    cfg.Name.assign(s.name);
    cfg.Brand.assign(s.brand);
    cfg.Material.assign(s.material);
    cfg.Manufacturer.assign(s.manufacturer);
    cfg.Shipinfo.assign(s.ship);
    cfg.MOQinfo.assign(s.moq);
    cfg.OrderLink.assign(s.link);
    cfg.Memo.assign(s.memo);
}

void makeLibrary(const TLibSpec &s, std::vector<TGenFile> &out)
{
    // Pictures are drawn in palette order from one generator seeded by the spec, so the same spec
    // always yields the same bytes.
    const int n = int(s.palette.size());
    TRng rng(s.seed);
    std::vector<QImage> samples;
    std::vector<QColor> colors;
    std::set<QRgb> used;
    for (int i = 0; i < n; ++i) {
        samples.push_back(drawTile(s.palette[size_t(i)], s.surface, rng));
        // A tile's colour is the mean of its picture, so matching agrees with what is drawn.
        QColor c = meanColor(samples.back());
        while (used.count(c.rgb()))  // keep every tile colour distinct
            c.setBlue(c.blue() < 255 ? c.blue() + 1 : 0);
        used.insert(c.rgb());
        colors.push_back(c);
    }

    auto lib = std::make_unique<TTilelib2022>();
    // Zeroing the whole structure first means every field not set below, and any padding, is zero
    // in the written byte image.
    std::memset(static_cast<void *>(lib.get()), 0, sizeof(TTilelib2022));
    fillHeader(lib->Cfg, s, n);
    lib->TileCount = n;
    for (int i = 0; i < n; ++i) {
        TTile2022 &t = lib->Tiles[i];
        t.Sample.PicCount = 1;
        // The tile's square in the srcmap strip: tile i covers x from i * 100 to (i + 1) * 100.
        t.Sample.PicSrcRect = TRect{i * SampleSize, 0, (i + 1) * SampleSize, SampleSize};
        const int32_t index = i;
        // The index is copied in byte for byte.
        std::memcpy(t.Sample.PicPos, &index, sizeof(index));
        // Codes are the prefix and a three-digit one-based number, such as D10-001.
        const QString code = QStringLiteral("%1-%2").arg(s.codePrefix).arg(i + 1, 3, 10, QLatin1Char('0'));
        t.Sample.SrcFilename.assign(QStringLiteral("samples/%1.png").arg(code));
        const QColor &c = colors[size_t(i)];
        t.RGB.R = uint8_t(c.red());
        t.RGB.G = uint8_t(c.green());
        t.RGB.B = uint8_t(c.blue());
        t.RGB.A = 255;
        // Grey level from the 299 / 587 / 114 luma weights, rounded. Example: pure red gives
        // (76245 + 500) / 1000 = 76.
        t.RGB.GS = uint8_t((c.red() * 299 + c.green() * 587 + c.blue() * 114 + 500) / 1000);
        t.usecount = 0;
        t.ItemEnable = 1;
        t.Costof1000pc = s.cost1;
        t.ShortName.assign(code);
    }

    // One strip with each tile in its slot, in the same order as PicSrcRect. fastmap is the same
    // strip at 10 pixels per tile.
    QImage srcmap(n * SampleSize, SampleSize, QImage::Format_RGB32);
    {
        QPainter p(&srcmap);
        for (int i = 0; i < n; ++i)
            p.drawImage(i * SampleSize, 0, samples[size_t(i)]);
    }
    const QImage fastmap =
        srcmap.scaled(n * FastSize, FastSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const QString dir = QStringLiteral("Tilelibs/") + s.folder + QLatin1Char('/');
    // The library file is the raw bytes of the zeroed and filled structure.
    out.push_back({dir + QStringLiteral("tilelib.dat"),
                   QByteArray(reinterpret_cast<const char *>(lib.get()), qsizetype(sizeof(TTilelib2022)))});
    out.push_back({dir + QStringLiteral("srcmap.jpg"), encode(srcmap, "JPG", 92)});
    out.push_back({dir + QStringLiteral("fastmap.bmp"), encode(fastmap, "BMP")});
    out.push_back({dir + QStringLiteral("pickermap3248.bmp"), encode(pickerMap(samples, 1), "BMP")});
    out.push_back({dir + QStringLiteral("pickermap6496.bmp"), encode(pickerMap(samples, 2), "BMP")});
    out.push_back({dir + QStringLiteral("defaultpattern.png"), encode(defaultPattern(samples, colors, s.shape), "PNG")});
}

QByteArray infoIni(const std::vector<TLibSpec> &libs)
{
    QByteArray ini;
    ini += "[head]\n";
    ini += "name=Quorvani 2026 sample tile libraries\n";
    ini += "version=202301\n";
    // count is the number of libraries, and default names the folder of the first spec.
    ini += "count=" + QByteArray::number(qsizetype(libs.size())) + "\n";
    ini += "default=demo10\n";
    for (const TLibSpec &s : libs) {
        ini += "\n[" + s.folder.toUtf8() + "]\n";
        ini += "name=" + s.name.toUtf8() + "\n";
        ini += "material=" + s.material.toUtf8() + "\n";
        // tiles is the palette length, which matches the TileCount that makeLibrary writes.
        ini += "tiles=" + QByteArray::number(qsizetype(s.palette.size())) + "\n";
    }
    return ini;
}

}  // namespace

std::vector<TGenFile> MakeSampleTileLibs()
{
    // Each library appends its six files in turn, so the archive order follows the spec order.
    const std::vector<TLibSpec> libs = librarySpecs();
    std::vector<TGenFile> out;
    for (const TLibSpec &s : libs)
        makeLibrary(s, out);
    // Last, so an extraction that stops early leaves no "info.ini" and is tried again.
    out.push_back({QStringLiteral("Tilelibs/info.ini"), infoIni(libs)});
    return out;
}

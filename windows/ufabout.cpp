/*
 * Builds the about window: a fixed-size, always-on-top frame with two generated mosaic pictures,
 * title and text labels, and three buttons. The pictures are computed at construction by
 * mosaicPicture, which scatters pseudo-random sites, colours each site by its place through
 * tileColour, and gives each pixel the colour of its nearest site, or grout where two sites are
 * almost equally near. The homepage button opens whatever HomePageAddress holds when clicked, and
 * the close button closes the window. The buttons reach their handlers through ConnectGuarded.
 */
#include "ufabout.h"

#include "AppHandler.h"
#include "fOpen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

Tfabout *fabout = nullptr;

// A reserved placeholder until the product has its public site.
const char *const DefaultHomePageAddress = "https://quorvani.example/";
// An assignable copy of the constant default. Button3Click reads this copy, not the constant.
QString HomePageAddress = QString::fromLatin1(DefaultHomePageAddress);

namespace {
// The colour of a cell from its site position in a w by h picture, checked in order: sun disc,
// then sea below 0.55 h, then sky. The sun test comes first so the disc stays round over the sea.
// For 300 by 400 the disc has radius 48 around (165, 180) and reaches row 228, while the sea
// starts at row 220.
QColor tileColour(double x, double y, double w, double h)
{
    // A sunset: warm sky above, a sun, dark sea below.
    const double sunX = w * 0.55, sunY = h * 0.45;
    const double d = std::hypot(x - sunX, y - sunY);
    if (d < w * 0.16)
        return QColor::fromHsvF(0.12, 0.85, 1.0);
    if (y > h * 0.55) {
        // t runs from 0 at the horizon to 1 at the bottom edge, so the sea's brightness falls from
        // 0.75 to 0.30.
        const double t = (y - h * 0.55) / (h * 0.45);
        return QColor::fromHsvF(0.58, 0.7, 0.75 - 0.45 * t);
    }
    // In the sky, t runs 0 at the top to 1 at the horizon. For example, y = 0 gives hue 0.75,
    // saturation 0.55, value 0.65, and the horizon gives hue 0.05, saturation 0.85, value 1.0.
    const double t = y / (h * 0.55);
    return QColor::fromHsvF(0.75 - 0.7 * t > 0 ? 0.75 - 0.7 * t : 0.02, 0.55 + 0.3 * t, 0.65 + 0.35 * t);
}

// A small mosaic made of irregular cells with grout between them.
QPixmap mosaicPicture(int w, int h, int cells, unsigned seed)
{
    std::vector<QPointF> sites;
    unsigned s = seed;
    // A linear congruential step on 32-bit unsigned state, wrapping on overflow. It returns the
    // top 24 bits divided by 2^24, a value in [0, 1). The same seed always gives the same sites
    // and so the same picture.
    auto next = [&s]() {
        s = s * 1664525u + 1013904223u;
        return double(s >> 8) / double(1u << 24);
    };
    for (int i = 0; i < cells; ++i)
        sites.emplace_back(next() * w, next() * h);
    std::vector<QColor> colours;
    for (const QPointF &p : sites)
        colours.push_back(tileColour(p.x(), p.y(), w, h));
    // Every pixel is written below, so the image needs no fill first. qRgb gives full alpha.
    QImage img(w, h, QImage::Format_ARGB32);
    const QRgb grout = qRgb(235, 230, 220);
    for (int y = 0; y < h; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // A brute-force search over all sites for each pixel, keeping the nearest and
            // second-nearest squared distance. For 300 by 400 with 160 sites that is 19.2 million
            // distance tests at construction.
            double best = 1e30, second = 1e30;
            int bi = 0;
            for (int i = 0; i < cells; ++i) {
                const double dx = sites[size_t(i)].x() - x, dy = sites[size_t(i)].y() - y;
                const double d = dx * dx + dy * dy;
                if (d < best) {
                    second = best;
                    best = d;
                    bi = i;
                } else if (d < second) {
                    second = d;
                }
            }
            // Near the bisector of two cells the two distances differ by little. A difference
            // under 2 pixels marks a grout line about 2 pixels wide between cells.
            row[x] = (std::sqrt(second) - std::sqrt(best) < 2.0) ? grout : colours[size_t(bi)].rgb();
        }
    }
    return QPixmap::fromImage(img);
}
}  // namespace

Tfabout::Tfabout(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fabout"));
    setWindowTitle(QStringLiteral("About"));
    // A fixed frame with only the close box, kept above the other windows.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(667, 468);

    Image_picture = new QLabel(this);
    Image_picture->setObjectName(QStringLiteral("Image_picture"));
    Image_picture->setFixedSize(300, 400);
    // Fixed seeds give the same picture and logo on every opening.
    Image_picture->setPixmap(mosaicPicture(300, 400, 160, 2026u));

    Image_logo = new QLabel(this);
    Image_logo->setObjectName(QStringLiteral("Image_logo"));
    Image_logo->setFixedSize(64, 64);
    Image_logo->setPixmap(mosaicPicture(64, 64, 14, 7u));

    Label_title = new QLabel(QStringLiteral("Quorvani 2026"), this);
    Label_title->setObjectName(QStringLiteral("Label_title"));
    QFont big = Label_title->font();
    // Doubles the label's current point size rather than setting an absolute one.
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setBold(true);
    Label_title->setFont(big);

    Label_version = new QLabel(QStringLiteral("Version 1.0"), this);
    Label_version->setObjectName(QStringLiteral("Label_version"));
    Label_date = new QLabel(QStringLiteral("Released 2026"), this);
    Label_date->setObjectName(QStringLiteral("Label_date"));
    Label_info = new QLabel(QStringLiteral(
        "A mosaic design tool. Draw the lines of a design over a source picture, "
        "trace its regions, fill them with tiles in a physics simulation, and "
        "render tile mosaics from a tile library or photo mosaics from a photo library."), this);
    Label_info->setObjectName(QStringLiteral("Label_info"));
    Label_info->setWordWrap(true);

    Button3 = new QPushButton(QStringLiteral("Visit Homepage"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button1 = new QPushButton(QStringLiteral("Visit Forum"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Close"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto *head = new QHBoxLayout;
    head->addWidget(Image_logo);
    head->addWidget(Label_title, 1);
    auto *text = new QVBoxLayout;
    text->addLayout(head);
    text->addSpacing(12);
    text->addWidget(Label_version);
    text->addWidget(Label_date);
    text->addSpacing(12);
    text->addWidget(Label_info);
    text->addStretch(1);
    text->addWidget(Button3);
    text->addWidget(Button1);
    text->addSpacing(12);
    text->addWidget(Button2);

    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(16, 16, 16, 16);
    main->setSpacing(20);
    // The picture stays top-aligned on the left, and the text column takes all the spare width.
    main->addWidget(Image_picture, 0, Qt::AlignTop);
    main->addLayout(text, 1);

    ConnectGuarded(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    ConnectGuarded(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    ConnectGuarded(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void Tfabout::Button3Click() { TMisc::Open(HomePageAddress); }

void Tfabout::Button1Click()
{
    // There is no forum.
}

void Tfabout::Button2Click() { close(); }


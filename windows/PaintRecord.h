// What a paint handler draws, as a list of drawing commands: for each, a
// fingerprint of the command and of everything the painter's state lends it
// (pen, brush, font, opacity, transform, hints, clip), and the area its
// pixels can reach. Two records of one handler tell which part of the widget
// can differ between them, so that only that part is painted again.
#pragma once

#include <QRect>
#include <QRectF>
#include <QTransform>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

struct TPaintCommand {
    uint64_t Key = 0;
    QRectF Reach;       // in the recording painter's coordinates; vast when unknown
    double Pixels = 0;  // how far a cosmetic pen reaches beyond Reach, in device pixels
    // Painted under a clip that cuts it, the command may come out a level off
    // on its edges (the rasterizer cuts wide lines and fills at the clip's
    // bounds); it is painted whole or not at all. Thin strokes, text and
    // pictures come out the same under any clip.
    bool Whole = false;
    bool operator==(const TPaintCommand &o) const { return Key == o.Key; }
};

class TPaintRecord {
public:
    // Runs Paint on a painter that draws nothing and keeps its commands; the
    // painter measures text as a device of the given logical dots per inch
    // does. DeviceScale: device pixels per unit of the painter's coordinates.
    void Record(const std::function<void(QPainter &)> &Paint, double DeviceScale = 1.0, int DpiX = 96,
                int DpiY = 96);
    // Where the pixels drawn by this record and by Other can differ, on a
    // device that the painter's coordinates reach through ToDevice, within
    // Whole: every command between their common beginning and common end, in
    // either. Whole when either has recorded nothing yet.
    QRect ChangedSince(const TPaintRecord &Other, const QTransform &ToDevice, const QRect &Whole) const;
    // Area grown until no command of this record that must be painted whole
    // is cut by it.
    QRect Uncut(const QRect &Area, const QTransform &ToDevice, const QRect &Whole) const;
    bool Empty() const { return m_valid && m_commands.empty(); }
    bool Valid() const { return m_valid; }
    const std::vector<TPaintCommand> &Commands() const { return m_commands; }

private:
    std::vector<TPaintCommand> m_commands;
    bool m_valid = false;  // false: nothing recorded yet, everything differs
};

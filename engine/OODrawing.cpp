#include "OODrawing.h"

#include "ooGlassCrack.h"

#include <algorithm>
#include <cmath>

Tprjcfg Prjcfg;
bool ProjectOpen = false;
float DrawingPPI = 50.8f;
Tdrawing LineDrawing;
Tooline *WorkLine = nullptr;
Tooline *WorkLine2 = nullptr;
TooPainting *Painting = nullptr;
TooElement *WorkElement = nullptr;

TNewLine InitNewLine()
{
    TNewLine l;
    l.empty = true;
    l.Selected = false;
    l.Color = 0xFF000000;
    l.CPCount = 0;
    l.PCount = 0;
    l.hooked = false;
    return l;
}

void NewProject(const QString &name, int32_t widthPx, int32_t heightPx, float ppi)
{
    Prjcfg.name.assign(name);
    Prjcfg.WidthPx = widthPx;
    Prjcfg.HeightPx = heightPx;
    DrawingPPI = ppi;
    Prjcfg.Centerpx = TPointF(float(widthPx * 0.5), float(heightPx * 0.5));
    Prjcfg.ppi = ppi;
    Prjcfg.WidthMM = float(double(widthPx) / double(ppi) * 25.4);
    Prjcfg.HeightMM = float(double(heightPx) / double(ppi) * 25.4);
    Prjcfg.RulerSpacepx = 100;
    Prjcfg.HCC = int32_t(std::ceil(widthPx / 100.0));
    Prjcfg.VCC = int32_t(std::ceil(double(heightPx) / Prjcfg.RulerSpacepx));
    LineDrawing.BasicLineThick = 2.0;
    const TNewLine blank = InitNewLine();
    std::fill(std::begin(LineDrawing.Lines), std::end(LineDrawing.Lines), blank);
    if (Painting)
        Painting->clear();
    ResetCrackPaths();
    ProjectOpen = true;
}

void CreateDrawingObjects()
{
    // Created once for the whole run.
    if (!WorkLine)
        WorkLine = new Tooline();
    if (!WorkLine2)
        WorkLine2 = new Tooline();
    if (!WorkElement)
        WorkElement = new TooElement();
    if (!Painting)
        Painting = new TooPainting();
    Painting->BgColor = 0x00FFFFFF;
}

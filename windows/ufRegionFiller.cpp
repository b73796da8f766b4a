/*
 * Runs a small Box2D world in which the user drops, drags, freezes and deletes polygon tiles
 * inside the outline of one region of the cell plan, then writes the tiles back as cells of that
 * region. The world, its ground body, the drag joint, the tool mode and three copies of the region
 * outline are globals shared by the free functions and the TFormRF window. InitFiller must create
 * the world before LoadRegion builds the ground edges from the outline and turns the region's
 * stored cells into static tiles. A 30 ms timer then steps the world and redraws it, colouring
 * each body by type, sleep and overlap. Save Changes checks the plan's capacity first, then
 * replaces the region's cells with the tiles whose centres lie inside the outline.
 */
#include "ufRegionFiller.h"

#include "AppHandler.h"
#include "DialogSeam.h"
#include "FormUtils.h"
#include "Unit1.h"

#include "OOBasic2026.h"
#include "UPhysics2DHelper.h"
#include "ooDataBridge.h"

#include <box2d/b2_distance.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

TFormRF *FormRF = nullptr;

// Owned world. ResetFillerWorld destroys and recreates it with the controller, so the raw pointers
// into it (FillerGround, FillerMouseJoint) must be cleared at the same time.
std::unique_ptr<Tb2World> FillerWorld;
// Body that holds the outline's edges. It is null until BuildRegionBoundary runs, and again after
// a reset. Drag joints anchor to it.
b2Body *FillerGround = nullptr;
std::unique_ptr<Tb2ExplosionController> FillerController;
// Reused by PickTile. Its result holds only until the next pick.
TQueryCallback FillerQuery;
// The drag joint while a button holds a tile, null otherwise. It is cleared whenever its body or
// the world goes, because Box2D frees the joint with them.
b2MouseJoint *FillerMouseJoint = nullptr;
// Decides what a click on the view does. InitFiller starts in the picker mode.
TRFmouseMode FillerMode = TRFmouseMode::mmIdle;
// 1 after the Move tool, 2 after the Add tool. Clicking Add while it is already the last tool
// cycles the count.
int32_t FillerLastTool = 0;
// Tiles dropped per click in add mode. It cycles 1, 10, 50, then back to 1.
int32_t FillerAddCount = 1;
// Gravity in world units per second squared. A dial click sets it with length 9.8. Shake reverses
// only the world's own gravity, not this value.
TVector2 FillerGravity{0.0, 9.8};
// Needle angle in radians, with y pointing down the screen. pi/2 points straight down, matching
// gravity (0, 9.8).
float GravityDialAngle = float(std::numbers::pi / 2);
// Read from the Scale box on every timer tick.
float FillerZoom = 1.0f;
// View pixels per world unit at zoom 1. It undoes the 0.01 factor that turns region coordinates
// into world units.
float FillerUnitScale = 100.0f;
// The outline as given, in the frame of its own box corner and WorkScale.
TGiantPoly FillerRegion;
int32_t FillerRegionIndex = 0;
// The outline scaled by WorkScaleInv.
TGiantPoly FillerScaledRegion;
// The scaled outline shifted so its box starts at (0, 0). BodyLocalCenter and the view's size work
// in this frame.
TGiantPoly FillerLocalRegion;
// Set once BuildRegionBoundary has run. Delete All and Save Changes do nothing region-related
// until then.
bool FillerHasRegion = false;
// Set by any edit to the world, cleared by LoadRegion and SaveChanges. When tiles exist, it
// decides whether leaving must ask first.
bool FillerChanged = false;
TOverlapSearch FillerOverlapSearch = TOverlapSearch::BroadPhase;

namespace {
// Pixels left blank above and left of the world. WorldToView adds it and ViewToWorld removes it.
constexpr float ViewMargin = 50.0f;
// Opaque ARGB colours for the body states that DrawBodies picks from.
constexpr QRgb ColorStatic = 0xFF0000FFu;
constexpr QRgb ColorAwake = 0xFF000000u;
constexpr QRgb ColorAsleep = 0xFF00FF00u;
constexpr QRgb ColorOverlap = 0xFFFF0000u;
// Side of the square gravity dial. Image2MouseDown and DrawGravityDial use 64, half of it, as the
// centre.
constexpr int DialSize = 128;
// Shapes closer than this (world units) overlap: the distance routine stops
// within Box2D's epsilon of the origin.
constexpr float ShapeContactDistance = 10.0f * b2_epsilon;
// Cells from elsewhere may hold any number; a tile far beyond any picture is refused
// before Box2D's single precision overflows.
constexpr float MaxWorldCoordinate = 1.0e6f;

// Box2D works in single precision, so the double gravity is narrowed here.
b2Vec2 gravityVec() { return b2Vec2(float(FillerGravity.x), float(FillerGravity.y)); }

// The polygon of a tile shape in world units (see AddTiles).
std::optional<b2PolygonShape> tileShape(int32_t ShapeIndex, float w, float h)
{
    // Tile width in world units: w pixels times 0.01. Shapes 2 to 5 are built from width alone, so
    // h has no effect on them.
    const float s = float(double(w) * 0.01);
    // Yields nullopt when SetPolygonVertices reports that it cannot build the polygon, so callers
    // never create a body from a refused shape.
    auto polygon = [](std::initializer_list<b2Vec2> pts) -> std::optional<b2PolygonShape> {
        b2PolygonShape shape;
        if (!SetPolygonVertices(shape, pts.begin(), int32_t(pts.size())))
            return std::nullopt;
        return shape;
    };
    // Takes half extents in world units and gives a box centred on the body origin.
    auto box = [&polygon](double hx, double hy) {
        const float x = float(hx), y = float(hy);
        return polygon({{-x, -y}, {x, -y}, {x, y}, {-x, y}});
    };
    // The index is the shape combo's row; any row not listed gets the full rectangle. Example: w =
    // h = 15 gives a 0.15 by 0.15 box, and row 1 gives 0.075 by 0.15.
    switch (ShapeIndex) {
    case 1:
        return box(double(w) * 0.005 / 2, double(h) * 0.01 / 2);
    case 2:
        // Right angle at (-s/2, s/2), with both legs s long.
        return polygon({{-s / 2, -s / 2}, {s / 2, s / 2}, {-s / 2, s / 2}});
    case 3:
        // Base s and height s/2. The vectors from the apex, (s/2, s/2) and (-s/2, s/2), are
        // perpendicular, so the right angle sits at the apex.
        return polygon({{0.0f, -s / 4}, {s / 2, s / 4}, {-s / 2, s / 4}});
    case 4:
        // 0.57735 is 1/sqrt(3), the ratio of an equilateral triangle's circumradius to its side.
        return BuildRegularPolygonShape(3, float(double(w) * 0.01 * 0.57735));
    case 5:
        // 0.25882 and 0.96593 (0.46593 + 0.5) are sin and cos of 15 degrees. Both long sides are
        // therefore s, and the apex angle is 30 degrees.
        return polygon({{0.0f, -0.46593f * s}, {0.25882f * s, 0.5f * s}, {-0.25882f * s, 0.5f * s}});
    default:
        return box(double(w) * 0.01 / 2, double(h) * 0.01 / 2);
    }
}

// Builds one body with a single polygon fixture (density 0.1, restitution 0.5). Dropped tiles and
// cells loaded from the plan share these properties, and the 0.2 damping lets stacks come to rest
// and fall asleep.
b2Body *addTileBody(const b2PolygonShape &shape, b2BodyType type, const b2Vec2 &pos, float angle)
{
    b2BodyDef def;
    def.type = type;
    def.position = pos;
    def.angle = angle;
    def.linearDamping = 0.2f;
    def.angularDamping = 0.2f;
    def.fixedRotation = false;
    def.gravityScale = 1.0f;
    b2Body *body = FillerWorld->CreateBody(&def);
    b2Fixture *f = body->CreateFixture(&shape, 0.1f);
    f->SetRestitution(0.5f);
    return body;
}

// In this world only the ground carries edges, so the overlap tests use this to skip the outline.
bool isEdge(const b2Fixture *f) { return f->GetType() == b2Shape::e_edge; }

// A polygon's corners in world units, as the distance routine computes them,
// and their box.
struct TWorldPolygon {
    b2Vec2 v[b2_maxPolygonVertices];
    int32 n = 0;
    b2Vec2 lo{b2_maxFloat, b2_maxFloat}, hi{-b2_maxFloat, -b2_maxFloat};
};

TWorldPolygon worldPolygon(const b2PolygonShape &Shape, const b2Transform &Xf)
{
    TWorldPolygon w;
    w.n = Shape.m_count;
    for (int32 i = 0; i < w.n; ++i) {
        w.v[i] = b2Mul(Xf, Shape.m_vertices[i]);
        w.lo = b2Min(w.lo, w.v[i]);
        w.hi = b2Max(w.hi, w.v[i]);
    }
    return w;
}

// Whether a line keeps the two polygons well apart: farther than any rounding of
// the distance routine could bridge, so it would not find them overlapping
// either. It works on the same corners (local corners moved by b2Mul in single
// precision) and finds its witness points within them, and a projection onto a
// line never brings two points closer. Tiles at rest keep their skins, about a
// hundredth of a world unit, between them: most neighbours pass here.
bool polygonsFarApart(const TWorldPolygon &A, const TWorldPolygon &B)
{
    const b2Vec2 &aLo = A.lo, &aHi = A.hi, &bLo = B.lo, &bHi = B.hi;
    // The largest coordinate magnitude of either box scales the margin with float spacing. A NaN
    // or infinite corner makes this non-finite, and the function then leaves the decision to the
    // distance routine.
    const double reach = std::max({std::fabs(double(aLo.x)), std::fabs(double(aLo.y)), std::fabs(double(aHi.x)),
                                   std::fabs(double(aHi.y)), std::fabs(double(bLo.x)), std::fabs(double(bLo.y)),
                                   std::fabs(double(bHi.x)), std::fabs(double(bHi.y))});
    if (!std::isfinite(reach))
        return false;
    // An absolute margin plus a relative one. Corners near 10 units give 1.0e-3 + 1.0e-4 = 1.1e-3,
    // far above float spacing there (about 1e-6) and below the hundredth that resting skins keep.
    const double apart = 1.0e-3 + 1.0e-5 * reach;
    // The two axes first, then every edge normal.
    if (double(bLo.x) - aHi.x > apart || double(aLo.x) - bHi.x > apart || double(bLo.y) - aHi.y > apart ||
        double(aLo.y) - bHi.y > apart)
        return true;
    // Separating-axis test over p's edges. Box2D stores polygons counter-clockwise, so (dy, -dx)
    // is each edge's outward normal, left unnormalised.
    auto separates = [apart](const b2Vec2 *p, int32 np, const b2Vec2 *q, int32 nq) {
        for (int32 i = 0; i < np; ++i) {
            const b2Vec2 &p0 = p[i], &p1 = p[i + 1 < np ? i + 1 : 0];
            const double nx = double(p1.y) - double(p0.y), ny = double(p0.x) - double(p1.x);
            double qMin = std::numeric_limits<double>::infinity();
            for (int32 k = 0; k < nq; ++k)
                qMin = std::min(qMin, (double(q[k].x) - p0.x) * nx + (double(q[k].y) - p0.y) * ny);
            // Written as a negation so a NaN projection also moves on to the next edge.
            if (!(qMin > 0.0))
                continue;
            // Starts at 0 because p0 itself projects to 0.
            double pMax = 0.0;
            for (int32 k = 0; k < np; ++k)
                pMax = std::max(pMax, (double(p[k].x) - p0.x) * nx + (double(p[k].y) - p0.y) * ny);
            const double gap = qMin - pMax;
            // Squaring avoids a square root: gap/|n| > apart. Example: an edge of length 2 (|n|² =
            // 4) and a raw gap of 0.01 give a true gap of 0.005, and 1e-4 > 4 × 1.1e-3² holds.
            if (gap > 0.0 && gap * gap > apart * apart * (nx * nx + ny * ny))
                return true;
        }
        return false;
    };
    // Two convex polygons that are apart are split by an edge normal of one of them, so both
    // directions are tried.
    return separates(A.v, A.n, B.v, B.n) || separates(B.v, B.n, A.v, A.n);
}

// Broad-phase candidates for one fixture, each confirmed by ShapesOverlap.
class TOverlapQuery : public b2QueryCallback {
public:
    // Corners are computed once per fixture, because one query reports many candidates.
    TOverlapQuery(const b2Fixture *fixture, const b2Transform &xf, const b2AABB &box)
        : m_fixture(fixture), m_xf(xf), m_box(box), m_polygon(fixture->GetType() == b2Shape::e_polygon)
    {
        if (m_polygon)
            m_corners = worldPolygon(*static_cast<const b2PolygonShape *>(fixture->GetShape()), xf);
    }
    // Returning true keeps Box2D's query going. The fixture's own body and the ground are passed
    // over, and the first confirmed overlap stops the query.
    bool ReportFixture(b2Fixture *other) override
    {
        const b2Body *body = other->GetBody();
        if (body == m_fixture->GetBody() || isEdge(other))
            return true;
        // Most neighbours the fat boxes bring are plainly apart: this spares
        // them the distance routine.
        if (m_polygon && other->GetType() == b2Shape::e_polygon) {
            if (polygonsFarApart(m_corners,
                                 worldPolygon(*static_cast<const b2PolygonShape *>(other->GetShape()), body->GetTransform())))
                return true;
        } else {
            // Shapes whose own boxes (skin included) are apart cannot overlap.
            b2AABB box;
            // The last argument is the child index; polygons have only child 0.
            other->GetShape()->ComputeAABB(&box, body->GetTransform(), 0);
            if (!b2TestOverlap(box, m_box))
                return true;
        }
        if (ShapesOverlap(m_fixture->GetShape(), other->GetShape(), 0, 0, m_xf, body->GetTransform())) {
            found = true;
            return false;
        }
        return true;
    }
    // Read by BodyOverlapsAny after QueryAABB returns.
    bool found = false;

private:
    const b2Fixture *m_fixture;
    b2Transform m_xf;
    b2AABB m_box;
    // Tells whether m_corners was filled; the pre-test only runs when both fixtures are polygons.
    bool m_polygon;
    TWorldPolygon m_corners;
};

// Draws each shape at the default 15 by 15 size. Shapes that tileShape refuses get a transparent
// blank icon.
QIcon shapeIcon(int32_t ShapeIndex)
{
    QImage img(48, 48, QImage::Format_ARGB32);
    img.fill(0u);
    const std::optional<b2PolygonShape> shape = tileShape(ShapeIndex, 15.0f, 15.0f);
    if (shape) {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 2.0));
        p.setBrush(QColor(0xFF, 0xC0, 0x40));
        QPolygonF poly;
        for (int32 i = 0; i < shape->m_count; ++i)  // 0.15 world units across 40 pixels
            poly << QPointF(24.0 + shape->m_vertices[i].x * 260.0, 24.0 + shape->m_vertices[i].y * 260.0);
        p.drawPolygon(poly);
    }
    return QIcon(QPixmap::fromImage(img));
}

// The range is set before the value so a start value above Qt's default maximum of 99.99 is not
// clamped.
QDoubleSpinBox *makeNumberBox(QWidget *parent, const char *name, double min, double max, double value, int decimals)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDecimals(decimals);
    box->setRange(min, max);
    box->setValue(value);
    return box;
}

QToolButton *makeToolButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    // Checkable, so the exclusive button group can keep one tool pressed.
    b->setCheckable(true);
    return b;
}
}  // namespace

// ---- Point query ----

void TQueryCallback::Initizlize(const b2Vec2 &point)
{
    m_point = point;
    m_fixture = nullptr;
}

// Passes over kinematic bodies and fixtures that do not contain the point; Box2D edges never
// contain a point, so the ground is never picked. The first hit stops the query.
bool TQueryCallback::ReportFixture(b2Fixture *fixture)
{
    if (fixture->GetBody()->GetType() == b2_kinematicBody || !fixture->TestPoint(m_point))
        return true;
    m_fixture = fixture;
    return false;
}

// Box2D's broad phase needs a box. 0.002 units (0.2 pixels at zoom 1) around the point finds the
// candidates, and TestPoint decides.
b2Body *PickTile(const b2Vec2 &Point)
{
    FillerQuery.Initizlize(Point);
    b2AABB box;
    box.lowerBound = Point - b2Vec2(0.001f, 0.001f);
    box.upperBound = Point + b2Vec2(0.001f, 0.001f);
    FillerWorld->QueryAABB(&FillerQuery, box);
    return FillerQuery.m_fixture ? FillerQuery.m_fixture->GetBody() : nullptr;
}

// ---- World ----

void CreateFillerWorld()
{
    // Registers the controller with the world, so AddTiles can hand bodies to it.
    FillerWorld = std::make_unique<Tb2World>(gravityVec());
    FillerController = std::make_unique<Tb2ExplosionController>();
    FillerWorld->AddController(FillerController.get());
    FillerController->SetEnergy(500);
}

void ResetFillerWorld()
{
    FillerWorld.reset();  // its bodies leave the controller first
    FillerController.reset();
    // The ground and any joint died with the world; keeping the pointers would leave them
    // dangling.
    FillerGround = nullptr;
    FillerMouseJoint = nullptr;
    // The new world takes FillerGravity, so a reversal made by Shake does not carry over.
    CreateFillerWorld();
}

// One fixed 1/60 s step per 30 ms tick, with 6 velocity and 5 position iterations.
void FillerStep() { FillerWorld->Step(1.0f / 60.0f, 6, 5); }

// Drops one tile at (x, y) with angle 0, or returns null when the shape is refused or a coordinate
// is not finite. Repeated calls stack tiles on one point, and the solver pushes them apart.
b2Body *AddTiles(int32_t ShapeIndex, bool Frozen, float x, float y, float w, float h)
{
    const std::optional<b2PolygonShape> shape = tileShape(ShapeIndex, w, h);
    if (!shape || !std::isfinite(x) || !std::isfinite(y))
        return nullptr;
    b2Body *body = addTileBody(*shape, Frozen ? b2_staticBody : b2_dynamicBody, b2Vec2(x, y), 0.0f);
    FillerController->AddBody(body);  // keeps dynamic bodies only
    return body;
}

// The pointer is cleared before DestroyBody frees the joint with the body.
void DestroyFillerBody(b2Body *Body)
{
    // Box2D destroys the body's joints with it.
    if (FillerMouseJoint && (FillerMouseJoint->GetBodyA() == Body || FillerMouseJoint->GetBodyB() == Body))
        FillerMouseJoint = nullptr;
    FillerWorld->DestroyBody(Body);
}

// ---- Drawing ----

QPointF WorldToView(const b2Vec2 &P, float Zoom)
{
    return QPointF(float(P.x * FillerUnitScale) * Zoom + ViewMargin, float(P.y * FillerUnitScale) * Zoom + ViewMargin);
}

// The exact inverse of WorldToView, done in double: (200, 350) at zoom 1.5 gives back (1, 2).
b2Vec2 ViewToWorld(double X, double Y, float Zoom)
{
    const double f = double(FillerUnitScale) * double(Zoom);
    return b2Vec2(float((X - ViewMargin) / f), float((Y - ViewMargin) / f));
}

// The image is reallocated only when its size differs. Screen y grows downward, so an angle of
// pi/2 draws the needle straight down.
void DrawGravityDial(QImage &Bitmap)
{
    if (Bitmap.size() != QSize(DialSize, DialSize))
        Bitmap = QImage(DialSize, DialSize, QImage::Format_ARGB32);
    Bitmap.fill(0xFFFFFFFFu);
    QPainter p(&Bitmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0xFF000000u), 2.0));
    const double a = GravityDialAngle;
    p.drawLine(QPointF(64.0 * std::cos(a) + 64.0, 64.0 * std::sin(a) + 64.0), QPointF(64.0, 64.0));
    p.drawEllipse(QRectF(0.0, 0.0, DialSize, DialSize));
}

// Static bodies are tested first and never checked for overlap. An overlap outranks awake or
// asleep. Static bodies are filled; the others are drawn as outlines.
void DrawBodies(QPainter &Canvas, b2Body *Body, float Zoom, TOverlapSearch Search)
{
    QRgb color;
    if (Body->GetType() == b2_staticBody)
        color = ColorStatic;
    else if (BodyOverlapsAny(Body, Search))
        color = ColorOverlap;
    else
        color = Body->IsAwake() ? ColorAwake : ColorAsleep;
    const QColor c = QColor::fromRgba(color);
    // QPainter passes over a pen or brush equal to its own: bodies of one colour
    // in a row change nothing in its state.
    Canvas.setPen(QPen(c, 1.0));
    const QBrush brush = Body->GetType() == b2_staticBody ? QBrush(c) : QBrush(Qt::NoBrush);
    const b2Transform &xf = Body->GetTransform();
    for (const b2Fixture *f = Body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetType() == b2Shape::e_polygon) {
            const auto *poly = static_cast<const b2PolygonShape *>(f->GetShape());
            // A polygon never has more corners than Box2D's limit, so the array always fits.
            QPointF pts[b2_maxPolygonVertices];
            for (int32 i = 0; i < poly->m_count; ++i)
                pts[i] = WorldToView(b2Mul(xf, poly->m_vertices[i]), Zoom);
            if (Canvas.brush() != brush)
                Canvas.setBrush(brush);
            Canvas.drawPolygon(pts, poly->m_count);
        } else if (f->GetType() == b2Shape::e_edge) {
            // The ground lies at the origin: its edges need no transform.
            const auto *edge = static_cast<const b2EdgeShape *>(f->GetShape());
            Canvas.drawLine(WorldToView(edge->m_vertex1, Zoom), WorldToView(edge->m_vertex2, Zoom));
        }
    }
}

namespace {
// What the fast redraw last drew: the picture's cache key and every number the
// picture depends on (zoom, unit scale, and per body in drawing order its type,
// sleep, transform and shapes; the overlap colours follow from these). The same
// numbers again give the same pixels, so the picture is kept as it is.
struct TDrawnScene {
    // QImage's cacheKey changes with each modifying call on the image. The key taken after
    // painting matches next time only if nothing has touched the bitmap since.
    qint64 key = 0;
    std::vector<uint32_t> scene;
};
TDrawnScene LastDrawn;
// Kept between calls to reuse its capacity, and swapped with LastDrawn.scene after each fast draw.
std::vector<uint32_t> SceneScratch;

// Flattens the scene into 32-bit words. Floats go in as bit patterns, so equality is exact. Counts
// precede each list, so different bodies or shapes cannot give the same sequence.
void describeScene(std::vector<uint32_t> &Out, float Zoom)
{
    Out.clear();
    auto put = [&Out](float v) { Out.push_back(std::bit_cast<uint32_t>(v)); };
    put(Zoom);
    put(FillerUnitScale);
    for (const b2Body *b = FillerWorld->GetBodyList(); b; b = b->GetNext()) {
        uint32_t fixtures = 0;
        for (const b2Fixture *f = b->GetFixtureList(); f; f = f->GetNext())
            ++fixtures;
        // Box2D's body types are 0 to 2, so bit 0x100 can carry the awake flag.
        Out.push_back(uint32_t(b->GetType()) | (b->IsAwake() ? 0x100u : 0u));
        Out.push_back(fixtures);
        const b2Transform &xf = b->GetTransform();
        for (float v : {xf.p.x, xf.p.y, xf.q.s, xf.q.c})
            put(v);
        for (const b2Fixture *f = b->GetFixtureList(); f; f = f->GetNext()) {
            Out.push_back(uint32_t(f->GetType()));
            if (f->GetType() == b2Shape::e_polygon) {
                const auto *poly = static_cast<const b2PolygonShape *>(f->GetShape());
                Out.push_back(uint32_t(poly->m_count));
                for (int32 i = 0; i < poly->m_count; ++i) {
                    put(poly->m_vertices[i].x);
                    put(poly->m_vertices[i].y);
                }
            } else if (f->GetType() == b2Shape::e_edge) {
                const auto *edge = static_cast<const b2EdgeShape *>(f->GetShape());
                for (float v : {edge->m_vertex1.x, edge->m_vertex1.y, edge->m_vertex2.x, edge->m_vertex2.y})
                    put(v);
            }
        }
    }
}
}  // namespace

bool RedrawFiller(QImage &Bitmap, float Zoom, TOverlapSearch Search)
{
    // Example: an outline box 800 scaled units wide at zoom 1 gives 800 × 0.01 × 100 + 100 = 900
    // pixels, with the two 50-pixel margins included.
    const float scale = 0.01f * FillerUnitScale * Zoom;
    const int W = int(std::trunc(FillerLocalRegion.bound.Width() * scale + 100.0f));
    const int H = int(std::trunc(FillerLocalRegion.bound.Height() * scale + 100.0f));
    // An empty or inverted outline box gives no picture at all.
    if (W <= 0 || H <= 0)
        return false;
    // Only the broad-phase search skips unchanged scenes; all-pairs always redraws.
    const bool fast = Search == TOverlapSearch::BroadPhase;
    // Every pixel is opaque, where both formats hold the same values; QPainter
    // blends into the premultiplied one directly.
    const QImage::Format format = fast ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
    if (Bitmap.size() != QSize(W, H) || Bitmap.format() != format)
        Bitmap = QImage(W, H, format);
    if (Bitmap.isNull())
        return false;  // no memory for the view: keep the world as it is
    if (fast) {
        describeScene(SceneScratch, Zoom);
        // The same bitmap and the same numbers give the same pixels, so the draw is skipped.
        if (Bitmap.cacheKey() == LastDrawn.key && SceneScratch == LastDrawn.scene)
            return false;
    }
    Bitmap.fill(0xFFFFFFFFu);
    {
        QPainter p(&Bitmap);
        p.setRenderHint(QPainter::Antialiasing);
        for (b2Body *b = FillerWorld->GetBodyList(); b; b = b->GetNext())
            DrawBodies(p, b, Zoom, Search);
    }
    if (fast) {
        // A swap rather than a copy keeps the capacity of both buffers.
        std::swap(LastDrawn.scene, SceneScratch);
        LastDrawn.key = Bitmap.cacheKey();
    }
    return true;
}

// ---- Overlap ----

bool ShapesOverlap(const b2Shape *A, const b2Shape *B, int32 ChildA, int32 ChildB, const b2Transform &XfA,
                   const b2Transform &XfB)
{
    b2DistanceInput input;
    input.proxyA.Set(A, ChildA);
    input.proxyB.Set(B, ChildB);
    input.transformA = XfA;
    input.transformB = XfB;
    // The shapes themselves, without Box2D's skin: tiles resting on each other
    // touch only within their skins and do not count.
    input.useRadii = false;
    // With a count of 0, b2Distance starts from the first vertices instead of reusing an earlier
    // simplex.
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    // Testing the witness points against both shapes instead misses tiles that
    // lie exactly on top of each other: the witness is then a shared corner,
    // which single-precision point tests put on either side.
    return output.distance < ShapeContactDistance;
}

// Tests every pair of non-edge fixtures, using child 0. A null body on either side counts as no
// overlap.
bool BodiesOverlap(const b2Body *A, const b2Body *B)
{
    if (!A || !B)
        return false;
    for (const b2Fixture *fa = A->GetFixtureList(); fa; fa = fa->GetNext()) {
        if (isEdge(fa))
            continue;
        for (const b2Fixture *fb = B->GetFixtureList(); fb; fb = fb->GetNext())
            if (!isEdge(fb) &&
                ShapesOverlap(fa->GetShape(), fb->GetShape(), 0, 0, A->GetTransform(), B->GetTransform()))
                return true;
    }
    return false;
}

bool BodyOverlapsAny(const b2Body *Body, TOverlapSearch Search)
{
    // Tests this body against every other body. Drawing n bodies this way costs on the order of n²
    // distance checks.
    if (Search == TOverlapSearch::AllPairs) {
        for (const b2Body *b = FillerWorld->GetBodyList(); b; b = b->GetNext())
            if (b != Body && BodiesOverlap(Body, b))
                return true;
        return false;
    }
    // Two shapes that overlap have overlapping boxes, and the broad phase's fat
    // boxes hold every shape's current box: its candidates miss no overlap.
    const b2Transform &xf = Body->GetTransform();
    for (const b2Fixture *f = Body->GetFixtureList(); f; f = f->GetNext()) {
        if (isEdge(f))
            continue;
        b2AABB box;
        f->GetShape()->ComputeAABB(&box, xf, 0);
        TOverlapQuery query(f, xf, box);
        // The query stops as soon as found is set.
        FillerWorld->QueryAABB(&query, box);
        if (query.found)
            return true;
    }
    return false;
}

// ---- The region ----

float FillerZoomLimit(float Width, float Height)
{
    // With the unit scale at 100, a view of Width × zoom pixels stays within 8000. Example: a
    // width of 2000 gives 4, and a width of 1000 gives 8, which is capped to 5.
    const float fw = float(8000.0 / double(Width) * 0.01 * double(FillerUnitScale));
    const float fh = float(8000.0 / double(Height) * 0.01 * double(FillerUnitScale));
    const float f = std::min(fw, fh);
    // A zero size gives infinity, which the cap also turns into 5; NaN appears only for a NaN
    // size.
    return std::isnan(f) ? 5.0f : std::min(f, 5.0f);
}

// Needs an existing world. It stores the outline in its three frames, adds a new ground body with
// the outline's edges, and returns the zoom limit for the outline's size.
float BuildRegionBoundary(const TGiantPoly &Region, int32_t RegionIndex)
{
    FillerRegion = Region;
    FillerRegionIndex = RegionIndex;
    FillerHasRegion = true;
    FillerScaledRegion = ScaleGiantPoly(FillerRegion, WorkScaleInv);
    FillerLocalRegion = OffsetGiantPoly(
        FillerScaledRegion, TPointF(-FillerScaledRegion.bound.Left, -FillerScaledRegion.bound.Top));

    b2BodyDef def;
    FillerGround = FillerWorld->CreateBody(&def);
    const double left = FillerRegion.bound.Left, top = FillerRegion.bound.Top;
    // Turns outline point k into world units. Example: with WorkScaleInv 1, a point 500 to the
    // right of the box's left edge gives x = 5.
    auto q = [&](int32_t k) {
        return b2Vec2(float((FillerRegion.P[k].X - left) * WorkScaleInv * 0.01),
                      float((FillerRegion.P[k].Y - top) * WorkScaleInv * 0.01));
    };
    // The count is clamped to the point array. Edges join consecutive points only; no edge is
    // added from the last point back to the first.
    const int32_t ct = std::clamp(FillerRegion.ct, 0, MaxGiantPolyPoints);
    for (int32_t k = 1; k < ct; ++k) {
        const b2Vec2 a = q(k - 1), b = q(k);
        if (a == b || !a.IsValid() || !b.IsValid())
            continue;  // a repeated outline point makes no edge
        b2EdgeShape edge;
        // Two-sided, so tiles collide with the outline from either side.
        edge.SetTwoSided(a, b);
        FillerGround->CreateFixture(&edge, 1.0f);
    }
    return FillerZoomLimit(FillerLocalRegion.bound.Width(), FillerLocalRegion.bound.Height());
}

// Checks that a stored cell can become a tile: 3 to b2_maxPolygonVertices corners, a finite angle,
// coordinates under 1e6, and a polygon that SetPolygonVertices accepts. Each output pointer may be
// null; SaveChanges passes neither.
bool CellFitsTile(const TSimpleCell &Cell, b2PolygonShape *Shape, b2Vec2 *Origin)
{
    const TCellPoly &pe = Cell.PEShape;
    if (pe.pct < 3 || pe.pct > b2_maxPolygonVertices || !std::isfinite(Cell.PEangle))
        return false;
    b2Vec2 pts[b2_maxPolygonVertices];
    for (int32_t i = 0; i < pe.pct; ++i) {
        pts[i].Set(pe.p[i].X, pe.p[i].Y);
        if (!(std::fabs(pts[i].x) < MaxWorldCoordinate && std::fabs(pts[i].y) < MaxWorldCoordinate))
            return false;
    }
    b2PolygonShape shape;
    if (!SetPolygonVertices(shape, pts, pe.pct))
        return false;
    // Center is in the scaled frame. Times WorkScale it reaches the outline's frame; minus the box
    // corner and through WorkScaleInv it becomes local; times 0.01 it becomes world units. This
    // reverses how BodyToCell stores Center.
    const b2Vec2 center((Cell.Center.X * WorkScale - FillerRegion.bound.Left) * WorkScaleInv * 0.01f,
                        (Cell.Center.Y * WorkScale - FillerRegion.bound.Top) * WorkScaleInv * 0.01f);
    // The body origin goes where its centre of mass lands on the cell's centre.
    const b2Vec2 origin = center - b2Mul(b2Rot(Cell.PEangle), shape.m_centroid);
    if (!(std::fabs(origin.x) < MaxWorldCoordinate && std::fabs(origin.y) < MaxWorldCoordinate))
        return false;
    if (Shape)
        *Shape = shape;
    if (Origin)
        *Origin = origin;
    return true;
}

// Cells come back as static tiles, so they hold still while new tiles settle. A refused cell
// yields null.
b2Body *AddCellBody(const TSimpleCell &Cell)
{
    b2PolygonShape shape;
    b2Vec2 origin;
    if (!CellFitsTile(Cell, &shape, &origin))
        return nullptr;
    return addTileBody(shape, b2_staticBody, origin, Cell.PEangle);
}

// Only cells of the open region are loaded. Refused cells stay in the plan without a tile, and
// SaveChanges keeps them.
void LoadRegionCells()
{
    for (int32_t i = 0; i < std::clamp(CellPlan.ct, 0, CellPlanCapacity); ++i)
        if (CellPlan.Cells[i].RegionID == FillerRegionIndex)
            AddCellBody(CellPlan.Cells[i]);
}

// The ground has edge fixtures, and a tile's only fixture is a polygon; the first fixture tells
// them apart.
bool IsTileBody(const b2Body *Body)
{
    const b2Fixture *f = Body->GetFixtureList();
    return f && f->GetType() == b2Shape::e_polygon;
}

// False when nothing changed, when there is no world yet, or when no tile remains.
bool FillerHasUnsavedTiles()
{
    if (!FillerChanged || !FillerWorld)
        return false;
    for (const b2Body *b = FillerWorld->GetBodyList(); b; b = b->GetNext())
        if (IsTileBody(b))
            return true;
    return false;
}

// Box2D gives a dynamic body a proper centre. For others, the mass-weighted centre of the fixtures
// is computed in the body frame and then moved to world space. Without mass it falls back to the
// body origin.
b2Vec2 TileCenter(const b2Body *Body)
{
    if (Body->GetType() == b2_dynamicBody)
        return Body->GetWorldCenter();
    // Box2D gives a static body no mass and puts its centre at the origin.
    b2Vec2 sum(0.0f, 0.0f);
    float mass = 0.0f;
    for (const b2Fixture *f = Body->GetFixtureList(); f; f = f->GetNext()) {
        b2MassData md;
        f->GetMassData(&md);
        sum += md.mass * md.center;
        mass += md.mass;
    }
    if (!(mass > 0.0f))
        return Body->GetPosition();
    return b2Mul(Body->GetTransform(), (1.0f / mass) * sum);
}

// World units divided by 0.01 give the local outline frame that FillerLocalRegion uses.
TPointF BodyLocalCenter(const b2Body *Body)
{
    const b2Vec2 c = TileCenter(Body);
    return TPointF(float(double(c.x) / 0.01), float(double(c.y) / 0.01));
}

// Only the centre is tested, so a tile that sticks out past the outline still counts when its
// centre lies inside.
bool BodyInsideRegion(const b2Body *Body) { return PointInGiantPoly(BodyLocalCenter(Body), FillerLocalRegion); }

// Converts corners to pixels with FillerUnitScale and adds Offset. Each polygon fixture overwrites
// Poly, so the last one wins; with none, Poly is left as given.
void BodyWorldPolygon(TCellPoly &Poly, const b2Body *Body, TPointF Offset)
{
    const b2Transform &xf = Body->GetTransform();
    for (const b2Fixture *f = Body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetType() != b2Shape::e_polygon)
            continue;
        const auto *poly = static_cast<const b2PolygonShape *>(f->GetShape());
        Poly.pct = poly->m_count;
        for (int32 i = 0; i < poly->m_count; ++i) {
            const b2Vec2 w = b2Mul(xf, poly->m_vertices[i]);
            Poly.p[i] = TPointF(w.x * FillerUnitScale + Offset.X, w.y * FillerUnitScale + Offset.Y);
        }
    }
}

// Local corners in world units, the form that CellFitsTile reads back as PEShape when the region
// is opened again.
TCellPoly BodyLocalPolygon(const b2Body *Body)
{
    TCellPoly poly;
    for (const b2Fixture *f = Body->GetFixtureList(); f; f = f->GetNext()) {
        if (f->GetType() != b2Shape::e_polygon)
            continue;
        const auto *shape = static_cast<const b2PolygonShape *>(f->GetShape());
        poly.pct = shape->m_count;
        for (int32 i = 0; i < shape->m_count; ++i)
            poly.p[i] = TPointF(shape->m_vertices[i].x, shape->m_vertices[i].y);
    }
    return poly;
}

// Appends one cell and returns its index. It returns -1 when the centre lies outside the outline
// or the plan has no room. Centre, angle and polygon go in the scaled frame; the PE fields keep
// world units for reloading.
int32_t BodyToCell(const b2Body *Body, float Radius)
{
    const TPointF p = BodyLocalCenter(Body);
    if (!PointInGiantPoly(p, FillerLocalRegion) || CellPlan.ct < 0 || CellPlan.ct >= CellPlanCapacity)
        return -1;
    const b2Vec2 c = TileCenter(Body);
    const float angle = Body->GetAngle();
    const TPointF corner(FillerScaledRegion.bound.Left, FillerScaledRegion.bound.Top);
    TSimpleCell cell = InitCell();
    cell.Center = TPointF(p.X + corner.X, p.Y + corner.Y);
    cell.Angle = angle;
    cell.RegionID = FillerRegionIndex;
    BodyWorldPolygon(cell.Poly, Body, corner);
    cell.PEcenter = TPointF(c.x, c.y);
    cell.PEangle = angle;
    cell.PEShape = BodyLocalPolygon(Body);
    cell.Radius = Radius;
    CellPlan.Cells[CellPlan.ct] = cell;
    // Post-increment: the slot just written is returned, and the count grows by one.
    return CellPlan.ct++;
}

// ---- The window ----

TFormRF::TFormRF(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormRF"));
    setWindowTitle(QStringLiteral("Tile Filler"));
    resize(1057, 827);
    buildLayout();
    // The world is not created here. InitFiller does that, and the handlers expect it to have run.
    wireHandlers();
}

void TFormRF::buildLayout()
{
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setGeometry(8, 8, 800, 811);
    ScrollBox1->setBackgroundRole(QPalette::Dark);
    Image1 = new TLayerPaintBox;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setCursor(Qt::ArrowCursor);
    ScrollBox1->setWidget(Image1);

    // Left edge of the control column to the right of the view.
    const int x = 824;
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Gravity Direction"));
    Label2->setGeometry(x, 8, 220, 20);
    Image2 = new TLayerPaintBox(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->SetUnitSize(DialSize, DialSize);
    Image2->move(x, 32);

    SpeedButton_hand = makeToolButton(this, "SpeedButton_hand", QStringLiteral("Move"));
    SpeedButton_hand->setGeometry(x, 172, 105, 30);
    SpeedButton_hand->setChecked(true);
    SpeedButton_addtile = makeToolButton(this, "SpeedButton_addtile", QStringLiteral("Add 1"));
    SpeedButton_addtile->setGeometry(x + 115, 172, 105, 30);
    // Exclusive, so exactly one of the two tools shows as pressed.
    auto *groupB = new QButtonGroup(this);
    groupB->addButton(SpeedButton_hand);
    groupB->addButton(SpeedButton_addtile);
    groupB->setExclusive(true);

    ComboBox_shape = new QComboBox(this);
    ComboBox_shape->setObjectName(QStringLiteral("ComboBox_shape"));
    ComboBox_shape->setIconSize(QSize(48, 48));
    const QString names[] = {QStringLiteral("Rectangle"),         QStringLiteral("Half Width Rectangle"),
                             QStringLiteral("90-45-45 Triangle"), QStringLiteral("90-45-45 Small"),
                             QStringLiteral("Eq. Triangle "),     QStringLiteral("30-75-75 Triangle")};
    // The six rows line up with tileShape's indexes 0 to 5, with row 0 as the full rectangle.
    for (int i = 0; i < 6; ++i)
        ComboBox_shape->addItem(shapeIcon(i), names[i]);
    ComboBox_shape->setCurrentIndex(0);
    ComboBox_shape->setGeometry(x, 212, 220, 56);

    auto labelled = [this, x](const char *text, int y, QDoubleSpinBox *box) {
        auto *l = new QLabel(QString::fromLatin1(text), this);
        l->setGeometry(x, y, 60, 26);
        box->setGeometry(x + 70, y, 150, 26);
    };
    NumberBox_basesizew = makeNumberBox(this, "NumberBox_basesizew", 5.0, 10000.0, 15.0, 2);
    labelled("Width", 280, NumberBox_basesizew);
    NumberBox_basesizeh = makeNumberBox(this, "NumberBox_basesizeh", 5.0, 10000.0, 15.0, 2);
    labelled("Height", 312, NumberBox_basesizeh);
    // LoadRegion lowers the maximum to the outline's zoom limit.
    NumberBox_scale = makeNumberBox(this, "NumberBox_scale", 0.1, 5.0, 1.0, 2);
    NumberBox_scale->setSingleStep(0.1);
    labelled("Scale", 350, NumberBox_scale);

    Button3 = MakeButton(this, "Button3", QStringLiteral("Shake"));
    Button3->setGeometry(x, 392, 220, 30);
    Button_freeze = MakeButton(this, "Button_freeze", QStringLiteral("Freeze"));
    Button_freeze->setGeometry(x, 430, 105, 30);
    ButtonUnfreeze = MakeButton(this, "ButtonUnfreeze", QStringLiteral("Unfreeze"));
    ButtonUnfreeze->setGeometry(x + 115, 430, 105, 30);
    Button5 = MakeButton(this, "Button5", QStringLiteral("Delete Free "));
    Button5->setGeometry(x, 468, 105, 30);
    Button1 = MakeButton(this, "Button1", QStringLiteral("Delete All"));
    Button1->setGeometry(x + 115, 468, 105, 30);
    Button4 = MakeButton(this, "Button4", QStringLiteral("Save Changes"));
    Button4->setGeometry(x, 514, 220, 36);

    Label3 = MakeLabel(this, "Label3", QStringLiteral("Debug"));
    Label3->setGeometry(x, 566, 220, 20);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setGeometry(x, 590, 220, 229);

    // Started when the window shows and stopped when it hides.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(30);
}

void TFormRF::wireHandlers()
{
    // Every click handler runs inside RunGuarded.
    auto on = [this](QAbstractButton *b, void (TFormRF::*handler)()) {
        connect(b, &QAbstractButton::clicked, this, [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    };
    on(SpeedButton_hand, &TFormRF::SpeedButton_handClick);
    on(SpeedButton_addtile, &TFormRF::SpeedButton_addtileClick);
    on(Button3, &TFormRF::Button3Click);
    on(Button1, &TFormRF::Button1Click);
    on(Button5, &TFormRF::Button5Click);
    on(Button_freeze, &TFormRF::Button_freezeClick);
    on(ButtonUnfreeze, &TFormRF::ButtonUnfreezeClick);
    on(Button4, &TFormRF::Button4Click);
    connect(ComboBox_shape, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded([this] { ComboBox_shapeChange(); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { RunGuarded([this] { Timer1Timer(); }); });

    // Only copies the off-screen picture; all drawing happens in RedrawFiller.
    Image1->OnPaint = [this](QPainter &canvas, const QRectF &) { canvas.drawImage(QPointF(0, 0), Image1Bitmap); };
    Image1->OnMouseDown = [this](TMouseButton b, TShiftState s, float x, float y) {
        RunGuarded([=, this] { Image1MouseDown(b, s, x, y); });
    };
    Image1->OnMouseMove = [this](TShiftState s, float x, float y) { RunGuarded([=, this] { Image1MouseMove(s, x, y); }); };
    Image1->OnMouseUp = [this](TMouseButton b, TShiftState s, float x, float y) {
        RunGuarded([=, this] { Image1MouseUp(b, s, x, y); });
    };
    Image1->OnMouseWheel = [this](TShiftState s, int delta, bool &handled) {
        RunGuarded([=, this, &handled] { Image1MouseWheel(s, delta, handled); });
        handled = true;  // the scroll box never scrolls by wheel
    };
    Image2->OnPaint = [this](QPainter &canvas, const QRectF &) { canvas.drawImage(QPointF(0, 0), Image2Bitmap); };
    Image2->OnMouseDown = [this](TMouseButton b, TShiftState s, float x, float y) {
        RunGuarded([=, this] { Image2MouseDown(b, s, x, y); });
    };
}

void TFormRF::FormCreate() { InitFiller(); }

// Resets the tools and gravity, then creates the world. It must run once before LoadRegion.
void TFormRF::InitFiller()
{
    FillerMode = TRFmouseMode::mmTilePicker;
    FillerGravity = {0.0, 9.8};
    GravityDialAngle = float(std::numbers::pi / 2);
    FillerAddCount = 1;
    FillerLastTool = 0;
    FillerUnitScale = 100.0f;
    FillerZoom = float(NumberBox_scale->value());
    CreateFillerWorld();
    // A blank placeholder; the first redraw sizes the picture from the outline.
    Image1Bitmap = QImage(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    Image1Bitmap.fill(0xFFFFFFFFu);
    Image1->SetUnitSize(1000.0f, 1000.0f);
    // The dial stays blank until the first click on it draws the needle.
    Image2Bitmap = QImage(DialSize, DialSize, QImage::Format_ARGB32);
    Image2Bitmap.fill(0xFFFFFFFFu);
}

void TFormRF::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    RunGuarded([this] { FormShow(); });
}

void TFormRF::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    RunGuarded([this] { FormClose(); });
}

void TFormRF::FormShow() { Timer1->start(); }
void TFormRF::FormClose() { Timer1->stop(); }

// Reads the zoom, advances one step and redraws. A hidden window does nothing.
void TFormRF::Timer1Timer()
{
    if (!isVisible())
        return;
    FillerZoom = float(NumberBox_scale->value());
    FillerStep();
    RedrawView();
}

void TFormRF::RedrawView()
{
    // Skipped when RedrawFiller drew nothing new.
    if (!RedrawFiller(Image1Bitmap, FillerZoom))
        return;  // the picture shows the world as it is
    // The paint box is resized only when the picture's size changed, which keeps the scroll area's
    // extent in step.
    if (Image1->UnitWidth() != Image1Bitmap.width() || Image1->UnitHeight() != Image1Bitmap.height())
        Image1->SetUnitSize(Image1Bitmap.width(), Image1Bitmap.height());
    Image1->update();
}

// In picker mode, a click on a tile starts a single drag by joining the tile to the ground with a
// mouse joint. In add mode, it drops FillerAddCount tiles of the chosen shape at the point, static
// when Ctrl is held.
void TFormRF::Image1MouseDown(TMouseButton, TShiftState Shift, float X, float Y)
{
    const b2Vec2 p = ViewToWorld(X, Y, FillerZoom);
    if (FillerMode == TRFmouseMode::mmTilePicker) {
        if (FillerMouseJoint)
            return;
        b2Body *tile = PickTile(p);
        // Without a ground body the joint has nothing to hold on to: the tile stays put.
        if (!tile || !FillerGround)
            return;
        b2MouseJointDef def;
        def.bodyA = FillerGround;
        def.bodyB = tile;
        def.target = p;
        // Scaling with mass makes heavy and light tiles follow the pointer alike. The stiffness
        // comes from 20 Hz with damping ratio 0.1.
        def.maxForce = 1000.0f * tile->GetMass();
        b2LinearStiffness(def.stiffness, def.damping, 20.0f, 0.1f, def.bodyA, def.bodyB);
        FillerMouseJoint = static_cast<b2MouseJoint *>(FillerWorld->CreateJoint(&def));
        tile->SetAwake(true);
        FillerChanged = true;
    } else if (FillerMode == TRFmouseMode::mmTileAdd) {
        const float w = float(NumberBox_basesizew->value());
        const float h = float(NumberBox_basesizeh->value());
        const int32_t shape = ComboBox_shape->currentIndex();
        for (int32_t i = 0; i < FillerAddCount; ++i)
            if (AddTiles(shape, Shift.Ctrl, p.x, p.y, w, h))
                FillerChanged = true;
    }
}

// A plain move steers the dragged tile. Holding Shift turns each tile passed over dynamic, and
// holding Ctrl turns it static; while either is held, the drag target stays put.
void TFormRF::Image1MouseMove(TShiftState Shift, float X, float Y)
{
    const b2Vec2 p = ViewToWorld(X, Y, FillerZoom);
    if (FillerMode == TRFmouseMode::mmTilePicker && FillerMouseJoint && !Shift.Ctrl && !Shift.Shift)
        FillerMouseJoint->SetTarget(p);
    if (Shift.Shift || Shift.Ctrl) {
        const b2BodyType type = Shift.Shift ? b2_dynamicBody : b2_staticBody;
        b2Body *tile = PickTile(p);
        if (tile && tile->GetType() != type) {
            tile->SetType(type);
            FillerChanged = true;
        }
    }
}

// Any button release ends the drag.
void TFormRF::Image1MouseUp(TMouseButton, TShiftState, float, float)
{
    if (!FillerMouseJoint)
        return;
    FillerWorld->DestroyJoint(FillerMouseJoint);
    FillerMouseJoint = nullptr;
}

// The wheel only turns a dragged tile. The sign of the delta picks the torque's direction, and the
// size of the delta is ignored.
void TFormRF::Image1MouseWheel(TShiftState Shift, int WheelDelta, bool &Handled)
{
    Handled = true;
    if (Shift.Ctrl || Shift.Shift || !FillerMouseJoint || WheelDelta == 0)
        return;
    FillerMouseJoint->GetBodyB()->ApplyTorque(WheelDelta > 0 ? 0.001f : -0.001f, true);
}

void TFormRF::Image2MouseDown(TMouseButton, TShiftState, float X, float Y)
{
    // Direction from the dial centre to the click. Example: (64, 120) gives pi/2 and gravity (0,
    // 9.8); (8, 64) gives pi and (-9.8, 0).
    const double a = std::atan2(double(Y) - 64.0, double(X) - 64.0);
    FillerGravity = {9.8 * std::cos(a), 9.8 * std::sin(a)};
    GravityDialAngle = float(a);
    FillerWorld->SetGravity(gravityVec());
    FillerChanged = true;
    DrawGravityDial(Image2Bitmap);
    Image2->update();
}

void TFormRF::SpeedButton_handClick()
{
    FillerMode = TRFmouseMode::mmTilePicker;
    FillerLastTool = 1;
    SpeedButton_hand->setChecked(true);
}

// The first click after the Move tool only selects Add. Each further click cycles 1, 10, 50 and
// relabels the button.
void TFormRF::SpeedButton_addtileClick()
{
    FillerMode = TRFmouseMode::mmTileAdd;
    if (FillerLastTool == 2) {
        FillerAddCount = FillerAddCount == 1 ? 10 : FillerAddCount == 10 ? 50 : 1;
        SpeedButton_addtile->setText(QStringLiteral("Add ") + QString::number(FillerAddCount));
    }
    FillerLastTool = 2;
    SpeedButton_addtile->setChecked(true);
}

void TFormRF::ComboBox_shapeChange()
{
    const int i = ComboBox_shape->currentIndex();
    // The height box is enabled for rows 0, 1 and 5.
    NumberBox_basesizeh->setEnabled(i < 2 || i > 4);
}

// Wakes every body and reverses the world's gravity; a second click restores it. The dial and
// FillerGravity stay as they are.
void TFormRF::Button3Click()
{
    for (b2Body *b = FillerWorld->GetBodyList(); b; b = b->GetNext())
        b->SetAwake(true);
    FillerWorld->SetGravity(-FillerWorld->GetGravity());
    FillerChanged = true;
}

// Turns every body except the ground static; all tiles keep their places until unfrozen.
void TFormRF::Button_freezeClick()
{
    for (b2Body *b = FillerWorld->GetBodyList(); b; b = b->GetNext())
        if (b != FillerGround) {
            b->SetAwake(true);
            b->SetType(b2_staticBody);
        }
    FillerChanged = true;
}

void TFormRF::ButtonUnfreezeClick()
{
    for (b2Body *b = FillerWorld->GetBodyList(); b; b = b->GetNext())
        if (b != FillerGround) {
            b->SetAwake(true);
            b->SetType(b2_dynamicBody);
        }
    FillerChanged = true;
}

void TFormRF::Button5Click()
{
    for (b2Body *b = FillerWorld->GetBodyList(); b;) {
        // The next link is taken first, because a destroyed body's link is gone.
        b2Body *next = b->GetNext();
        if (b->GetType() == b2_dynamicBody) {
            DestroyFillerBody(b);
            FillerChanged = true;
        }
        b = next;
    }
}

// Builds the outline first, then loads the region's cells. Clearing FillerChanged keeps the loaded
// cells from counting as unsaved.
void TFormRF::LoadRegion(const TGiantPoly &Region, int32_t RegionIndex)
{
    NumberBox_scale->setMaximum(BuildRegionBoundary(Region, RegionIndex));
    LoadRegionCells();
    FillerChanged = false;
}

// Leaves an empty world with only the outline. The region's stored cells are not reloaded, so
// saving now replaces the cells that fit as tiles with the current tiles alone.
void TFormRF::Button1Click()
{
    ResetFillerWorld();
    FillerChanged = true;
    // Before any opening on a region there is no outline to rebuild: the world stays empty.
    if (FillerHasRegion)
        NumberBox_scale->setMaximum(BuildRegionBoundary(FillerRegion, FillerRegionIndex));
}

float TFormRF::CellRadius() const
{
    // Half the smaller size box. Example: 15 and 20 give 7.5.
    return float(std::min(NumberBox_basesizew->value(), NumberBox_basesizeh->value()) / 2.0);
}

// Needs room in the plan made beforehand. It appends one cell per tile whose centre lies inside
// the outline and reports the counts in the debug box.
int32_t TFormRF::SaveFillerCells()
{
    const float radius = CellRadius();
    int32_t added = 0, tiles = 0;
    for (b2Body *b = FillerWorld->GetBodyList(); b; b = b->GetNext())
        if (IsTileBody(b)) {
            ++tiles;
            if (BodyToCell(b, radius) >= 0)
                ++added;
        }
    // Room was made before, so a tile that gives no cell lies outside the outline.
    Memo1->appendPlainText(QStringLiteral("%1 tiles saved, %2 left out (outside the region).").arg(added).arg(tiles - added));
    return added;
}

void TFormRF::Button4Click() { SaveChanges(); }

bool TFormRF::KeepOrDropTiles()
{
    // True lets the caller go on. With no unsaved tiles, no question is asked.
    return !FillerHasUnsavedTiles() ||
           SaveOrDiscard(
               QStringLiteral("The tile filler holds tiles that are not saved with \"Save Changes\". Save them first?"),
               [this] { return SaveChanges(); }, QStringLiteral("Save Changes"));
}

bool TFormRF::SaveChanges()
{
    // Before any opening on a region there is nothing the tiles could replace.
    if (!FillerHasRegion)
        return false;
    // Cells of the region that could not come back as tiles are kept as they are.
    std::vector<TSimpleCell> kept;
    int32_t regionCells = 0;
    const int32_t ct = std::clamp(CellPlan.ct, 0, CellPlanCapacity);
    for (int32_t i = 0; i < ct; ++i)
        if (CellPlan.Cells[i].RegionID == FillerRegionIndex) {
            ++regionCells;
            if (!CellFitsTile(CellPlan.Cells[i]))
                kept.push_back(CellPlan.Cells[i]);
        }
    int32_t inside = 0;
    for (b2Body *b = FillerWorld->GetBodyList(); b; b = b->GetNext())
        if (IsTileBody(b) && BodyInsideRegion(b))
            ++inside;
    // Capacity is checked before anything is deleted, so a full plan leaves both the plan and the
    // world untouched. Example: 100 cells, 10 of them in the region with 2 refused, and 30 tiles
    // inside gives 100 − 10 + 2 + 30 = 122. The int64 sum cannot overflow.
    if (int64_t(ct) - regionCells + int64_t(kept.size()) + inside > CellPlanCapacity) {
        Dialogs().ShowMessage(QStringLiteral("The cell plan is full: it holds at most %1 cells. "
                                             "The tiles were not saved.")
                                  .arg(CellPlanCapacity));
        return false;
    }
    DeleteCellsOfRegion(FillerRegionIndex);
    // The refused cells go back right after the region's cells are removed, ahead of the new
    // tiles.
    for (const TSimpleCell &c : kept)
        CellPlan.Cells[CellPlan.ct++] = c;
    SaveFillerCells();
    FillerChanged = false;
    // The main window's mosaic is redrawn so it shows the new cells.
    if (Form1) {
        DrawTileMosaic(Form1->Image_mosaic->Bitmap, TPointF(0.0f, 0.0f), 0, 1.0f);
        Form1->Image_mosaic->update();
    }
    return true;
}

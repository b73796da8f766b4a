// The tile filler: tiles fall into one region in a physics simulation, and the
// settled tiles become the region's cells of the cell plan.
#pragma once

#include "Controls.h"
#include "UPhysics2DControllers.h"
#include "ooRegionTrace.h"
#include "uTileMosaic2026.h"

#include <QImage>
#include <QWidget>
#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;

// The filler's tools.
enum class TRFmouseMode { mmIdle, mmTilePicker, mmTileAdd, mmTileFreeze, mmTileMelt };

// The point query of the tools: the first static or dynamic fixture that holds the point.
class TQueryCallback : public b2QueryCallback {
public:
    void Initizlize(const b2Vec2 &point);
    bool ReportFixture(b2Fixture *fixture) override;
    b2Vec2 m_point{0.0f, 0.0f};
    b2Fixture *m_fixture = nullptr;
};

// How the redraw works. The plain form tests every body against every other for
// overlap and draws every body anew into a non-premultiplied picture. The fast
// form finds overlap candidates through Box2D's broad phase, draws into a
// premultiplied picture and keeps the picture when nothing it shows changed.
// Both give the same pixels.
enum class TOverlapSearch { AllPairs, BroadPhase };

// ---- The filler's state: one instance ----
extern std::unique_ptr<Tb2World> FillerWorld;  // always exists once the window is created
extern b2Body *FillerGround;                   // the region outline; none until a region is loaded
extern std::unique_ptr<Tb2ExplosionController> FillerController;
extern TQueryCallback FillerQuery;
extern b2MouseJoint *FillerMouseJoint;  // the joint dragging a picked tile; none when nothing is held
extern TRFmouseMode FillerMode;
extern int32_t FillerLastTool;  // 1 after Move, 2 after Add, 0 before either
extern int32_t FillerAddCount;  // tiles per click: 1, 10 or 50
extern TVector2 FillerGravity;  // given to every new world
extern float GravityDialAngle;  // radians
extern float FillerZoom;
extern float FillerUnitScale;  // cell units per world unit
// The region of the last opening on a region: picture pixels, cell units, and
// cell units from the region's top-left corner.
extern TGiantPoly FillerRegion;
extern int32_t FillerRegionIndex;
extern TGiantPoly FillerScaledRegion;
extern TGiantPoly FillerLocalRegion;
extern bool FillerHasRegion;  // the filler was opened on a region at least once
// The user changed the world since it was loaded or saved: what the tiles show
// is not yet in the cell plan.
extern bool FillerChanged;
extern TOverlapSearch FillerOverlapSearch;

// ---- The world ----
void CreateFillerWorld();
// A new empty world in place of the old one, with its bodies, joint and controller.
void ResetFillerWorld();
// One simulation step: 1/60 s, 6 velocity and 5 position iterations.
void FillerStep();
// One tile of the given shape (0..5; others give the rectangle) at world point
// (x, y), size in cell units: frozen tiles are static, others dynamic and held by
// FillerController. Nullptr when the size gives no shape Box2D can hold.
b2Body *AddTiles(int32_t ShapeIndex, bool Frozen, float x, float y, float w, float h);
// Destroys the body (and a mouse joint on it).
void DestroyFillerBody(b2Body *Body);
// The static or dynamic tile whose shape holds the world point, if any.
b2Body *PickTile(const b2Vec2 &Point);

// ---- Drawing ----
void DrawGravityDial(QImage &Bitmap);
// Sizes the view bitmap for FillerLocalRegion at the zoom and draws every body;
// false when the bitmap was left as it was.
bool RedrawFiller(QImage &Bitmap, float Zoom, TOverlapSearch Search = FillerOverlapSearch);
void DrawBodies(QPainter &Canvas, b2Body *Body, float Zoom, TOverlapSearch Search = FillerOverlapSearch);
// World point -> view pixel and back, with the 50-pixel margin.
QPointF WorldToView(const b2Vec2 &P, float Zoom);
b2Vec2 ViewToWorld(double X, double Y, float Zoom);

// ---- Overlap ----
bool ShapesOverlap(const b2Shape *A, const b2Shape *B, int32 ChildA, int32 ChildB, const b2Transform &XfA,
                   const b2Transform &XfB);
bool BodiesOverlap(const b2Body *A, const b2Body *B);
bool BodyOverlapsAny(const b2Body *Body, TOverlapSearch Search = FillerOverlapSearch);

// ---- The region ----
// Takes the region as the filler's region and builds the ground body of its
// outline in FillerWorld. Returns the zoom's upper limit for it.
float BuildRegionBoundary(const TGiantPoly &Region, int32_t RegionIndex);
// The largest zoom that keeps the view within 8000 pixels (plus margins), at most 5.
float FillerZoomLimit(float Width, float Height);
// Every cell of FillerRegionIndex as a frozen tile; cells that cannot be a tile are skipped.
void LoadRegionCells();
// Whether the cell can come back as a tile: a finite place and angle and 3..8
// corners that make a polygon. Shape and Origin receive the tile's polygon and
// the world point of its body origin.
bool CellFitsTile(const TSimpleCell &Cell, b2PolygonShape *Shape = nullptr, b2Vec2 *Origin = nullptr);
// A frozen tile for the cell, its centre of mass on the cell's centre. Nullptr
// when the cell cannot be a tile.
b2Body *AddCellBody(const TSimpleCell &Cell);
// The tile's centre of mass in world units, frozen or not (Box2D puts a static
// body's centre at its origin).
b2Vec2 TileCenter(const b2Body *Body);
// The tile's centre in cell units from the region's corner, and whether it lies
// inside the region outline.
TPointF BodyLocalCenter(const b2Body *Body);
bool BodyInsideRegion(const b2Body *Body);
// Appends a cell for the tile when its centre lies inside the region and the
// plan has room; the new cell's index, or -1.
int32_t BodyToCell(const b2Body *Body, float Radius);
// The bodies that Save Changes turns into cells: the first fixture is a polygon.
bool IsTileBody(const b2Body *Body);
// Changed tiles in the world that Save Changes has not put into the cell plan.
bool FillerHasUnsavedTiles();
void BodyWorldPolygon(TCellPoly &Poly, const b2Body *Body, TPointF Offset);
TCellPoly BodyLocalPolygon(const b2Body *Body);

class TFormRF : public QWidget {
    Q_OBJECT
public:
    explicit TFormRF(QWidget *parent = nullptr);

    QScrollArea *ScrollBox1 = nullptr;
    TLayerPaintBox *Image1 = nullptr;  // the world view; Image1Bitmap is what it shows
    QImage Image1Bitmap;
    TLayerPaintBox *Image2 = nullptr;  // the gravity dial
    QImage Image2Bitmap;
    QToolButton *SpeedButton_hand = nullptr;
    QToolButton *SpeedButton_addtile = nullptr;
    QComboBox *ComboBox_shape = nullptr;
    QDoubleSpinBox *NumberBox_basesizew = nullptr;
    QDoubleSpinBox *NumberBox_basesizeh = nullptr;
    QDoubleSpinBox *NumberBox_scale = nullptr;
    QPushButton *Button3 = nullptr;  // "Shake"
    QPushButton *Button1 = nullptr;  // "Delete All"
    QPushButton *Button5 = nullptr;  // "Delete Free "
    QPushButton *Button_freeze = nullptr;
    QPushButton *ButtonUnfreeze = nullptr;
    QPushButton *Button4 = nullptr;  // "Save Changes"
    QTimer *Timer1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    // The create handler; start-up runs it once, right after construction.
    void FormCreate();
    void InitFiller();
    void FormShow();
    void FormClose();
    // One step and a redraw while the window is shown.
    void Timer1Timer();
    // Draws the world into Image1 at FillerZoom.
    void RedrawView();
    void Image1MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
    void Image1MouseMove(TShiftState Shift, float X, float Y);
    void Image1MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
    void Image1MouseWheel(TShiftState Shift, int WheelDelta, bool &Handled);
    void Image2MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
    void SpeedButton_handClick();
    void SpeedButton_addtileClick();
    void ComboBox_shapeChange();
    void Button3Click();
    void Button1Click();
    void Button5Click();
    void Button_freezeClick();
    void ButtonUnfreezeClick();
    void Button4Click();
    // Save Changes: false when the cell plan had no room and nothing was saved.
    bool SaveChanges();
    // Before the world is replaced: asks about unsaved tiles and saves them
    // when the user wants. False when the user cancelled or the save failed.
    bool KeepOrDropTiles();

    // The region opened from the main window: its outline, zoom limit and cells.
    void LoadRegion(const TGiantPoly &Region, int32_t RegionIndex);
    // Every tile inside the region as a new cell; the count added.
    int32_t SaveFillerCells();
    // Half the smaller base size: the radius of every saved cell.
    float CellRadius() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildLayout();
    void wireHandlers();
};

extern TFormRF *FormRF;

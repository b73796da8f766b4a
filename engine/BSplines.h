// Uniform cubic B-spline curves in the plane: interpolating or approximating,
// open or (when interpolating) closed, with knuckle points.
#pragma once

#include "PlatformException.h"
#include "PlatformTypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

// With one extra slot, the 1-based hit indices that T2DResults uses reach 610 without leaving its
// arrays; slot 0 lies outside the range in use.
constexpr int MaxSplineResults = 610;
constexpr int MaxOutputPoints = 1001;
constexpr int MaxSplineFragments = 600;
constexpr int InterpolationMatrixRows = 250;

// Answer of KnownX / KnownY; entries 1..NumberOfHits are in use.
struct T2DResults {
    // Parameter and Point are parallel arrays: entry i of both belongs to the same hit, for each i
    // from 1 to NumberOfHits.
    int32_t NumberOfHits = 0;
    double Parameter[MaxSplineResults + 1] = {};
    TPointF Point[MaxSplineResults + 1] = {};
};

// Answer of outputPoints; entries from pointcount on are not set.
struct Toopoints {
    int32_t pointcount = 0;
    // Unlike the arrays of T2DResults, this one has no initialiser of its own, so read it only
    // below pointcount.
    TPointF points[MaxOutputPoints];
};

// Copy construction and assignment are deleted, so a curve is handed around by pointer or
// reference, as TSplines holds them. The virtual members let a subclass replace point access,
// evaluation, intersection and the interpolation solve.
class TBSpline {
public:
    TBSpline();
    virtual ~TBSpline();
    TBSpline(const TBSpline &) = delete;
    TBSpline &operator=(const TBSpline &) = delete;

    virtual QString ClassName() const { return QStringLiteral("TBSpline"); }

    // Properties.
    bool Build() const { return FBuild; }
    void SetBuild(bool Value);
    int32_t NumberOfPoints() const { return FNoPoints; }
    int32_t Capacity() const { return FCapacity; }
    virtual void SetCapacity(int32_t Value);
    int32_t Fragments() const { return FFragments; }
    void SetFragments(int32_t Value);
    bool Interpolated() const { return FInterpolated; }
    void SetInterpolated(bool Value);
    bool Closed() const { return FClosed; }
    void SetClosed(bool Value);
    // Unlike the other property getters this one is not const, so it cannot be called through a
    // const TBSpline and is free to change the object's state.
    int32_t NumberOfVertices();
    TPointF Min() const { return FMin; }
    TPointF Max() const { return FMax; }
    bool ShowVertices() const { return FShowVertices; }
    void SetShowVertices(bool Value) { FShowVertices = Value; }
    int32_t Color() const { return FColor; }
    void SetColor(int32_t Value) { FColor = Value; }

    // Array properties: Point and Knuckle 1..n, Vertex 0..N + 1.
    virtual TPointF FGetPoint(int32_t Index);
    virtual void FSetPoint(int32_t Index, const TPointF &Value);
    virtual TPointF FGetpointf(int32_t Index);
    virtual void FSetpointf(int32_t Index, const TPointF &Value);
    virtual bool FGetKnuckle(int32_t Index);
    virtual void FSetKnuckle(int32_t Index, bool Value);
    TPointF Point(int32_t Index) { return FGetPoint(Index); }
    void SetPoint(int32_t Index, const TPointF &Value) { FSetPoint(Index, Value); }
    TPointF Vertex(int32_t Index) { return FGetpointf(Index); }
    void SetVertex(int32_t Index, const TPointF &Value) { FSetpointf(Index, Value); }
    bool Knuckle(int32_t Index) { return FGetKnuckle(Index); }
    void SetKnuckle(int32_t Index, bool Value) { FSetKnuckle(Index, Value); }

    virtual void AddPoint(const TPointF &Vertex);
    void InsertPoint(int32_t Index, const TPointF &Vertex);
    void DeletePoint(int32_t Index);
    virtual void Extents(TPointF &Min, TPointF &Max);
    virtual void Clear();
    virtual TPointF FirstDerive(double Parameter);
    virtual TPointF SecondDerive(double Parameter);
    virtual bool KnownX(double XValue, T2DResults &Results);
    virtual bool KnownY(double YValue, T2DResults &Results);
    virtual TPointF Value(double Parameter);
    virtual void Rebuild();

    Toopoints outputPoints();
    double TotalLength();
    int32_t findpoint(int32_t x, int32_t y);
    void ApplyOffest();
    void Invert() {}
    void ExtendVertexListForClosed();

    // For the class's user; no operation of the class reads them but
    // ApplyOffest, which applies and resets Offset.
    int32_t highlightedPoint = 0;
    int32_t DragPoint = 0;
    TPointF MoveStartPoint;
    TPointF Offset;
    double angle1 = 0.0;
    int32_t DraftTilecount = 0;

protected:
    // Protected and virtual, so a subclass can supply its own interpolation matrix and solver.
    virtual void FSolveInterpolation();
    virtual void FFillInterpolationMatrix();

private:
    void Unbuild();
    void Grow();
    void FAddPhantomVertices();
    void FInterpolatePeriodic();
    TPointF DeriveSum(double Parameter, bool Second);
    bool KnownCoord(double V, T2DResults &Results, bool UseY);
    // Marked [[noreturn]], so callers may place no code after it expecting that code to run; it
    // must leave by throwing and never return normally.
    [[noreturn]] void IndexError(const char *Suffix, int32_t Index) const;

    int32_t FColor = 0;
    int32_t FNoPoints = 0;
    int32_t FCapacity = 0;
    // Because the slots are numbered from 1, the vector needs at least FCapacity + 1 elements;
    // index 0 is outside the slots.
    std::vector<TPointF> FPointList;     // slots 1..FCapacity
    std::vector<TPointF> FVertexList;    // empty while unbuilt
    // Held as bytes rather than std::vector<bool>, which is packed and has no addressable
    // elements; each slot is one byte.
    std::vector<uint8_t> FKnuckleList;   // slots 1..FCapacity
    bool FBuild = false;
    int32_t FNoVertices = 0;
    bool FInterpolated = false;
    bool FClosed = false;
    TPointF FMin;
    TPointF FMax;
    int32_t FFragments = 0;
    bool FShowVertices = false;
};

// A list of curves with an optional owner. The list does not own its
// curves except through Clear.
class TSplines : public QObject {
public:
    explicit TSplines(QObject *AOwner = nullptr);
    ~TSplines() override;

    void AddSpline(TBSpline *BSpline);
    void InsertSpline(int32_t Pos, TBSpline *BSpline);
    void DeleteSpline(TBSpline *BSpline);
    void Clear();
    TBSpline *Items(int32_t Index) const { return FGetSpline(Index); }
    void SetItems(int32_t Index, TBSpline *BSpline) { FSetSpline(Index, BSpline); }
    int32_t Count() const { return GetCount(); }

private:
    TBSpline *FGetSpline(int32_t Index) const;
    void FSetSpline(int32_t Index, TBSpline *BSpline);
    int32_t GetCount() const { return int32_t(FSplines.size()); }

    QList<TBSpline *> FSplines;
};

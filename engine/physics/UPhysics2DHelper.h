// Polygon shapes for the tile filler.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <optional>

// A regular polygon of N corners (3..8) centred on the origin, corner k at angle
// 2*pi*k/N, Radius from the origin: corner 0 lies on the positive x axis. None
// for N outside 3..8 or a radius too small for Box2D to hold the polygon.
std::optional<b2PolygonShape> BuildRegularPolygonShape(int32_t N, float Radius);

// Shape := the convex hull of the points, when Box2D can take them: 3..8
// finite points whose hull has at least three corners and an area. False
// (Shape unchanged) otherwise; Box2D itself would abort on such points.
bool SetPolygonVertices(b2PolygonShape &Shape, const b2Vec2 *Points, int32_t Count);

// The shapes particle groups are filled from and particle regions are deleted by: a circle, an
// axis-aligned box or a convex polygon of up to 8 points, in metres about their own origin.
//
// Decisions: the physics library aborts on polygons it cannot build (fewer than 3 points, points
// in one line or welded together), so particle polygons are not library shapes: the hull is
// built here, and a polygon whose hull has no area is refused by the caller before use.
#pragma once

#include <box2d/box2d.h>

enum ParticleShapeKind
{
    PARTICLE_SHAPE_NONE,
    PARTICLE_SHAPE_CIRCLE,
    PARTICLE_SHAPE_BOX,
    PARTICLE_SHAPE_POLYGON
};

constexpr int ParticlePolygonMaxPoints = 8;

struct ParticleShape
{
    ParticleShapeKind kind = PARTICLE_SHAPE_NONE;
    float radius = 0;                        // circle
    float halfWidth = 0;                     // box
    float halfHeight = 0;                    // box
    b2Vec2 points[ParticlePolygonMaxPoints]; // polygon, as added
    int count = 0;
    // The convex hull of the points, counter-clockwise in metres (y down on screen is the
    // library's y); built by BuildHull.
    b2Vec2 hull[ParticlePolygonMaxPoints];
    int hullCount = 0;

    void SetCircle(float r);
    void SetBox(float hw, float hh);
    void SetPolygon();
    // False when the polygon is full (8 points).
    bool AddPoint(float x, float y);
    // For a polygon: the hull of its points; false when it has no area (fewer than 3 points
    // apart from each other, or all in one line). Other kinds: true.
    bool BuildHull();
    // Whether a point in the shape's own frame lies inside (the hull for a polygon).
    bool Contains(const b2Vec2& p) const;
    // The box around the shape in its own frame.
    void Bounds(b2Vec2* lower, b2Vec2* upper) const;
};

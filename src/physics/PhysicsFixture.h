// Fixture definitions: a shape, material settings and the settings of a body made by the
// first binding, named by a run-wide id (from 1, never reused). Binding copies the shape,
// so changing or deleting a definition never touches fixtures already bound.
//
// Decisions: the physics library aborts the process on a degenerate shape, so every shape is
// checked when it is made and again when it is bound: sizes and coordinates must be finite,
// a box needs an area, a polygon's points (after the library's welding of points closer than
// half a linear slop) must span a hull of 3 or more points with an area, an edge's ends and a
// chain's neighbouring points must lie apart. A refused shape is reported and not bound.
// Chains are two-sided: a chain is bound as one two-sided edge fixture per segment, all named
// by the one fixture index.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

enum class PhysicsShapeKind
{
    None,
    Circle,
    Box,
    Edge,
    Polygon,
    Chain
};

class PhysicsFixture
{
  public:
    float linearDamping = 0;
    float angularDamping = 0;
    bool awake = true;
    bool hasPointList = false;
    std::vector<b2Vec2> points; // metres: polygon and chain points, the ends of an edge
    bool kinematic = false;
    bool chainLoop = false;
    int id = 0;
    PhysicsShapeKind shape = PhysicsShapeKind::None;
    float radius = 0;                    // circle
    float halfWidth = 0, halfHeight = 0; // box
    float friction = 0.2f;
    float restitution = 0;
    float density = 0;
    bool sensor = false;
    int16_t group = 0;

    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // True when the point was taken and the shape is still acceptable.
    bool AddPoint(float x, float y);
    bool CheckConvex() const;
};

PhysicsFixture* PhysicsFixture_Create();
PhysicsFixture* PhysicsFixture_Find(int id);
bool PhysicsFixture_Delete(int id);
void PhysicsFixture_DeleteAll();

// False with a report when a material or body setting would make the library assert: damping,
// density and friction must be finite and 0 or more, restitution finite.
bool PhysicsFixture_CheckSettings(const PhysicsFixture& fixture);

// The library shapes of a definition (one, or one per chain segment) into shapes; false with
// a report (naming objectName where the message does) when the shape cannot be bound.
struct PhysicsShapeSet
{
    b2CircleShape circle;
    b2PolygonShape polygon;
    std::vector<b2EdgeShape> edges;
    const b2Shape* single = nullptr; // the circle or polygon, null for edges
};
bool PhysicsFixture_BuildShapes(const PhysicsFixture& fixture, const char* objectName, PhysicsShapeSet* out);

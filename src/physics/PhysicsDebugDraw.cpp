/*
 * Draws Box2D shapes and joints with the renderer's lines, triangles and ellipses. The class
 * receives the library's callbacks and multiplies the positions it draws by a factor taken from
 * its world. PhysicsDebug_DrawObject works without the library's pass: it walks one body's
 * fixtures and joints itself, with a factor from its caller and whatever draw colour is already
 * set.
 */
#include "physics/PhysicsDebugDraw.h"

#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "render/DrawState.h"
#include "render/Primitives.h"

#include <cmath>

namespace
{
void SetColour(const b2Color& c)
{
    auto byte = [](float component) { return static_cast<int>(component * 256) & 0xFF; };
    GR_Draw_Set_Colour(GR_Make_Colour(byte(c.r), byte(c.g), byte(c.b)));
}
} // namespace

float CPhysicsDebugRender::Factor() const
{
    // Dividing by the scale turns library units into pixels: a scale of 0.1 gives a factor of 10,
    // so x = 2 is drawn at 20.
    return static_cast<float>(1.0 / m_world->scale);
}

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour)
{
    SetColour(colour);
    const float k = Factor();
    for (int32 i = 0; i < count; ++i)
    {
        const b2Vec2& a = v[i];
        const b2Vec2& b = v[(i + 1) % count];
        GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour)
{
    SetColour(colour);
    const float k = Factor();
    // Triangles fan out from v[0], which fills the shape because library polygons are convex: four
    // points give 0,1,2 and 0,2,3, and fewer than three give nothing.
    for (int32 i = 1; i + 1 < count; ++i)
        GR_Draw_Triangle(v[0].x * k, v[0].y * k, v[i].x * k, v[i].y * k, v[i + 1].x * k, v[i + 1].y * k,
                         false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float r, const b2Color& colour)
{
    SetColour(colour);
    const float k = Factor();
    // The ellipse is given by two opposite corners: centre (3, 2), radius 1 and factor 10 give
    // (20, 10) to (40, 30).
    GR_Draw_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, true);
}

// The axis is left unnamed and unused, so a circle's rotation does not show.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2&, const b2Color& colour)
{
    SetColour(colour);
    const float k = Factor();
    GR_Draw_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour)
{
    SetColour(colour);
    const float k = Factor();
    GR_Draw_Line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf)
{
    const float k = Factor();
    const b2Vec2 p = xf.p;
    const b2Vec2 px = p + 0.4f * xf.q.GetXAxis();
    const b2Vec2 py = p + 0.4f * xf.q.GetYAxis();
    GR_Draw_Set_Colour(GR_Make_Colour(255, 0, 0));
    GR_Draw_Line(p.x * k, p.y * k, px.x * k, px.y * k);
    GR_Draw_Set_Colour(GR_Make_Colour(0, 0, 255));
    GR_Draw_Line(p.x * k, p.y * k, py.x * k, py.y * k);
}

// The base class declares this pure virtual, so the empty body is needed before the class can be
// created at all.
void CPhysicsDebugRender::DrawPoint(const b2Vec2&, float, const b2Color&) {}

uint32 PhysicsDebug_LibraryFlags(int script)
{
    // Bits are matched one by one because the library numbers its flags differently; a script
    // value of 5 gives shapes and centres of mass, and bits not tested here are dropped.
    uint32 flags = 0;
    if (script & 1) flags |= b2Draw::e_shapeBit;
    if (script & 2) flags |= b2Draw::e_jointBit;
    if (script & 4) flags |= b2Draw::e_centerOfMassBit;
    if (script & 8) flags |= b2Draw::e_aabbBit;
    if (script & 64) flags |= b2Draw::e_pairBit;
    return flags;
}

void PhysicsDebug_DrawObject(const PhysicsObject& object, float k)
{
    b2Body* body = object.body;
    const b2Vec2 bp = body->GetPosition();
    const float a = body->GetAngle();
    const float c = std::cos(a), s = std::sin(a);
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
    {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle)
        {
            // Around the body's origin, as the fixture is placed there.
            const float r = shape->m_radius;
            GR_Draw_Ellipse((bp.x - r) * k, (bp.y - r) * k, (bp.x + r) * k, (bp.y + r) * k, true);
        }
        else if (shape->GetType() == b2Shape::e_polygon)
        {
            const auto* poly = static_cast<const b2PolygonShape*>(shape);
            const int n = poly->m_count;
            for (int i = 0; i < n; ++i)
            {
                const b2Vec2& p = poly->m_vertices[i];
                const b2Vec2& q = poly->m_vertices[(i + 1) % n];
                // Each vertex is rotated, then moved to the body, then scaled. At a quarter turn c
                // is 0 and s is 1, so (1, 0) becomes (0, 1) before the body's position is added.
                GR_Draw_Line((p.x * c - p.y * s + bp.x) * k, (p.x * s + p.y * c + bp.y) * k,
                             (q.x * c - q.y * s + bp.x) * k, (q.x * s + q.y * c + bp.y) * k);
            }
        }
    }
    // A joint is in the lists of both its bodies, so drawing both objects draws it twice.
    for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next)
    {
        b2Joint* j = edge->joint;
        const PhysicsJoint* entry = PhysicsJoint_FindByJoint(j);
        const b2Vec2 pa = j->GetAnchorA(), pb = j->GetAnchorB();
        switch (j->GetType())
        {
        case e_revoluteJoint:
            // The offset of 2 is added after scaling, so the cross stays 4 pixels wide at every
            // factor.
            GR_Draw_Line(pa.x * k - 2, pa.y * k - 2, pa.x * k + 2, pa.y * k + 2);
            GR_Draw_Line(pa.x * k - 2, pa.y * k + 2, pa.x * k + 2, pa.y * k - 2);
            break;
        case e_prismaticJoint:
            GR_Draw_Line(pa.x * k, pa.y * k, bp.x * k, bp.y * k);
            break;
        case e_distanceJoint:
            // A rope is a distance joint of the library; only the distance kind is drawn.
            if (!entry || entry->kind == JOINT_DISTANCE) GR_Draw_Line(pa.x * k, pa.y * k, pb.x * k, pb.y * k);
            break;
        case e_pulleyJoint:
        {
            const auto* p = static_cast<const b2PulleyJoint*>(j);
            // Picks the anchor and ground point on this body's side; the second line then joins
            // the two ground points.
            const bool isA = j->GetBodyA() == body;
            const b2Vec2 anchor = isA ? pa : pb;
            const b2Vec2 ground = isA ? p->GetGroundAnchorA() : p->GetGroundAnchorB();
            GR_Draw_Line(anchor.x * k, anchor.y * k, ground.x * k, ground.y * k);
            const b2Vec2 ga = p->GetGroundAnchorA(), gb = p->GetGroundAnchorB();
            GR_Draw_Line(ga.x * k, ga.y * k, gb.x * k, gb.y * k);
            break;
        }
        default:
            break;
        }
    }
}

// The debug drawing of a physics world: the library's debug-draw pass drawn with the
// renderer's 2-D primitives in room pixels, at the moment a script asks for it. Every
// primitive sets the draw colour from the library's colour and leaves it set.
//
// Decisions: the physics library in use draws nothing for contact pairs (script flag 64) and
// has no particle pass; those flags draw nothing.
#pragma once

#include <box2d/box2d.h>

class PhysicsWorld;
class PhysicsObject;

class CPhysicsDebugRender : public b2Draw
{
  public:
    explicit CPhysicsDebugRender(PhysicsWorld* world) : m_world(world) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis,
                         const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

  private:
    float Factor() const;
    PhysicsWorld* m_world;
};

// The script's flags (1 shapes, 2 joints, 4 centres of mass, 8 bounding boxes, 64 pairs) as the
// library's draw flags.
uint32 PhysicsDebug_LibraryFlags(int scriptFlags);
// The body's fixtures and joints in the current draw colour, positions times factor.
void PhysicsDebug_DrawObject(const PhysicsObject& object, float factor);

/*
 * Wraps one library body for an instance: script-level moves, velocities, forces and fixture
 * settings become calls on that body. Fixtures are reached by index, and a setting written through
 * an index goes to each part bound under it. Changes to a dynamic body's mass follow an order: the
 * library recomputes it, a massless result is replaced, then soft joints are retuned from the
 * final mass.
 */
#include "physics/PhysicsObject.h"

#include "physics/PhysicsJoint.h"
#include "physics/PhysicsWorld.h"

#include <cmath>

PhysicsObject::PhysicsObject(PhysicsWorld* w, b2Body* b, CInstance* inst, int cat, float ox, float oy)
    : world(w), body(b), instance(inst), offsetX(ox), offsetY(oy), category(cat)
{
    const b2Vec2& p = b->GetPosition();
    previousX = p.x;
    previousY = p.y;
}

int PhysicsObject::AddFixture(std::vector<b2Fixture*> parts)
{
    const int index = fixtureCount++;
    fixtures[index] = std::move(parts);
    return index;
}

bool PhysicsObject::RemoveFixture(int index)
{
    auto it = fixtures.find(index);
    if (it == fixtures.end()) return false;
    for (b2Fixture* f : it->second)
    {
        // The world's contact records hold raw fixture pointers, and destroying a single fixture
        // does not call the destruction listener, so the records are cleared here while the
        // pointer is still valid.
        world->ForgetFixture(f);
        body->DestroyFixture(f);
    }
    fixtures.erase(it);
    KeepPositiveMass();
    return true;
}

b2Fixture* PhysicsObject::FirstFixture(int index) const
{
    auto it = fixtures.find(index);
    return it == fixtures.end() || it->second.empty() ? nullptr : it->second.front();
}

void PhysicsObject::KeepPositiveMass()
{
    if (body->GetType() != b2_dynamicBody || body->GetMass() > 0) return;
    b2MassData unit;
    unit.mass = 1;
    unit.center.SetZero();
    // Zero inertia means the body answers forces, but torque does not turn it.
    unit.I = 0;
    body->SetMassData(&unit);
}

void PhysicsObject::Wake()
{
    // Static bodies never sleep or wake.
    if (body->GetType() != b2_staticBody) body->SetAwake(true);
}

void PhysicsObject::SetPosition(float x, float y)
{
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    Wake();
}

void PhysicsObject::SetRotation(float degrees)
{
    // The angle keeps its sign here, whereas the world negates it when it writes an instance's
    // pose.
    body->SetTransform(body->GetPosition(), static_cast<float>(degrees * PhysicsPi / 180.0));
    Wake();
}

void PhysicsObject::SetLinearVelocity(float vx, float vy)
{
    // The library ignores velocities on static bodies, so the type must change first. The body
    // stays kinematic afterwards, even if later stopped.
    if (vx * vx + vy * vy > 0 && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(vx, vy));
    Wake();
}

void PhysicsObject::SetAngularVelocity(float degrees)
{
    // Unlike a linear velocity, a spin never turns a static body kinematic; it is dropped.
    if (body->GetType() != b2_staticBody)
        body->SetAngularVelocity(static_cast<float>(degrees * PhysicsPi / 180.0));
    Wake();
}

void PhysicsObject::ApplyForce(float px, float py, float fx, float fy)
{
    body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void PhysicsObject::ApplyImpulse(float px, float py, float ix, float iy)
{
    body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void PhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy)
{
    // The point is rotated and translated, the force only rotated. For a body at (10, 0) turned 90
    // degrees, point (1, 0) becomes (10, 1) and force (5, 0) becomes (0, 5).
    const b2Vec2 p = body->GetWorldPoint(b2Vec2(px, py));
    const b2Vec2 f = body->GetWorldVector(b2Vec2(fx, fy));
    ApplyForce(p.x, p.y, f.x, f.y);
}

void PhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy)
{
    const b2Vec2 p = body->GetWorldPoint(b2Vec2(px, py));
    const b2Vec2 v = body->GetWorldVector(b2Vec2(ix, iy));
    ApplyImpulse(p.x, p.y, v.x, v.y);
}

void PhysicsObject::ApplyTorque(float torque)
{
    body->ApplyTorque(torque, true);
}

void PhysicsObject::ApplyAngularImpulse(float impulse)
{
    body->ApplyAngularImpulse(impulse, true);
}

bool PhysicsObject::SetMassProperties(float mass, float cx, float cy, float inertia)
{
    if (body->GetType() != b2_dynamicBody) return true;
    // The library takes a mass of 0 or less as 1 and asserts that the inertia about the
    // centre of mass stays positive.
    const float m = mass > 0 ? mass : 1.0f;
    // Inertia is given about the body's origin. With mass 2 and centre (3, 0) the shift takes 18,
    // so 18 is refused and 20 leaves 2.
    if (inertia > 0 && !body->IsFixedRotation() && !(inertia - m * (cx * cx + cy * cy) > 0)) return false;
    b2MassData data;
    data.mass = mass;
    data.center.Set(cx, cy);
    data.I = inertia;
    body->SetMassData(&data);
    PhysicsJoint_BodyMassChanged(body);
    return true;
}

float PhysicsObject::GetFriction(int index) const
{
    const b2Fixture* f = FirstFixture(index);
    // The setters write every part, so the first speaks for all; an unknown index reads 0.
    return f ? f->GetFriction() : 0;
}

float PhysicsObject::GetDensity(int index) const
{
    const b2Fixture* f = FirstFixture(index);
    return f ? f->GetDensity() : 0;
}

float PhysicsObject::GetRestitution(int index) const
{
    const b2Fixture* f = FirstFixture(index);
    return f ? f->GetRestitution() : 0;
}

void PhysicsObject::SetFriction(int index, float value)
{
    auto it = fixtures.find(index);
    if (it == fixtures.end()) return;
    for (b2Fixture* f : it->second)
        f->SetFriction(value);
}

void PhysicsObject::SetDensity(int index, float value)
{
    auto it = fixtures.find(index);
    if (it == fixtures.end()) return;
    for (b2Fixture* f : it->second)
        f->SetDensity(value);
    // Fixture densities do not reach the body's mass until this call, which also discards values
    // given through SetMassProperties.
    body->ResetMassData();
    KeepPositiveMass();
    PhysicsJoint_BodyMassChanged(body);
}

void PhysicsObject::SetRestitution(int index, float value)
{
    auto it = fixtures.find(index);
    if (it == fixtures.end()) return;
    for (b2Fixture* f : it->second)
        f->SetRestitution(value);
}

void PhysicsObject_Destroy(PhysicsObject* object)
{
    if (!object) return;
    // A detached record has both pointers null and is only freed. The instance's own pointer is
    // not cleared here, so the caller must replace it.
    if (object->world && object->body) object->world->DestroyBody(object);
    delete object;
}

// The body of an instance: the link between the instance and its library body, the pixel
// offset between the two, the body position at the start of the last step, the collision
// category of the instance's object and the bound fixtures by fixture index (from 0, never
// reused). The instance owns the record; the library world owns the body.
//
// Decisions: the body's user data is this record (which names the instance). When a world
// goes away before the instances that had bodies in it, their records are detached (body and
// world null) and read as "no physics representation"; the instance frees the record later.
// The setters refuse nothing themselves: the built-ins and variables check every value first.
#pragma once

#include <box2d/box2d.h>

#include <map>
#include <vector>

class CInstance;
class PhysicsWorld;

class PhysicsObject
{
  public:
    PhysicsWorld* world;
    b2Body* body;
    CInstance* instance;
    float offsetX, offsetY;     // pixels
    float previousX, previousY; // metres
    int category;
    int fixtureCount = 0;
    // A chain is bound as several edge fixtures under one index.
    std::map<int, std::vector<b2Fixture*>> fixtures;

    PhysicsObject(PhysicsWorld* world, b2Body* body, CInstance* instance, int category, float offsetX,
                  float offsetY);
    PhysicsObject(const PhysicsObject&) = delete;
    PhysicsObject& operator=(const PhysicsObject&) = delete;

    int AddFixture(std::vector<b2Fixture*> parts);
    bool RemoveFixture(int index);
    b2Fixture* FirstFixture(int index) const;
    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degrees);
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float ix, float iy);
    void ApplyLocalForce(float px, float py, float fx, float fy);
    void ApplyLocalImpulse(float px, float py, float ix, float iy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    // False (nothing set) when the library would refuse the values.
    bool SetMassProperties(float mass, float cx, float cy, float inertia);
    float GetFriction(int index) const;
    float GetDensity(int index) const;
    float GetRestitution(int index) const;
    void SetFriction(int index, float value);
    void SetDensity(int index, float value);
    void SetRestitution(int index, float value);
    void Wake();
    // A dynamic body left without mass (no fixtures, or only massless ones) weighs 1 with its
    // centre at its origin, as in the library the game's physics was made for; the library in
    // use would leave it weightless, deaf to gravity and forces.
    void KeepPositiveMass();
};

// Deletes the body's joints and the body in its world (when the world still lives), then the
// record itself.
void PhysicsObject_Destroy(PhysicsObject* object);

// The largest size of a number scripts may hand the physics library.
constexpr double PhysicsValueLimit = 1e15;

// The pi of the script surface (single precision).
constexpr double PhysicsPi = 3.1415927410125732;

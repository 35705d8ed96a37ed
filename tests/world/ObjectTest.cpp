/*
 * Builds small object tables in memory, loads them through the chunk loader and checks what ends
 * up in the global object table. Each test describes its objects as specs, which are written as
 * records and then listed by offset in a chunk; a few tests create objects directly instead. On
 * top of the loaded table the tests cover parent links, inherited events, collision handlers,
 * event lists and lookup by name. The table is global, so it is freed after each test and indices
 * start from 0 again.
 */
#include "ImageBuilder.h"

#include "world/Object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct EventSpec
{
    // The type selects one of the record's event lists. For type 4, collisions, the subtype is the
    // index of the other object.
    int type;
    int subtype;
};

struct ObjectSpec
{
    ObjectSpec(std::string n, int32_t s = -1, int32_t p = -1) : name(std::move(n)), sprite(s), parent(p) {}
    std::string name;
    int32_t sprite = -1;
    int32_t parent = -1;
    std::vector<EventSpec> events;
    // The loader takes 12 types and refuses 13. Events with a type at or above this count are
    // silently left out of the record.
    int typeCount = 12;
};

// Writes one object record in the layout of byte-code version `version`.
uint32_t WriteObject(ImageBuilder& b, const ObjectSpec& o, int version)
{
    uint32_t nameAt = b.Text(o.name);
    // Event lists first, so the record can point at them.
    std::vector<uint32_t> typeLists(static_cast<size_t>(o.typeCount), 0);
    // A type without events keeps offset 0 instead of pointing at an empty list.
    for (int t = 0; t < o.typeCount; ++t)
    {
        std::vector<uint32_t> entries;
        for (const EventSpec& e : o.events)
        {
            if (e.type != t) continue;
            // An action is 16 words of zeros, with the word at byte 32 set to 7 afterwards. The
            // event entry that follows holds its subtype, an action count of 1 and the action's
            // offset, so the action has to be written first.
            uint32_t action = b.Here();
            for (int i = 0; i < 16; ++i)
                b.U32(0);
            b.Patch(action + 32, 7);
            uint32_t entry = b.I32(e.subtype);
            b.U32(1);
            b.U32(action);
            entries.push_back(entry);
        }
        if (!entries.empty()) typeLists[static_cast<size_t>(t)] = b.List(entries);
    }
    uint32_t rec = b.U32(nameAt);
    b.I32(o.sprite);
    b.I32(1); // visible
    b.I32(0); // solid
    b.I32(5); // depth
    b.I32(0); // persistent
    b.I32(o.parent);
    b.I32(-1); // mask
    // Version 5 records go straight from the mask to the event types. Version 6 adds the physics
    // block, and version 9 puts three more values into it between the point count and the points.
    if (version >= 6)
    {
        b.I32(1); // physics
        b.I32(0);
        b.I32(1);
        b.F32(0.5f);
        b.F32(0.1f);
        b.I32(0);
        b.F32(0.1f);
        b.F32(0.1f);
        b.I32(1); // one point
        if (version >= 9)
        {
            b.F32(0.7f);
            b.I32(0);
            b.I32(1);
        }
        b.F32(3.0f);
        b.F32(4.0f);
    }
    // One offset follows for each type, zeros included, so the number written here has to equal
    // the length of typeLists.
    b.U32(static_cast<uint32_t>(o.typeCount));
    for (uint32_t l : typeLists)
        b.U32(l);
    return rec;
}

// Loads the objects as an OBJT chunk; empty specs leave their index empty.
bool LoadObjects(ImageBuilder& b, const std::vector<ObjectSpec*>& specs, int version = 10)
{
    std::vector<uint32_t> recs;
    // A null spec becomes offset 0, which the loader takes as an unused index rather than an
    // error.
    for (ObjectSpec* s : specs)
        recs.push_back(s ? WriteObject(b, *s, version) : 0);
    uint32_t chunk = b.List(recs);
    // The size covers only the list of offsets. The records were written earlier in the image and
    // are reached through those offsets.
    uint32_t size = b.Here() - chunk;
    CImageView img = b.Image(true, version);
    return Object_LoadChunk(b.At(chunk), size, img);
}

class ObjectTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        // This runs after each test, including those that never built event lists.
        Object_FreeEventLists();
        Object_FreeAll();
    }
};
} // namespace

TEST_F(ObjectTest, ReadsRecordFieldsAndTheSpriteMarker)
{
    ImageBuilder b;
    ObjectSpec marked{"obj_marked", static_cast<int32_t>(0x80000005u)};
    ObjectSpec plain{"obj_plain", -1};
    // The marker is global, so it is cleared first to show that the load sets it. Sprite
    // 0x80000005 splits into the top bit, kept as the marker, and index 5, while -1 also has the
    // top bit set but stays -1.
    ObjectSpriteMarker = 0;
    ASSERT_TRUE(LoadObjects(b, {&marked, nullptr, &plain}));
    EXPECT_EQ(Object_Lookup(0)->sprite, 5);
    EXPECT_EQ(ObjectSpriteMarker, 0x80000000u);
    EXPECT_EQ(Object_Lookup(2)->sprite, -1);
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_STREQ(Object_GetName(1), "<undefined>");
    EXPECT_EQ(Object_Lookup(2)->depth, 5);
    // The comparison is on the whole value, so it also shows that the solid and persistent flags
    // are off.
    EXPECT_EQ(Object_Lookup(2)->flags, static_cast<uint32_t>(OBJECT_VISIBLE));
}

TEST_F(ObjectTest, PhysicsBlockFollowsTheVersion)
{
    struct Case
    {
        int version;
        bool enabled;
        float friction;
        bool awake, kinematic;
        size_t points;
    };
    // Version 5 has no physics block and version 8 has one without the three later values, so both
    // keep the defaults of 0.2 and awake. Version 9 reads 0.7, not awake and kinematic from the
    // file.
    for (const Case& c : {Case{5, false, 0.2f, true, false, 0}, Case{8, true, 0.2f, true, false, 1},
                          Case{9, true, 0.7f, false, true, 1}})
    {
        SCOPED_TRACE(c.version);
        ImageBuilder b;
        ObjectSpec o{"o"};
        o.events = {{3, 0}};
        ASSERT_TRUE(LoadObjects(b, {&o}, c.version));
        CObject* obj = Object_Lookup(0);
        EXPECT_EQ(obj->physicsEnabled, c.enabled);
        EXPECT_FLOAT_EQ(obj->physicsFriction, c.friction);
        EXPECT_EQ(obj->physicsAwake, c.awake);
        EXPECT_EQ(obj->physicsKinematic, c.kinematic);
        ASSERT_EQ(obj->shapePoints.size(), c.points);
        if (c.points)
        {
            EXPECT_FLOAT_EQ(obj->shapePoints[0].y, 4.0f);
        }
        // The event types come after the physics block, so this event is found only if the loader
        // consumed exactly the right number of bytes for the version.
        EXPECT_NE(obj->GetEvent(3, 0), nullptr);
    }
}

TEST_F(ObjectTest, MalformedRecordsAreRefused)
{
    {
        // An offset past the end of the image.
        ImageBuilder b;
        uint32_t chunk = b.List({0x7fffff00u});
        CImageView img = b.Image(true, 10);
        EXPECT_FALSE(Object_LoadChunk(b.At(chunk), b.Here() - chunk, img));
        EXPECT_FALSE(Object_Exists(0));
    }
    {
        ImageBuilder b;
        ObjectSpec o{"too_many_types"};
        o.typeCount = 13;
        EXPECT_FALSE(LoadObjects(b, {&o}));
    }
    // Subtypes run from 0 to 255, and these are the nearest values outside. The collision case
    // below is stricter: with one object loaded, only index 0 exists.
    for (int subtype : {-1, 256})
    {
        ImageBuilder b;
        ObjectSpec o{"bad_subtype"};
        o.events = {{5, subtype}};
        EXPECT_FALSE(LoadObjects(b, {&o})) << subtype;
    }
    {
        // A collision event with an object index the file does not have.
        ImageBuilder b;
        ObjectSpec o{"bad_collision"};
        o.events = {{4, 1}};
        EXPECT_FALSE(LoadObjects(b, {&o}));
    }
}

TEST_F(ObjectTest, ParentCyclesAreRefused)
{
    // 0 and 1 name each other; 2 names itself.
    ImageBuilder b;
    ObjectSpec a{"a", -1, 1}, c{"c", -1, 0}, d{"d", -1, 2};
    // The load succeeds and just drops the links that would close a loop. Object 0 loses its
    // parent and object 1 keeps 0, so walks up the parents come to an end.
    ASSERT_TRUE(LoadObjects(b, {&a, &c, &d}));
    EXPECT_EQ(Object_Lookup(0)->parent, -1);
    EXPECT_EQ(Object_Lookup(1)->parent, 0);
    EXPECT_EQ(Object_Lookup(2)->parent, -1);
    EXPECT_FALSE(Object_Lookup(2)->HasEvent(1, 0));
    EXPECT_FALSE(Object_SetParent(0, 1));
    EXPECT_FALSE(Object_SetParent(1, 1));
    EXPECT_TRUE(Object_SetParent(2, 1));
    // The chain is 2, 1, 0, so the link counts through more than one step. An object is not its
    // own descendant.
    EXPECT_TRUE(Object_Lookup(2)->IsDescendantOf(0));
    EXPECT_FALSE(Object_Lookup(2)->IsDescendantOf(2));
}

TEST_F(ObjectTest, InheritedLookupAndTheCollisionAncestorRule)
{
    // 0 A; 1 B child of A; 2 C child of D; 3 D; 4 E child of C.
    ImageBuilder b;
    ObjectSpec A{"A"}, B{"B", -1, 0}, C{"C", -1, 3}, D{"D"}, E{"E", -1, 2};
    A.events = {{3, 0}, {4, 3}};
    B.events = {{4, 4}};
    ASSERT_TRUE(LoadObjects(b, {&A, &B, &C, &D, &E}));
    struct Case
    {
        int object, type, subtype;
        CEvent* expected;
    } cases[] = {
        {1, 3, 0, Object_Lookup(0)->GetEvent(3, 0)}, // B inherits A's step
        {1, 4, 2, Object_Lookup(0)->GetEvent(4, 3)}, // C's parent is D: A's (4, D)
        {1, 4, 4, Object_Lookup(1)->GetEvent(4, 4)}, // B's own handler for E wins over A's for D
        {0, 4, 4, Object_Lookup(0)->GetEvent(4, 3)}, // E's grandparent is D
        {0, 4, 1, nullptr},                          // B has no ancestor A handles
        {3, 4, 0, nullptr},
    };
    // GetEventInherited and FindEvent have to agree on each case. For a collision they look at the
    // ancestors of the other object as well as those of the object itself.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.object << " " << c.type << " " << c.subtype);
        EXPECT_EQ(Object_Lookup(c.object)->GetEventInherited(c.type, c.subtype), c.expected);
        int found = -1;
        EXPECT_EQ(FindEvent(c.object, c.type, c.subtype, &found), c.expected);
    }
    int found = -1;
    FindEvent(1, 3, 0, &found);
    EXPECT_EQ(found, 0) << "the holder of an inherited handler is the ancestor";
    EXPECT_FALSE(Object_Lookup(1)->HasEvent(4, 2)) << "HasEvent has no collision rule";
}

TEST_F(ObjectTest, EventListsAndCollisionPairs)
{
    ImageBuilder b;
    ObjectSpec o0{"o0"}, o1{"o1", -1, 0}, o2{"o2"};
    o0.events = {{4, 2}, {9, 200}, {3, 1}};
    o2.events = {{4, 0}};
    ASSERT_TRUE(LoadObjects(b, {&o0, &o1, &o2}));
    Object_BuildEventLists();
    // Object 1 has no handler of its own but is listed because it inherits the one of object 0. A
    // subtype nobody handles gives an empty list, not a null one.
    EXPECT_EQ(*Object_EventList(3, 1), (std::vector<int>{0, 1}));
    EXPECT_TRUE(Object_EventList(3, 0)->empty());
    EXPECT_EQ(Object_EventList(9, 200)->size(), 0u) << "key press 200 has no list";
    // {0,2} once although both sides handle it; 1 inherits 0's handler for 2.
    ASSERT_EQ(CollisionPairs.size(), 2u);
    EXPECT_EQ(CollisionPairs[0].a, 0);
    EXPECT_EQ(CollisionPairs[0].b, 2);
    EXPECT_EQ(CollisionPairs[1].a, 1);
    EXPECT_EQ(CollisionPairs[1].b, 2);
}

TEST_F(ObjectTest, AddFindAndDelete)
{
    for (int i = 0; i < 7; ++i)
        Object_Add();
    EXPECT_EQ(Object_Add(), 7);
    EXPECT_STREQ(Object_GetName(7), "__newobject7");
    // Lookup by name is case-sensitive, and deleting an index that is already gone still reports
    // success.
    EXPECT_EQ(Object_Find("__newobject3"), 3);
    EXPECT_EQ(Object_Find("__NewObject3"), -1);
    EXPECT_TRUE(Object_Delete(3));
    EXPECT_TRUE(Object_Delete(3));
    EXPECT_EQ(Object_Find("__newobject3"), -1);
    EXPECT_EQ(Object_Add(), 8) << "the count is not lowered by a delete";
}

TEST_F(ObjectTest, FindGivesTheFirstOfEqualNamesInTableOrder)
{
    ImageBuilder b;
    // 600 objects: 1 and 513 share a name, so do 5 and 6, and 3 and 512 (whose
    // bucket, 0, comes first); 7 has an empty name.
    std::vector<ObjectSpec> specs;
    for (int i = 0; i < 600; ++i)
        specs.emplace_back("obj_" + std::to_string(i));
    specs[513].name = "obj_1";
    specs[6].name = "obj_5";
    specs[512].name = "obj_3";
    specs[7].name = "";
    // The pointers are taken only once the vector is complete, since growing it could move the
    // specs and leave earlier pointers dangling.
    std::vector<ObjectSpec*> pointers;
    for (ObjectSpec& s : specs)
        pointers.push_back(&s);
    ASSERT_TRUE(LoadObjects(b, pointers));
    EXPECT_EQ(Object_Find("obj_1"), 1);
    EXPECT_EQ(Object_Find("obj_5"), 5);
    EXPECT_EQ(Object_Find("obj_3"), 512);
    EXPECT_EQ(Object_Find("obj_599"), 599);
    EXPECT_EQ(Object_Find(""), -1) << "an empty name is no name";
    EXPECT_STREQ(Object_GetName(7), "");
    // With 1 gone, 513 is next in table order.
    EXPECT_TRUE(Object_Delete(1));
    EXPECT_EQ(Object_Find("obj_1"), 513);

    // A rename of a filed object reaches the lookup.
    Object_Lookup(513)->SetName("obj_renamed");
    EXPECT_EQ(Object_Find("obj_1"), -1);
    EXPECT_EQ(Object_Find("obj_renamed"), 513);
    // SetNameOwned is given a heap copy that the test does not free, because the object takes it
    // over.
    Object_Lookup(2)->SetNameOwned(strdup("obj_1"));
    EXPECT_EQ(Object_Find("obj_1"), 2);
    EXPECT_EQ(Object_Find("obj_2"), -1);
}

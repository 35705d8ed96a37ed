// The skeleton runtime from texts the tests write: world transforms after posing, animations
// sampled on each curve kind, deform and skinned meshes, mixing, the frame-to-time steps of a
// posed instance, skins and attachments, the bounding-polygon tests, damaged texts refused
// with their reason, and skeleton sprites from package records and ".json" files.
#include "app/GameData.h"
#include "assets/Sprite.h"
#include "assets/skeleton/SkeletonSprite.h"
#include "base/MemoryManager.h"
#include "support/GameChunks.h"
#include "support/GameFolders.h"
#include "support/PackageWriter.h"
#include "support/SkeletonTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{
std::unique_ptr<CSkAtlas> ReadAtlas(const char* text)
{
    auto a = std::make_unique<CSkAtlas>();
    std::string error;
    EXPECT_TRUE(SkAtlas_Read(text, std::strlen(text), a.get(), &error, nullptr, nullptr)) << error;
    return a;
}

// The fixture's atlas and skeleton data, read once per test.
class SkeletonText : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        atlas = ReadAtlas(SKELETON_ATLAS);
        std::string error;
        data = SkeletonJson_Read(SKELETON_JSON, std::strlen(SKELETON_JSON), *atlas, &error);
        ASSERT_NE(data, nullptr) << error;
    }
    const SkBone& Bone(const CSkSkeleton& sk, const char* name)
    {
        return sk.bones[size_t(sk.FindBone(name))];
    }
    float Rotation(const char* animation, float time)
    {
        CSkSkeleton sk(data.get());
        SkAnimation_Apply(*data->FindAnimation(animation), sk, -1, time, false, nullptr, 1);
        return Bone(sk, "arm").rotation;
    }
    std::unique_ptr<CSkAtlas> atlas;
    std::unique_ptr<CSkeletonData> data;
};

double BezierAt(double c1, double c2, double t)
{
    const double u = 1 - t;
    return 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t;
}
} // namespace

TEST_F(SkeletonText, BonesAreKeptParentsFirstAndPoseInRoomSpace)
{
    // The text lists the arm before its parent, the torso.
    ASSERT_EQ(data->bones.size(), 4u);
    for (const SkBoneData& b : data->bones)
        EXPECT_LT(b.parent, &b - data->bones.data()) << b.name;
    CSkSkeleton sk(data.get());
    sk.x = 100;
    sk.y = 50;
    sk.UpdateWorldTransform();
    // The arm turns a quarter (counter-clockwise, y up in the text), so the hand sits above it
    // on the screen, where y grows downwards.
    const SkBone& arm = Bone(sk, "arm");
    const SkBone& hand = Bone(sk, "hand");
    EXPECT_NEAR(arm.worldX, 20, 1e-4);
    EXPECT_NEAR(arm.worldY, 0, 1e-4);
    EXPECT_NEAR(hand.worldX, 20, 1e-4);
    EXPECT_NEAR(hand.worldY, -10, 1e-4);
    EXPECT_NEAR(hand.worldRotation, 90, 1e-4);
    // A flip in x mirrors the hand to the other side; a root scale of 2 doubles the distances.
    sk.flipX = true;
    sk.bones[0].scaleX = sk.bones[0].scaleY = 2;
    sk.UpdateWorldTransform();
    EXPECT_NEAR(Bone(sk, "hand").worldX, -40, 1e-4);
    EXPECT_NEAR(Bone(sk, "hand").worldY, -20, 1e-4);
    // Attachment vertices add the skeleton position: the bounding box, 20 pixels across on the
    // torso, spans 60..140 scaled by 2 around (100, 50).
    sk.flipX = false;
    sk.UpdateWorldTransform();
    CSkBounds b;
    b.Update(sk);
    ASSERT_EQ(b.polygons.size(), 1u);
    EXPECT_FLOAT_EQ(b.minX, 80);
    EXPECT_FLOAT_EQ(b.maxX, 120);
    EXPECT_FLOAT_EQ(b.minY, 30);
    EXPECT_FLOAT_EQ(b.maxY, 70);
}

TEST_F(SkeletonText, RegionAndSkinnedMeshVertices)
{
    CSkSkeleton sk(data.get());
    sk.UpdateWorldTransform();
    // The body square stands upright: its bottom-left corner is below and left of the torso,
    // with the texture's bottom-left coordinates.
    const int body = sk.FindSlot("body");
    float w[8];
    sk.ComputeWorldVertices(body, sk.slots[size_t(body)].attachment, w);
    EXPECT_FLOAT_EQ(w[0], -8);
    EXPECT_FLOAT_EQ(w[1], 8);
    EXPECT_FLOAT_EQ(w[4], 8);
    EXPECT_FLOAT_EQ(w[5], -8);
    const SkAttachment* at = sk.slots[size_t(body)].attachment;
    EXPECT_FLOAT_EQ(at->uvs[0], 0);
    EXPECT_FLOAT_EQ(at->uvs[1], 0.25f);
    // The strip's middle vertex is weighted half on the torso and half on the arm.
    const int strip = sk.FindSlot("strip");
    float m[6];
    ASSERT_EQ(sk.ComputeWorldVertices(strip, sk.slots[size_t(strip)].attachment, m), 6);
    EXPECT_NEAR(m[0], 0, 1e-4);
    EXPECT_NEAR(m[2], 12, 1e-4);
    EXPECT_NEAR(m[3], -2, 1e-4);
    EXPECT_NEAR(m[4], 20, 1e-4);
}

TEST_F(SkeletonText, EachCurveKindSampledAtChosenTimes)
{
    struct Case
    {
        const char* animation;
        float time;
        double angle;
    };
    // The bezier's time and value come from the curve's own parameter t = 0.5 and 0.25.
    const double tx = BezierAt(0.42, 1, 0.5), ty = BezierAt(0, 1, 0.5);
    const double ux = BezierAt(0.42, 1, 0.25), uy = BezierAt(0, 1, 0.25);
    const Case cases[] = {
        {"linear", 0.25f, 22.5},        {"linear", 1.0f, 90},           {"linear", 2.0f, 90},
        {"stepped", 0.5f, 0},           {"stepped", 0.999f, 0},         {"stepped", 1.0f, 90},
        {"bezier", float(tx), 90 * ty}, {"bezier", float(ux), 90 * uy}, {"bezier", 0.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Rotation(c.animation, c.time), 90 + c.angle, 1e-3) << c.animation << " at " << c.time;
}

TEST_F(SkeletonText, DeformDrawOrderAttachmentKeysAndEvents)
{
    CSkSkeleton sk(data.get());
    std::vector<const SkEvent*> events;
    SkAnimation_Apply(*data->FindAnimation("flutter"), sk, -1, 0.5f, false, &events, 1);
    const SkSlot& cloth = sk.slots[size_t(sk.FindSlot("cloth"))];
    ASSERT_EQ(cloth.deform.size(), 6u);
    EXPECT_FLOAT_EQ(cloth.deform[0], 5);  // half of the 10 keyed at 1 s, on the setup 0
    EXPECT_FLOAT_EQ(cloth.deform[2], 30); // untouched vertices keep their setup place
    EXPECT_EQ(sk.slots[size_t(sk.FindSlot("flagslot"))].attachment->name, "flag");
    EXPECT_EQ(sk.drawOrder[0], sk.FindSlot("hitbox"));
    EXPECT_EQ(sk.drawOrder[1], sk.FindSlot("body"));
    SkAnimation_Apply(*data->FindAnimation("walk"), sk, 0.25f, 0.75f, false, &events, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->data->name, "hit");
    EXPECT_EQ(events[0]->intValue, 3);
}

// An attachment key names its attachment in the skin of the moment: after a skin change the
// same key shows the new skin's attachment of that name.
TEST_F(SkeletonText, AttachmentKeysFollowTheSkin)
{
    CSkSkeleton sk(data.get());
    const int body = sk.FindSlot("body");
    const SkAnimation& flutter = *data->FindAnimation("flutter");
    for (const char* skin : {"default", "red", "default"})
    {
        ASSERT_TRUE(sk.SetSkinByName(skin));
        sk.SetSlotAttachment(body, nullptr);
        SkAnimation_Apply(flutter, sk, -1, 0.5f, false, nullptr, 1);
        ASSERT_NE(sk.slots[size_t(body)].attachment, nullptr) << skin;
        EXPECT_EQ(sk.slots[size_t(body)].attachment->path, std::string(skin) == "red" ? "flag" : "body")
            << skin;
    }
}

TEST_F(SkeletonText, MixingMovesFromTheOldAnimationOverItsDuration)
{
    CSkSkeleton sk(data.get());
    CSkAnimationStateData mixes(data.get());
    mixes.SetMix("stepped", "linear", 1.0f);
    mixes.SetMix("stepped", "nothing", 1.0f); // no such animation: nothing is set
    EXPECT_EQ(mixes.mixes.size(), 1u);
    CSkAnimationState state(&mixes);
    state.SetAnimation(0, data->FindAnimation("stepped"), false);
    state.Update(0.5f);
    state.Apply(sk);
    EXPECT_NEAR(Bone(sk, "arm").rotation, 90, 1e-4); // stepped holds the first key
    state.SetAnimation(0, data->FindAnimation("linear"), false);
    state.Update(0.25f);
    state.Apply(sk);
    // A quarter of the way into the mix towards linear's 22.5 degrees past setup.
    EXPECT_NEAR(Bone(sk, "arm").rotation, 90 + 22.5 * 0.25, 1e-3);
    state.Update(1.0f);
    state.Apply(sk);
    EXPECT_NEAR(Bone(sk, "arm").rotation, 180, 1e-3); // mix over: linear alone, at its end
    EXPECT_EQ(state.tracks[0]->previous, nullptr);
    // Without a mix duration the new animation takes over at once.
    state.SetAnimation(0, data->FindAnimation("stepped"), false);
    state.Update(0.1f);
    state.Apply(sk);
    EXPECT_NEAR(Bone(sk, "arm").rotation, 90, 1e-3);
    // A script's track number past the last track is ignored, not grown into.
    state.SetAnimation(SK_MAX_TRACKS - 1, data->FindAnimation("linear"), false);
    EXPECT_EQ(state.TrackAnimation(SK_MAX_TRACKS - 1), data->FindAnimation("linear"));
    state.SetAnimation(2000000000, data->FindAnimation("linear"), false);
    EXPECT_EQ(state.tracks.size(), size_t(SK_MAX_TRACKS));
}

TEST_F(SkeletonText, PosingCountsFramesForwardsAtTheRoomSpeed)
{
    CSkeletonInstance s(data.get());
    s.SetAnimation("walk");
    ASSERT_EQ(s.FrameCount(), 45); // 1.5 s at 30 frames a second
    auto torsoX = [&]() { return s.skeleton->bones[size_t(s.skeleton->FindBone("torso"))].x; };
    const struct
    {
        int frame;
        double x; // 100 pixels a second along the walk
    } steps[] = {
        {0, 0},
        {20, 100 * 20 / 30.0},
        {10, 100 * (20 + 35) / 30.0 - 150}, // backwards means the rest of the cycle, wrapped
        {55, 100 * (20 + 35) / 30.0 - 150}, // a whole cycle later: the same place
        {56, 100 * (20 + 36) / 30.0 - 150},
    };
    float lastTime = -1;
    for (const auto& st : steps)
    {
        s.UpdatePose(st.frame, 10, 20, 1, 1, 0, nullptr);
        EXPECT_NEAR(torsoX(), st.x, 1e-3) << "frame " << st.frame;
        // The animation never runs backwards.
        EXPECT_GE(s.state->tracks[0]->time, lastTime) << "frame " << st.frame;
        lastTime = s.state->tracks[0]->time;
    }
    // A negative x scale flips and keeps the root's scale positive.
    s.UpdatePose(56, 10, 20, -2, 1, 30, nullptr);
    EXPECT_TRUE(s.skeleton->flipX);
    EXPECT_FLOAT_EQ(s.skeleton->bones[0].scaleX, 2);
    EXPECT_FLOAT_EQ(s.skeleton->bones[0].rotation, 30);
    // A room speed that makes no frames still moves and scales the pose.
    double (*keep)() = Skeleton_RoomSpeed;
    Skeleton_RoomSpeed = []() { return 0.0; };
    s.UpdatePose(80, 300, 20, 1, 1, 0, nullptr);
    Skeleton_RoomSpeed = keep;
    EXPECT_FLOAT_EQ(s.skeleton->x, 300);
    EXPECT_NEAR(torsoX(), 100 * (20 + 36) / 30.0 - 150, 1e-3);
}

TEST_F(SkeletonText, SkinsAttachmentsAndCopies)
{
    CSkeletonInstance s(data.get());
    EXPECT_EQ(s.GetSkinName(), "default");
    EXPECT_EQ(s.GetAttachmentName("body"), "body");
    s.SetSkin("red");
    EXPECT_EQ(s.GetSkinName(), "red");
    const SkSlot& body = s.skeleton->slots[size_t(s.skeleton->FindSlot("body"))];
    EXPECT_EQ(body.attachment->path, "flag"); // the red skin's body
    s.SetSkin("no such skin");
    EXPECT_EQ(s.GetSkinName(), "red");
    s.SetAttachment("flagslot", "flag");
    EXPECT_EQ(s.GetAttachmentName("flagslot"), "flag");
    s.SetAttachment("flagslot", nullptr);
    EXPECT_EQ(s.GetAttachmentName("flagslot"), "");
    // A created attachment goes on a slot by its name; a skin change puts the setup back.
    s.CreateAttachment("patch", "page", -1, 8, 8, 0, 0, 1, 1, 1, 2, 1, 1, 0);
    s.SetAttachment("body", "patch");
    EXPECT_EQ(s.GetAttachmentName("body"), "patch");
    s.SetAnimationExt("walk", 1);
    s.SetMix("walk", "linear", 0.5f);
    s.drawCollision = true;
    CSkeletonInstance copy(data.get());
    copy.CopyFrom(s);
    EXPECT_EQ(copy.GetSkinName(), "red");
    EXPECT_EQ(copy.GetAttachmentName("body"), "patch");
    EXPECT_EQ(copy.GetAnimationName(0), s.GetAnimationName(0));
    EXPECT_EQ(copy.GetAnimationName(1), "walk");
    EXPECT_EQ(copy.stateData->mixes.size(), 1u);
    EXPECT_TRUE(copy.drawCollision);
    EXPECT_EQ(copy.created.size(), 1u);
    s.SetSkin(nullptr);
    EXPECT_EQ(s.GetAttachmentName("body"), "body");
    EXPECT_EQ(s.GetAnimationName(5), "");
    EXPECT_EQ(s.GetAnimationName(-1), "");
    EXPECT_FLOAT_EQ(s.GetAnimationDuration("walk"), 1.5f);
    EXPECT_FLOAT_EQ(s.GetAnimationDuration("nothing"), 0);
}

TEST_F(SkeletonText, BoundingPolygonTests)
{
    CSkeletonInstance s(data.get());
    // Never posed: no polygons, so no box.
    int l = 0, t = 0, r = 0, b = 0;
    EXPECT_FALSE(s.GetBoundingBox(&l, &t, &r, &b, 0, 100, 50, 1, 1, 0));
    s.UpdatePose(0, 100, 50, 1, 1, 0, nullptr); // the hit box spans 90..110 x 40..60
    ASSERT_TRUE(s.GetBoundingBox(&l, &t, &r, &b, 0, 100, 50, 1, 1, 0));
    EXPECT_EQ(l, 90);
    EXPECT_EQ(t, 40);
    EXPECT_EQ(r, 110);
    EXPECT_EQ(b, 60);
    struct Case
    {
        const char* what;
        float x1, y1, x2, y2;
        bool point, line, rectangle;
    };
    const Case cases[] = {
        {"inside", 95, 45, 105, 55, true, true, true},      // wholly inside the polygon
        {"outside", 120, 45, 130, 55, false, false, false}, // beside it
        {"crossing", 80, 50, 100, 50, false, true, true},   // one end inside
        {"around", 80, 30, 120, 70, false, true, true},     // holds the polygon whole
        {"through", 80, 50, 120, 50, false, true, true},    // across it, both ends outside
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(s.CollidePoint(0, 100, 50, 1, 1, 0, c.x1, c.y1), c.point) << c.what;
        EXPECT_EQ(s.CollideLine(0, 100, 50, 1, 1, 0, c.x1, c.y1, c.x2, c.y2), c.line) << c.what;
        EXPECT_EQ(s.CollideRectangle(0, 100, 50, 1, 1, 0, c.x1, c.y1, c.x2, c.y2), c.rectangle) << c.what;
    }
    // The ellipse test: points of the ellipse inside the polygon.
    EXPECT_TRUE(s.CollideEllipse(0, 100, 50, 1, 1, 0, 105, 45, 125, 65));
    EXPECT_FALSE(s.CollideEllipse(0, 100, 50, 1, 1, 0, 111, 61, 131, 81));
    // Two skeletons: overlapping edges, one inside the other (a quarter-size copy), apart.
    CSkeletonInstance o(data.get());
    EXPECT_TRUE(s.CollideSkeleton(0, 100, 50, 1, 1, 0, &o, 0, 115, 50, 1, 1, 0));
    EXPECT_TRUE(s.CollideSkeleton(0, 100, 50, 1, 1, 0, &o, 0, 100, 50, 0.25f, 0.25f, 0));
    EXPECT_FALSE(s.CollideSkeleton(0, 100, 50, 1, 1, 0, &o, 0, 200, 50, 1, 1, 0));
    // A turned pose turns the polygon: at 45 degrees its corner reaches 100 + 14.1.
    EXPECT_TRUE(s.CollidePoint(0, 100, 50, 1, 1, 45, 113, 50));
    EXPECT_FALSE(s.CollidePoint(0, 100, 50, 1, 1, 0, 113, 50));
}

TEST(SkeletonJson, DamagedTextsAreRefusedWithTheirReason)
{
    const std::unique_ptr<CSkAtlas> atlas = ReadAtlas(SKELETON_ATLAS);
    struct Case
    {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"", "empty"},
        {"{\"bones\": [{\"name\": \"root\"}", "ends early"},
        {"[1, 2]", "not an object"},
        {"{\"slots\": []}", "no bones"},
        {R"({"bones": [{"name": "a", "parent": "ghost"}]})", "parent \"ghost\" not found"},
        {R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}]})", "its own ancestor"},
        {R"({"bones": [{"name": "a", "parent": "a"}]})", "its own ancestor"},
        {R"({"bones": [{"name": "a"}, {"name": "a"}]})", "two bones"},
        {R"({"bones": [{"name": "a", "x": "far"}]})", "not a number"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "b"}]})", "bone \"b\" not found"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "color": "12"}]})", "eight hex"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "skins": {"default": {"s": {"x": {"name": "missing"}}}}})",
         "region \"missing\" not found"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "skins": {"default": {"s": {"m": {"type": "mesh", "name": "sheet", "uvs": [0,0,1,0,0,1],
              "triangles": [0, 1, 3], "vertices": [0,0,1,0,0,1]}}}}})",
         "past the mesh"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "skins": {"default": {"s": {"m": {"type": "skinnedmesh", "name": "sheet", "uvs": [0,0,1,0],
              "triangles": [], "vertices": [1, 0, 0, 0, 1, 5, 0, 0, 0, 1]}}}}})",
         "bad bone count"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "skins": {"default": {"s": {"m": {"type": "skinnedmesh", "name": "sheet", "uvs": [0,0],
              "triangles": [], "vertices": [1, 7, 0, 0, 1]}}}}})",
         "bone that does not exist"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "skins": {"default": {"s": {"b": {"type": "boundingbox", "vertices": [0, 0, 1]}}}}})",
         "three points"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"a": {"rotate": [
             {"time": 0, "angle": 0, "curve": [1.5, 0, 0.5, 1]}, {"time": 1}]}}}}})",
         "outside 0..1"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"a": {"rotate": [
             {"time": 0, "curve": [0.5, 0, 0.5]}]}}}}})",
         "four numbers"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"a": {"rotate": [
             {"time": 0, "curve": "wobbly"}]}}}}})",
         "unknown curve"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"a": {"rotate": [
             {"time": 1}, {"time": 0.5}]}}}}})",
         "out of time order"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"ghost": {"rotate": []}}}}})",
         "bone \"ghost\" not found"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "animations": {"x": {"drawOrder": [{"time": 0, "offsets": [{"slot": "s", "offset": 4}]}]}}})",
         "out of place"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"events": [{"time": 0, "name": "none"}]}}})",
         "event \"none\" not found"},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_EQ(SkeletonJson_Read(c.text, std::strlen(c.text), *atlas, &error), nullptr) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << "\n  gave: " << error;
    }
}

// Texts short for what they ask: more bones than the reader orders, and draw-order keys that
// each expand to the whole slot list.
TEST(SkeletonJson, TextsThatExpandPastTheirSizeAreRefused)
{
    const std::unique_ptr<CSkAtlas> atlas = ReadAtlas(SKELETON_ATLAS);
    std::string bones = R"({"bones": [{"name": "b0"})";
    for (int i = 1; i <= 4096; ++i)
        bones += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b0"})";
    bones += "]}";
    std::string error;
    EXPECT_EQ(SkeletonJson_Read(bones.c_str(), bones.size(), *atlas, &error), nullptr);
    EXPECT_NE(error.find("too many bones"), std::string::npos) << error;

    std::string keys = R"({"bones": [{"name": "a"}], "slots": [)";
    for (int i = 0; i < 4000; ++i)
        keys += std::string(i ? ", " : "") + R"({"name": "s)" + std::to_string(i) + R"(", "bone": "a"})";
    keys += R"(], "animations": {"x": {"drawOrder": [)";
    for (int i = 0; i < 5000; ++i)
        keys += std::string(i ? ", " : "") + R"({"time": )" + std::to_string(i) + R"(, "offsets": []})";
    keys += "]}}}";
    error.clear();
    EXPECT_EQ(SkeletonJson_Read(keys.c_str(), keys.size(), *atlas, &error), nullptr);
    EXPECT_NE(error.find("expand past"), std::string::npos) << error;
}

TEST(SkeletonJson, ReadingStopsAtTheEndOfTheRootValue)
{
    const std::unique_ptr<CSkAtlas> atlas = ReadAtlas(SKELETON_ATLAS);
    // In a package the atlas text follows the skeleton text with no terminator between.
    const std::string text = std::string(R"({"bones": [{"name": "root"}]})") + SKELETON_ATLAS;
    std::string error;
    EXPECT_NE(SkeletonJson_Read(text.data(), text.size(), *atlas, &error), nullptr) << error;
}

TEST(SkeletonAtlas, PagesRegionsAndDamage)
{
    const std::unique_ptr<CSkAtlas> a = ReadAtlas(SKELETON_ATLAS);
    ASSERT_EQ(a->pages.size(), 1u);
    EXPECT_EQ(a->pages[0].name, "figure.png");
    ASSERT_EQ(a->regions.size(), 3u);
    const SkAtlasRegion* sheet = a->FindRegion("sheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_FLOAT_EQ(sheet->u, 0.5f);
    EXPECT_FLOAT_EQ(sheet->u2, 1.0f);
    EXPECT_FLOAT_EQ(sheet->v2, 0.5f);
    // A rotated region lies turned on the page: its width runs down the page.
    const std::unique_ptr<CSkAtlas> r =
        ReadAtlas("p.png\nsize: 100, 100\nr\n  rotate: true\n  xy: 0, 0\n  size: 40, 20\n");
    EXPECT_FLOAT_EQ(r->regions[0].u2, 0.2f);
    EXPECT_FLOAT_EQ(r->regions[0].v2, 0.4f);
    struct Case
    {
        std::string text;
        const char* reason;
    };
    static const char zeroByte[] = "p.png\nsize: 4, 4\nr\n  xy: 0,\0 0\n";
    const Case cases[] = {
        {"", "no page"},
        {"size: 4, 4\n", "before any page"},
        {"p.png\nsize: 4\n", "bad page size"},
        {"p.png\nsize: -4, 4\n", "bad page size"},
        {"p.png\nsize: 4, 4\nr\n  xy: 1, x\n", "bad xy"},
        {"p.png\nsize: 4, 4\nr\n  size: 99999999999, 1\n", "bad size"},
        {"p.png\nsize: 4, 4\nr\n  rotate: maybe\n", "bad rotate"},
        {"p.png\nformat: RGBA8888\nr\n  xy: 0, 0\n", "has no size"},
        {std::string(zeroByte, sizeof zeroByte - 1), "zero byte"},
    };
    for (const Case& c : cases)
    {
        CSkAtlas atlas;
        std::string error;
        EXPECT_FALSE(SkAtlas_Read(c.text.data(), c.text.size(), &atlas, &error, nullptr, nullptr)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << "\n  gave: " << error;
    }
}

namespace
{
PackageSprite FigureRecord()
{
    PackageSprite s;
    s.name = "spr_figure";
    s.skeletonJson = SKELETON_JSON;
    s.skeletonAtlas = SKELETON_ATLAS;
    return s;
}

class SkeletonSprites : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        Sprite_Clear();
        GameData_Free();
    }
};
} // namespace

TEST_F(SkeletonSprites, PackageRecordsReadTheirScrambledTexts)
{
    CPackageWriter w;
    PackageSprite damaged = FigureRecord();
    damaged.name = "spr_damaged";
    damaged.skeletonJson = R"({"bones": [{"name": "a", "parent": "a"}]})";
    w.sprites = {FigureRecord(), damaged};
    ASSERT_TRUE(TestGame_LoadSprites(w));
    const CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, SPRITE_SKELETON);
    EXPECT_EQ(s->frameCount, 2147483647);
    ASSERT_NE(s->skeleton, nullptr);
    ASSERT_TRUE(s->skeleton->IsValid());
    EXPECT_EQ(s->skeleton->data->animations.size(), 5u);
    EXPECT_EQ(s->skeleton->atlas->regions.size(), 3u);
    // A damaged skeleton text leaves a skeleton sprite that draws nothing; the load goes on.
    const CSprite* d = Sprite_Get(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, SPRITE_SKELETON);
    EXPECT_EQ(d->skeleton, nullptr);
    d->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
}

TEST_F(SkeletonSprites, RecordsWhoseTextsRunPastTheImageFailTheLoad)
{
    CPackageWriter w;
    w.sprites = {FigureRecord()};
    std::vector<uint8_t> bytes = w.Build();
    // The skeleton text's length word follows the extended form's words -1, 0, 2, 0.
    const int32_t form[4] = {-1, 0, 2, 0};
    size_t at = 0;
    for (size_t i = 0; i + 16 <= bytes.size() && at == 0; ++i)
        if (std::memcmp(&bytes[i], form, 16) == 0) at = i + 16;
    ASSERT_NE(at, 0u);
    const uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(&bytes[at], &huge, 4);
    auto* image = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
    std::memcpy(image, bytes.data(), bytes.size());
    std::string error;
    ASSERT_TRUE(GameData_SetImage(image, static_cast<uint32_t>(bytes.size()), error));
    bool loaded = true;
    for (const GameChunk& c : GameChunks)
        if (c.tag == ChunkTag("SPRT")) loaded = Sprite_LoadChunk(c.offset, c.size);
    EXPECT_FALSE(loaded);
}

TEST_F(SkeletonSprites, JsonFilesAddSkeletonSprites)
{
    CGameFolders folders;
    folders.root.Write("prog/figure.json", SKELETON_JSON);
    folders.root.Write("prog/figure.atlas", SKELETON_ATLAS);
    folders.root.Write("prog/broken.json", "{\"bones\": [");
    folders.root.Write("prog/broken.atlas", SKELETON_ATLAS);
    const int index = Sprite_Add("figure.json", 1, false, false, false, false, 0, 0);
    ASSERT_GE(index, 0);
    const CSprite* s = Sprite_Get(index);
    EXPECT_EQ(s->kind, SPRITE_SKELETON);
    EXPECT_EQ(s->frameCount, 2147483647);
    ASSERT_NE(s->skeleton, nullptr);
    EXPECT_EQ(s->skeleton->data->slots.size(), 5u);
    // A skeleton that does not read goes on as an image file, which it is not either.
    EXPECT_EQ(Sprite_Add("broken.json", 1, false, false, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Add("missing.json", 1, false, false, false, false, 0, 0), -1);
    // sprite_replace takes the skeleton into the slot.
    const int other = Sprite_AddEmpty();
    ASSERT_TRUE(Sprite_Replace(other, "figure.json", 1, false, false, false, false, 0, 0));
    EXPECT_EQ(Sprite_Get(other)->kind, SPRITE_SKELETON);
    EXPECT_NE(Sprite_Get(other)->skeleton, nullptr);
}

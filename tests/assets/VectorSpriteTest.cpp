// Vector sprites read from package records and ".qbs" files: the format's versions, the
// fringe triangles made at load, damaged data refused with its reason, gradient colours,
// run-length masks and what the sprite takes from the data (size, box, origin, precision).
#include "app/GameData.h"
#include "assets/Sprite.h"
#include "assets/VectorSprite.h"
#include "base/MemoryManager.h"
#include "data/package/GameImage.h"
#include "support/GameChunks.h"
#include "support/GameFolders.h"
#include "support/PackageWriter.h"
#include "support/VectorSpriteWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
PackageSprite Record(const VectorSpriteDesc& d, bool precise = false)
{
    PackageSprite s;
    s.name = "spr_vector";
    s.width = 7;
    s.height = 9;
    s.left = 1;
    s.right = 5;
    s.top = 2;
    s.bottom = 6;
    s.precise = precise;
    s.xorigin = 3;
    s.yorigin = 4;
    s.vector = d.Build();
    return s;
}

// A 40 x 20 pixel rectangle with a fringe, a line mesh, and a second frame drawing nothing.
VectorSpriteDesc Rectangle(int version)
{
    VectorSpriteDesc d =
        VectorSprite_Polygon({{0, 0}, {40, 0}, {40, 20}, {0, 20}}, 0xFF102030u, 40, 20, false);
    d.version = version;
    VectorMeshDesc& m = d.items[0].subShapes[0].meshes[0];
    d.items[0].subShapes[0].lineColours = {0xFF00FF00u};
    m.lineStyle = 0;
    m.lineVertices = {{0, 0}, {800, 0}, {800, 20}};
    m.lineTriangles = {0, 1, 2};
    m.lineFringeEdges = {0, 1};
    m.lineFringeNormals = {{0, -0.5f}, {0, -0.5f}};
    m.pairs = {0, 1};
    VectorFrameDesc empty;
    empty.commands.push_back({});
    empty.commands[0].present = false;
    d.frames.push_back(empty);
    return d;
}

class VectorSpriteTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        Sprite_Clear();
        GameData_Free();
    }
};

TEST_F(VectorSpriteTest, VersionsReadTheirMeshCounts)
{
    // Version 4 carries no fringe counts, 5 the fill fringe's only, 6 both; the lead word of 4
    // or 5 says how much shared data comes first.
    struct Case
    {
        int version;
        size_t fillFringe, lineFringe; // indices: 6 an edge
        size_t shared;
    };
    for (const Case c : {Case{4, 0, 0, 0}, Case{4, 0, 0, 6}, Case{5, 24, 0, 4}, Case{6, 24, 6, 0}})
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " shared " << c.shared);
        VectorSpriteDesc d = Rectangle(c.version);
        d.shared.assign(c.shared, 0xAB);
        CPackageWriter w;
        w.sprites = {Record(d)};
        ASSERT_TRUE(TestGame_LoadSprites(w));
        const CSprite* s = Sprite_Get(0);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->vector, nullptr);
        EXPECT_EQ(s->kind, SPRITE_VECTOR);
        EXPECT_EQ(s->vector->version, c.version);
        const VectorMesh& m = s->vector->items[0].subShapes[0].meshes[0];
        EXPECT_EQ(m.fillVertices.size(), 4u);
        EXPECT_EQ(m.fillTriangles, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(m.fillFringe.size(), c.fillFringe);
        EXPECT_EQ(m.lineFringe.size(), c.lineFringe);
        EXPECT_EQ(m.lineTriangles.size(), 3u);
        EXPECT_EQ(s->frameCount, 2);
        Sprite_Clear();
        GameData_Free();
    }
}

TEST_F(VectorSpriteTest, FringeEdgesBecomeTrianglesOverInnerAndOuterPoints)
{
    VectorSpriteDesc d = Rectangle(6);
    // Edges (a, b) give (a, b, n + a) and (n + a, b, n + b) with n = 4 fill vertices.
    d.items[0].subShapes[0].meshes[0].fillFringeEdges = {0, 1, 3, 2};
    // The colour transform, written R, G, B, A, is kept blue first; the outer addends drop blue.
    VectorCommandDesc& c = d.frames[0].commands[0];
    const int multiply[4] = {1, 2, 3, 4}, add[4] = {5, 6, 7, 8};
    std::copy(multiply, multiply + 4, c.multiply);
    std::copy(add, add + 4, c.add);
    CSprite s;
    const std::vector<uint8_t> bytes = d.Build();
    ASSERT_TRUE(s.LoadVector(bytes.data(), bytes.size(), 0, 0));
    const VectorMesh& m = s.vector->items[0].subShapes[0].meshes[0];
    EXPECT_EQ(m.fillFringe, (std::vector<uint32_t>{0, 1, 4, 4, 1, 5, 3, 2, 7, 7, 2, 6}));
    EXPECT_EQ(m.lineFringe, (std::vector<uint32_t>{0, 1, 3, 3, 1, 4}));
    EXPECT_EQ(m.pairs, (std::vector<uint16_t>{0, 1}));
    const VectorCommand& command = s.vector->frames[0].commands[0];
    EXPECT_EQ(std::vector<int>(command.multiply, command.multiply + 4), (std::vector<int>{3, 2, 1, 4}));
    EXPECT_EQ(std::vector<int>(command.add, command.add + 4), (std::vector<int>{7, 6, 5, 8}));
    EXPECT_EQ(std::vector<int>(command.addOuter, command.addOuter + 4), (std::vector<int>{0, 6, 5, 8}));
}

TEST_F(VectorSpriteTest, RecordTakesSizeBoxAndRadiusFromTheData)
{
    // Without masks the size is the truncated right and bottom bound; a record that is not
    // precise keeps its box and origin, a precise one takes the bounds and the given origin.
    CPackageWriter w;
    w.sprites = {Record(Rectangle(6), false), Record(Rectangle(6), true)};
    ASSERT_TRUE(TestGame_LoadSprites(w));
    const CSprite* keeps = Sprite_Get(0);
    EXPECT_EQ(keeps->width, 40);
    EXPECT_EQ(keeps->height, 20);
    EXPECT_EQ(keeps->bboxLeft, 1);
    EXPECT_EQ(keeps->bboxRight, 5);
    EXPECT_FALSE(keeps->precise);
    EXPECT_FALSE(keeps->masksBuilt);
    EXPECT_EQ(keeps->GetTexture(0), -1);
    const CSprite* takes = Sprite_Get(1);
    EXPECT_EQ(takes->bboxLeft, 0);
    EXPECT_EQ(takes->bboxTop, 0);
    EXPECT_EQ(takes->bboxRight, 40);
    EXPECT_EQ(takes->bboxBottom, 20);
    EXPECT_EQ(takes->xOrigin, 3);
    // The farthest box corner from (3, 4) is (40, 20): 40.31 truncated.
    EXPECT_EQ(takes->boundingRadius, 40);
}

TEST_F(VectorSpriteTest, DamagedDataIsRefusedWithItsReason)
{
    struct Case
    {
        const char* name;
        void (*damage)(VectorSpriteDesc&);
        const char* reason;
    };
    const Case cases[] = {
        {"triangle index",
         [](VectorSpriteDesc& d) { d.items[0].subShapes[0].meshes[0].fillTriangles[4] = 4; },
         "triangle index outside its vertices"},
        {"fringe past normals",
         [](VectorSpriteDesc& d) { d.items[0].subShapes[0].meshes[0].fillFringeNormals.resize(2); },
         "fringe edge outside"},
        {"fill style", [](VectorSpriteDesc& d) { d.items[0].subShapes[0].meshes[0].fillStyle = 1; },
         "fill style its shape does not have"},
        {"line style", [](VectorSpriteDesc& d) { d.items[0].subShapes[0].meshes[0].lineStyle = 3; },
         "line style its shape does not have"},
        {"command item", [](VectorSpriteDesc& d) { d.frames[0].commands[0].item = 1; },
         "command naming an item"},
        {"mask too big for its data",
         [](VectorSpriteDesc& d)
         {
             d.maskWidth = d.maskHeight = 1000;
             d.masks = {{0x85}};
         },
         "mask larger than its data"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VectorSpriteDesc d = Rectangle(6);
        c.damage(d);
        CPackageWriter w;
        w.sprites = {Record(d)};
        EXPECT_FALSE(TestGame_LoadSprites(w));
        EXPECT_NE(
            std::string(GameData_DamageText()).find("Sprite 0 of the game file is damaged: its vector data"),
            std::string::npos)
            << GameData_DamageText();
        EXPECT_NE(std::string(GameData_DamageText()).find(c.reason), std::string::npos)
            << GameData_DamageText();
        Sprite_Clear();
        GameData_Free();
    }
}

TEST_F(VectorSpriteTest, EveryTruncationIsRefusedAndHugeCountsReserveNothing)
{
    VectorSpriteDesc d = Rectangle(6);
    d.masks = {{0x85, 0x05}};
    d.maskWidth = 4;
    d.maskHeight = 3;
    const std::vector<uint8_t> whole = d.Build();
    CSprite s;
    ASSERT_TRUE(s.LoadVector(whole.data(), whole.size(), 0, 0));
    for (size_t n = 0; n < whole.size(); n += 4)
    {
        std::string why;
        EXPECT_FALSE(s.LoadVector(whole.data(), n, 0, 0, &why)) << n;
        EXPECT_FALSE(why.empty());
    }
    // Any one word at its largest or as -1 (counts, indices, lengths, the lead word) is read or
    // refused, never read past.
    for (size_t at = 0; at + 4 <= whole.size(); at += 4)
        for (uint32_t value : {0x7FFFFFFFu, 0xFFFFFFFFu})
        {
            std::vector<uint8_t> bad = whole;
            std::memcpy(bad.data() + at, &value, 4);
            (void)s.LoadVector(bad.data(), bad.size(), 0, 0);
        }
    // The item count (after the lead and version words).
    std::vector<uint8_t> bad = whole;
    std::memset(bad.data() + 8, 0xFF, 4);
    std::string why;
    EXPECT_FALSE(s.LoadVector(bad.data(), bad.size(), 0, 0, &why));
    EXPECT_EQ(why, "has more items than data");
    EXPECT_FALSE(s.LoadVector(nullptr, 0, 0, 0));
}

TEST_F(VectorSpriteTest, GradientColours)
{
    VectorFillDetail f;
    EXPECT_EQ(VectorFill_GradientColour(f, 10), 0u);
    f.stops = {{100, 0xFF804020u}};
    for (int p : {-5, 0, 100, 200, 300})
        EXPECT_EQ(VectorFill_GradientColour(f, p), 0xFF804020u) << p;
    f.stops = {{0, 0x00000000u}, {128, 0xFF8080FFu}, {255, 0xFFFFFFFFu}};
    // At a stop's ratio (from the second on) exactly its colour; between two, per channel
    // c0 (256 - f) / 256 + c1 f / 256 with f = (p - r0) 256 / (r1 - r0).
    EXPECT_EQ(VectorFill_GradientColour(f, 128), 0xFF8080FFu);
    EXPECT_EQ(VectorFill_GradientColour(f, 255), 0xFFFFFFFFu);
    EXPECT_EQ(VectorFill_GradientColour(f, 64), 0x7F40407Fu);
    // Ratios out of order give a colour, never an overflow.
    f.stops = {{255, 0xFFFFFFFFu}, {-2147483647, 0x00000000u}, {0, 0xFF000000u}};
    (void)VectorFill_GradientColour(f, 255);
}

TEST_F(VectorSpriteTest, RunLengthMasks)
{
    uint8_t out[10];
    std::memset(out, 7, sizeof out);
    const uint8_t solid[] = {0x85};
    VectorMask_Decode(solid, 1, out, 10);
    EXPECT_EQ(std::string(out, out + 10), std::string("\1\1\1\1\1\1\7\7\7\7"));
    const uint8_t clear[] = {0x05};
    VectorMask_Decode(clear, 1, out, 10);
    EXPECT_EQ(std::string(out, out + 6), std::string(6, '\0'));
    // A run past the end is cut off.
    const uint8_t both[] = {0x81, 0xFF, 0x00};
    VectorMask_Decode(both, 3, out, 4);
    EXPECT_EQ(std::string(out, out + 4), std::string("\1\1\1\1"));
    EXPECT_EQ(out[4], 0);
}

TEST_F(VectorSpriteTest, FilesWithMasksArePreciseAndCollide)
{
    CGameFolders folders;
    // A triangle with its right angle at the top left, 20 x 20 pixels.
    VectorSpriteDesc masked = VectorSprite_Polygon({{0, 0}, {20, 0}, {0, 20}}, 0xFFFFFFFFu, 20, 20, true);
    const std::vector<uint8_t> a = masked.Build(), b = VectorSprite_Polygon({{0, 0}, {20, 0}, {0, 20}},
                                                                            0xFFFFFFFFu, 20, 20, false)
                                                           .Build();
    folders.root.Write("prog/masked.QBS", std::string(a.begin(), a.end()));
    folders.root.Write("prog/plain.qbs", std::string(b.begin(), b.end()));
    folders.root.Write("prog/broken.qbs", std::string(a.begin(), a.begin() + 40));

    const int i = Sprite_Add("masked.QBS", 1, false, false, false, false, 5, 6);
    ASSERT_GE(i, 0);
    const CSprite* s = Sprite_Get(i);
    EXPECT_EQ(s->kind, SPRITE_VECTOR);
    EXPECT_FALSE(s->vectorFromGameData);
    EXPECT_TRUE(s->precise);
    EXPECT_TRUE(s->masksBuilt);
    ASSERT_EQ(s->masks.size(), 1u);
    EXPECT_EQ(s->width, 20);
    EXPECT_EQ(s->xOrigin, 5);
    EXPECT_EQ(s->bboxRight, 20);
    // The instance at (100, 100) puts frame pixel (x, y) at (95 + x, 94 + y).
    EXPECT_TRUE(s->CollisionPoint(0, 100, 100, 1, 1, 0, 95 + 2, 94 + 2));
    EXPECT_FALSE(s->CollisionPoint(0, 100, 100, 1, 1, 0, 95 + 18, 94 + 18));

    const int j = Sprite_Add("plain.qbs", 1, true, false, false, false, 0, 0);
    ASSERT_GE(j, 0);
    EXPECT_FALSE(Sprite_Get(j)->precise);
    EXPECT_FALSE(Sprite_Get(j)->masksBuilt);

    const int count = Sprite_Count();
    EXPECT_EQ(Sprite_Add("broken.qbs", 1, false, false, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), count);
}
} // namespace

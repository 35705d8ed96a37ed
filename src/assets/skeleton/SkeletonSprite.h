// Skeleton-animated sprites: the skeleton data and atlas of a sprite of kind 2
// (CSkeletonSprite), and the animation state an instance plays it with (CSkeletonInstance):
// posing from the instance's image index, position, scale and angle; drawing the posed
// attachments into the vertex batch; the skin, attachment, track and bone operations of the
// built-ins; and the bounding polygons for collisions (SkeletonCollision.cpp).
//
// The world layer above installs three hooks: the current room's speed (frames per second
// of one animation cycle), the instance's Animation Update event, and, around an instance's
// own drawing, the state and instance that CSkeletonSprite::Draw then uses.
//
// In the package a skeleton sprite's skeleton text and atlas text are stored scrambled
// (Skeleton_Scramble); they are unscrambled in place in the loaded image when read.
#pragma once

#include "assets/skeleton/Skeleton.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSprite;
class CSkeletonInstance;

// Scrambles or unscrambles (the same operation) bytes of one stored text in place: each byte
// is XORed with a key byte that starts at SKELETON_SCRAMBLE_KEY for each text and steps by
// key = key * 29 + 113 (mod 256) after every byte.
constexpr uint8_t SKELETON_SCRAMBLE_KEY = 0xA7;
void Skeleton_Scramble(uint8_t* bytes, size_t length);

// Frames per second an animation cycle is counted in: the current room's speed, 30 without a
// room. Installed by the world.
extern double (*Skeleton_RoomSpeed)();
// Runs the instance's Animation Update event with it as self and other. Installed by the world.
extern void (*Skeleton_AnimationUpdate)(void* instance);
// While an instance's own drawing is in progress (draw_self, the default drawing), the
// instance and its state; null otherwise.
extern void* Skeleton_DrawnInstance;
extern CSkeletonInstance* Skeleton_DrawnState;

class CSkeletonSprite
{
  public:
    CSkeletonSprite() = default;
    ~CSkeletonSprite() { Free(); }
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // From a package record: the scrambled skeleton text (jsonLength bytes), then the scrambled
    // atlas text (atlasLength bytes), then the PNG of the atlas page; the texts are unscrambled
    // in place. Prints nothing; the reason of a failure goes to error when given.
    bool LoadFromData(uint8_t* json, uint32_t jsonLength, uint32_t atlasLength, uint32_t pngLength,
                      int pageWidth, int pageHeight, std::string* error = nullptr);
    // From "<folder><base>.json" and "<folder><base>.atlas" (sprite_add of a ".json" file).
    bool LoadFromFile(const char* path);
    bool LoadFiles(const char* base, const char* folder);
    bool IsValid() const { return data != nullptr && atlas != nullptr; }
    void Free();

    // The skeleton path of the sprite's drawing (colour 0xBBGGRR, angle in degrees).
    void Draw(int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha) const;
    void DrawFrame(const char* animation, const char* skin, int frame, float x, float y, float xscale,
                   float yscale, float angle, uint32_t colour, float alpha) const;
    void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                  float yscale, float angle, uint32_t colour, float alpha) const;
    void DrawCollision(const char* animation, int frame, float x, float y, float xscale, float yscale,
                       float angle, uint32_t colour) const;
    static void DrawSkeleton(const CSkSkeleton& skeleton, uint32_t colour, float alpha);
    static void DrawBounds(const CSkBounds& bounds);

    // Appends names (or, for slots, new ds_maps of "name", "bone", "attachment") to a ds_list.
    void ListAnimations(int list) const;
    void ListSkins(int list) const;
    void ListSlots(int list) const;

    std::unique_ptr<CSkAtlas> atlas;
    // Shared with the states made from it, which keep it while they live: an instance may
    // outlive its sprite (sprite_delete, sprite_replace).
    std::shared_ptr<CSkeletonData> data;
    std::string lastError;
};

class CSkeletonInstance
{
  public:
    explicit CSkeletonInstance(const CSkeletonSprite* sprite);
    // A state over skeleton data alone (copies, tests).
    explicit CSkeletonInstance(const CSkeletonData* data);
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    void CopyFrom(const CSkeletonInstance& source);

    // Animates by the frames since the last pose, runs the instance's Animation Update event
    // when an instance is given, and computes the world transforms and bounds. Only a change
    // of frame, position, scale or angle (or an instance) poses again.
    void UpdatePose(int frame, float x, float y, float xscale, float yscale, float angle, void* instance);

    // Frames in one cycle of the current animation at the room's speed.
    int FrameCount() const;
    void SetAnimation(const char* name);
    void SetAnimationExt(const char* name, int track);
    void SetMix(const char* from, const char* to, float duration);
    void SetSkin(const char* name);
    void SetAttachment(const char* slot, const char* name);
    void ClearTrack(int track);
    std::string GetAnimationName(int track) const;
    std::string GetSkinName() const;
    std::string GetAttachmentName(const char* slot) const;
    float GetAnimationDuration(const char* name) const;
    void CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int frame, float x, float y,
                                    float xscale, float yscale, float angle);
    void CreateAttachment(const char* name, const char* pageName, int textureId, int width, int height,
                          float left, float top, float right, float bottom, float x, float y, float xscale,
                          float yscale, float angle);
    bool GetBoneData(const char* bone, int map) const;
    bool SetBoneData(const char* bone, int map);
    bool GetBoneState(const char* bone, int map) const;
    bool SetBoneState(const char* bone, int map);

    // Collision geometry (SkeletonCollision.cpp); each poses first, without an instance.
    bool GetBoundingBox(int* left, int* top, int* right, int* bottom, int frame, float x, float y,
                        float xscale, float yscale, float angle);
    bool CollidePoint(int frame, float x, float y, float xscale, float yscale, float angle, float px,
                      float py);
    bool CollideLine(int frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                     float x2, float y2);
    bool CollideRectangle(int frame, float x, float y, float xscale, float yscale, float angle, float x1,
                          float y1, float x2, float y2);
    bool CollideEllipse(int frame, float x, float y, float xscale, float yscale, float angle, int left,
                        int top, int right, int bottom);
    // Against another instance's sprite mask: the sprite, its box and its pose.
    bool CollideMask(int frame, float x, float y, float xscale, float yscale, float angle,
                     const CSprite* other, int left, int top, int right, int bottom, int otherFrame,
                     float otherX, float otherY, float otherXScale, float otherYScale, float otherAngle);
    bool CollideSkeleton(int frame, float x, float y, float xscale, float yscale, float angle,
                         CSkeletonInstance* other, int otherFrame, float otherX, float otherY,
                         float otherXScale, float otherYScale, float otherAngle);

    int currentFrame = 0;
    bool drawCollision = false;
    float baseScaleX = 1, baseScaleY = 1;
    // Attachments made from sprite frames, each with the one-page atlas it draws from.
    std::vector<std::unique_ptr<SkAttachment>> created;
    std::vector<std::unique_ptr<CSkAtlas>> createdAtlases;
    const CSkeletonData* data = nullptr;
    std::shared_ptr<const CSkeletonData> owner; // keeps data alive; null for data held elsewhere
    std::unique_ptr<CSkSkeleton> skeleton;
    CSkBounds bounds;
    const SkAnimation* currentAnimation = nullptr;
    std::unique_ptr<CSkAnimationStateData> stateData;
    std::unique_ptr<CSkAnimationState> state;

  private:
    void Init(const CSkeletonData* data);
    // A state never posed is posed whatever the request, so its first pose has world transforms.
    bool posed = false;
};

// The animation state an instance plays its skeleton sprite with.
#include "assets/skeleton/SkeletonSprite.h"

#include "assets/Sprite.h"
#include "base/Console.h"
#include "data/ds/DsCommon.h"
#include "data/ds/DsMap.h"
#include "render/TextureTable.h"

#include <cmath>
#include <cstring>

namespace
{
void AnimationListener(CSkAnimationState*, int, const SkEvent*)
{
    // Animation events are not handed to the game.
}

// Building a std::string from a null pointer is undefined, so null names become empty ones before
// any lookup.
const char* NameOrEmpty(const char* s)
{
    return s != nullptr ? s : "";
}

CDS_Map* MapOf(int map)
{
    return DsMap_Get(map);
}

// The map's real under key, when present.
bool MapReal(CDS_Map* map, const char* key, float* out)
{
    // The key is a temporary value. It is freed right after the search, before the result is
    // tested, so both the found and missing paths release it.
    VMValue k{};
    DsValue_SetString(&k, key);
    const DsMapEntry* e = map->Find(&k);
    VMValue_Free(&k);
    // A missing key leaves the output as it was, which lets the bone setters take a map holding
    // just the values to change.
    if (e == nullptr) return false;
    *out = static_cast<float>(VMValue_Number(&e->value));
    return true;
}

// The returned pointer refers to the bone's name inside the data, so it must not outlive the data.
const char* ParentName(const CSkeletonData* data, const SkBoneData& bone)
{
    // The root has no parent: its entry is the empty string.
    return bone.parent >= 0 ? data->bones[static_cast<size_t>(bone.parent)].name.c_str() : "";
}
} // namespace

// A null sprite, or one without skeleton data, leaves the instance without a skeleton. The other
// methods test for that and do nothing or return an empty result.
CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite)
{
    if (sprite == nullptr || sprite->data == nullptr) return;
    owner = sprite->data;
    Init(sprite->data.get());
}

// No owner is set here, so the caller must keep the data alive as long as the instance.
CSkeletonInstance::CSkeletonInstance(const CSkeletonData* d)
{
    if (d != nullptr) Init(d);
}

CSkeletonInstance::~CSkeletonInstance()
{
    // The player and its table go before the skeleton they pose, the created attachments last.
    state.reset();
    stateData.reset();
    skeleton.reset();
    created.clear();
    createdAtlases.clear();
}

// Builds the skeleton and its player for the constructors and CopyFrom. The data must have at
// least one bone, since bone 0 is read as the root without a check.
void CSkeletonInstance::Init(const CSkeletonData* d)
{
    data = d;
    skeleton = std::make_unique<CSkSkeleton>(d);
    // Kept apart because UpdatePose overwrites the root's scale. A setup scale of 0.5 drawn at
    // xscale 2 gives a root scale of 1.
    baseScaleX = skeleton->bones[0].scaleX;
    baseScaleY = skeleton->bones[0].scaleY;
    stateData = std::make_unique<CSkAnimationStateData>(d);
    // The state is built on stateData's raw pointer, so stateData must be made first and released
    // last.
    state = std::make_unique<CSkAnimationState>(stateData.get());
    state->rendererObject = this;
    state->listener = AnimationListener;
    if (!d->animations.empty())
    {
        currentFrame = 0;
        currentAnimation = &d->animations[0];
        state->SetAnimation(0, currentAnimation, true);
    }
    if (d->defaultSkin != nullptr)
    {
        skeleton->SetSkinByName(d->defaultSkin->name);
        skeleton->SetSlotsToSetupPose();
    }
    bounds = CSkBounds();
    // Makes the next UpdatePose do its full work even if frame and placement equal the initial
    // values.
    posed = false;
}

// Length of the current animation in game steps, rounded to the nearest: 1.5 seconds at room speed
// 30 gives 45.
int CSkeletonInstance::FrameCount() const
{
    if (currentAnimation == nullptr) return 0;
    const double n = std::trunc(Skeleton_RoomSpeed() * currentAnimation->duration + 0.5);
    // The checks keep the cast within int range. A result of 0 tells UpdatePose not to advance,
    // which also guards its modulo and division.
    return std::isfinite(n) && n > 0 ? static_cast<int>(std::min(n, 2.0e9)) : 0;
}

// Turns an absolute frame number into a time step for the player, then applies the placement to
// the root bone. With an instance given, the event runs and the transforms are rebuilt even if
// nothing changed; without one, an unchanged pose returns early.
void CSkeletonInstance::UpdatePose(int frame, float x, float y, float xs, float ys, float angle,
                                   void* instance)
{
    if (skeleton == nullptr) return;
    SkBone& root = skeleton->bones[0];
    // Only the size of the scale goes to the root; its sign becomes flipX or flipY below. An
    // xscale of -2 over a base of 0.5 gives scale 1 with flipX set.
    const float sx = std::fabs(xs * baseScaleX), sy = std::fabs(baseScaleY * ys);
    const bool changed = !posed || frame != currentFrame || x != skeleton->x || y != skeleton->y ||
                         sx != root.scaleX || sy != root.scaleY || angle != root.rotation;
    if (changed)
    {
        if (currentAnimation != nullptr)
        {
            const int n = FrameCount();
            if (n > 0)
            {
                // The player is advanced by the distance from the last frame, wrapped to stay
                // forward. With 30 frames, going from 28 to 2 gives -26 + 30 = 4 frames, and going
                // back one frame advances 29.
                const int a = frame % n, b = currentFrame % n;
                int d = a - b;
                if (a < b) d += n;
                state->Update(static_cast<float>(d) / static_cast<float>(n) * currentAnimation->duration);
                state->Apply(*skeleton);
            }
        }
        currentFrame = frame;
        skeleton->x = x;
        skeleton->y = y;
        skeleton->flipX = xs * baseScaleX < 0;
        skeleton->flipY = baseScaleY * ys < 0;
        // Written after Apply so that keys on the root bone cannot replace the instance's own
        // scale and angle.
        root.scaleX = sx;
        root.scaleY = sy;
        root.rotation = angle;
    }
    else if (instance == nullptr)
        return;
    // Runs after the animation is applied and before world transforms are computed, so bone states
    // set by the event take effect in this same pose.
    if (instance != nullptr && Skeleton_AnimationUpdate != nullptr) Skeleton_AnimationUpdate(instance);
    skeleton->UpdateWorldTransform();
    // The bounds are taken from the posed skeleton, so they must follow the world transforms.
    bounds.Update(*skeleton);
    posed = true;
}

// Null selects the first animation. An unknown name leaves the current one playing.
void CSkeletonInstance::SetAnimation(const char* name)
{
    if (data == nullptr) return;
    const SkAnimation* a = nullptr;
    if (name == nullptr)
        a = data->animations.empty() ? nullptr : &data->animations[0];
    else
        a = data->FindAnimation(name);
    if (a == nullptr) return;
    currentAnimation = a;
    // UpdatePose steps by the difference from this value, so it must restart along with the
    // animation.
    currentFrame = 0;
    state->SetAnimation(0, a, true);
}

// Unlike SetAnimation, a null name is looked up as an empty one instead of choosing the first
// animation.
void CSkeletonInstance::SetAnimationExt(const char* name, int track)
{
    if (data == nullptr || track < 0) return;
    const SkAnimation* a = data->FindAnimation(NameOrEmpty(name));
    if (a == nullptr) return;
    // Track 0 alone decides the current animation, and with it FrameCount and the time step.
    // Animations on higher tracks are advanced by that same step.
    if (track == 0)
    {
        currentFrame = 0;
        currentAnimation = a;
    }
    state->SetAnimation(track, a, true);
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration)
{
    if (stateData != nullptr) stateData->SetMix(NameOrEmpty(from), NameOrEmpty(to), duration);
}

// Null asks for the default skin; when the data has none, the skin stays. The slots return to
// their setup in either case, so attachments chosen earlier must be set again.
void CSkeletonInstance::SetSkin(const char* name)
{
    if (skeleton == nullptr) return;
    if (name != nullptr)
        skeleton->SetSkinByName(name);
    else if (data->defaultSkin != nullptr)
        skeleton->SetSkinByName(data->defaultSkin->name);
    skeleton->SetSlotsToSetupPose();
}

// Null empties the slot, and a name that is not found leaves it as it was.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* name)
{
    if (skeleton == nullptr) return;
    const int slot = skeleton->FindSlot(NameOrEmpty(slotName));
    if (slot < 0) return;
    if (name == nullptr)
    {
        skeleton->SetSlotAttachment(slot, nullptr);
        return;
    }
    // All skins are searched, not just the current one, and they come before the created
    // attachments. A created attachment sharing its name with a skin's entry for this slot is
    // therefore not reached.
    for (const auto& skin : data->skins)
        if (const SkAttachment* at = skin->Find(slot, name))
        {
            skeleton->SetSlotAttachment(slot, at);
            return;
        }
    // Created attachments belong to no slot, so one can be used on several. The earliest wins when
    // names repeat.
    for (const auto& at : created)
        if (at->name == name)
        {
            skeleton->SetSlotAttachment(slot, at.get());
            return;
        }
}

void CSkeletonInstance::ClearTrack(int track)
{
    if (state != nullptr) state->ClearTrack(track);
}

// Gives an empty string when the track plays nothing or there is no state.
std::string CSkeletonInstance::GetAnimationName(int track) const
{
    const SkAnimation* a = state != nullptr ? state->TrackAnimation(track) : nullptr;
    return a != nullptr ? a->name : std::string();
}

std::string CSkeletonInstance::GetSkinName() const
{
    return skeleton != nullptr && skeleton->skin != nullptr ? skeleton->skin->name : std::string();
}

std::string CSkeletonInstance::GetAttachmentName(const char* slotName) const
{
    if (skeleton == nullptr) return std::string();
    const int slot = skeleton->FindSlot(NameOrEmpty(slotName));
    if (slot < 0) return std::string();
    const SkAttachment* at = skeleton->slots[static_cast<size_t>(slot)].attachment;
    return at != nullptr ? at->name : std::string();
}

// The result is in seconds, not steps. An unknown name prints a warning and gives 0.
float CSkeletonInstance::GetAnimationDuration(const char* name) const
{
    const SkAnimation* a = data != nullptr ? data->FindAnimation(NameOrEmpty(name)) : nullptr;
    if (a == nullptr)
    {
        DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", NameOrEmpty(name));
        return 0;
    }
    return a->duration;
}

void CSkeletonInstance::CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int frame,
                                                   float x, float y, float xs, float ys, float angle)
{
    if (sprite == nullptr) return;
    TexturePageEntry entry{};
    // The order matters: the frame is wrapped only once the count is known to be above 0, and
    // entry is read only after FrameEntry succeeds.
    if (sprite->kind != SPRITE_BITMAP || sprite->frameCount <= 0 ||
        !sprite->FrameEntry(sprite->WrapFrame(frame), &entry))
    {
        OutputConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                              NameOrEmpty(sprite->name));
        return;
    }
    const TextureEntry* t = GR_Texture_Entry(entry.texture);
    // Source pixels become fractions of the texture page. On a page 1024 wide, a source x of 256
    // and width of 128 run from 0.25 to 0.375. Without a texture entry all four coordinates are 0.
    const float rw = t != nullptr ? t->inverseWidth : 0, rh = t != nullptr ? t->inverseHeight : 0;
    CreateAttachment(name, NameOrEmpty(sprite->name), entry.texture, sprite->width, sprite->height,
                     entry.sourceX * rw, entry.sourceY * rh, (entry.sourceX + entry.sourceWidth) * rw,
                     (entry.sourceY + entry.sourceHeight) * rh, x, y, xs, ys, angle);
}

// Makes a region attachment and a one-region atlas that records its inputs. Nothing shows until
// SetAttachment puts it in a slot by name.
void CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int textureId, int width,
                                         int height, float left, float top, float right, float bottom,
                                         float x, float y, float xs, float ys, float angle)
{
    if (data == nullptr) return;
    auto a = std::make_unique<CSkAtlas>();
    SkAtlasPage page;
    page.name = NameOrEmpty(pageName);
    page.textureId = textureId;
    const TextureEntry* t = GR_Texture_Entry(textureId);
    // The page takes the texture's real size, or the attachment's size when the texture has no
    // entry.
    page.width = t != nullptr ? t->width : width;
    page.height = t != nullptr ? t->height : height;
    a->pages.push_back(page);
    SkAtlasRegion region;
    region.name = NameOrEmpty(name);
    region.width = region.originalWidth = width;
    region.height = region.originalHeight = height;
    region.u = left;
    region.v = top;
    region.u2 = right;
    region.v2 = bottom;
    region.index = 0;
    a->regions.push_back(region);
    auto at = std::make_unique<SkAttachment>();
    at->kind = SK_REGION;
    at->name = at->path = region.name;
    at->textureId = textureId;
    // All three widths are equal, so UpdateOffset sees no trimming and centres the image: a width
    // of 64 runs from -32 to 32 before scaling.
    at->width = at->regionWidth = at->regionOriginalWidth = static_cast<float>(width);
    at->height = at->regionHeight = at->regionOriginalHeight = static_cast<float>(height);
    at->x = x;
    at->y = y;
    at->scaleX = xs;
    at->scaleY = ys;
    at->rotation = angle;
    at->SetUVs(left, top, right, bottom, false);
    // Needs the size, scale, rotation and position set above, since the corners are computed from
    // them here.
    at->UpdateOffset();
    // Both lists grow together, so index i in one matches index i in the other; CopyFrom relies on
    // that pairing.
    created.push_back(std::move(at));
    createdAtlases.push_back(std::move(a));
}

// Reports the setup values from the shared data, not the current pose. An unknown bone or map
// returns false before anything is added.
bool CSkeletonInstance::GetBoneData(const char* boneName, int mapIndex) const
{
    if (skeleton == nullptr) return false;
    const int bone = skeleton->FindBone(NameOrEmpty(boneName));
    CDS_Map* map = MapOf(mapIndex);
    if (bone < 0 || map == nullptr) return false;
    const SkBoneData& b = data->bones[static_cast<size_t>(bone)];
    map->AddKeyValue("length", b.length, nullptr);
    map->AddKeyValue("x", b.x, nullptr);
    map->AddKeyValue("y", b.y, nullptr);
    map->AddKeyValue("angle", b.rotation, nullptr);
    map->AddKeyValue("xscale", b.scaleX, nullptr);
    map->AddKeyValue("yscale", b.scaleY, nullptr);
    map->AddKeyValue("parent", 0, ParentName(data, b));
    return true;
}

// Keys missing from the map keep their old values, and the parent is not read, so the bone order
// cannot be changed from here.
bool CSkeletonInstance::SetBoneData(const char* boneName, int mapIndex)
{
    if (skeleton == nullptr) return false;
    const int bone = skeleton->FindBone(NameOrEmpty(boneName));
    CDS_Map* map = MapOf(mapIndex);
    if (bone < 0 || map == nullptr) return false;
    // Setup values belong to the sprite's data, which every instance of the sprite shares.
    SkBoneData& b = const_cast<SkBoneData&>(data->bones[static_cast<size_t>(bone)]);
    MapReal(map, "length", &b.length);
    MapReal(map, "x", &b.x);
    MapReal(map, "y", &b.y);
    MapReal(map, "angle", &b.rotation);
    MapReal(map, "xscale", &b.scaleX);
    MapReal(map, "yscale", &b.scaleY);
    return true;
}

// The plain values are relative to the parent bone. The world values date from the last transform
// update, so they do not yet show a SetBoneState made since.
bool CSkeletonInstance::GetBoneState(const char* boneName, int mapIndex) const
{
    if (skeleton == nullptr) return false;
    const int bone = skeleton->FindBone(NameOrEmpty(boneName));
    CDS_Map* map = MapOf(mapIndex);
    if (bone < 0 || map == nullptr) return false;
    const SkBone& b = skeleton->bones[static_cast<size_t>(bone)];
    map->AddKeyValue("x", b.x, nullptr);
    map->AddKeyValue("y", b.y, nullptr);
    map->AddKeyValue("angle", b.rotation, nullptr);
    map->AddKeyValue("xscale", b.scaleX, nullptr);
    map->AddKeyValue("yscale", b.scaleY, nullptr);
    map->AddKeyValue("worldX", b.worldX, nullptr);
    map->AddKeyValue("worldY", b.worldY, nullptr);
    map->AddKeyValue("worldAngle", b.worldRotation, nullptr);
    map->AddKeyValue("worldScaleX", b.worldScaleX, nullptr);
    map->AddKeyValue("worldScaleY", b.worldScaleY, nullptr);
    map->AddKeyValue("parent", 0, ParentName(data, *b.data));
    return true;
}

// Changes this instance's posed bone only, leaving the shared setup data alone. World values
// follow at the next transform update, and applying the animation again may overwrite properties
// it has keys for.
bool CSkeletonInstance::SetBoneState(const char* boneName, int mapIndex)
{
    if (skeleton == nullptr) return false;
    const int bone = skeleton->FindBone(NameOrEmpty(boneName));
    CDS_Map* map = MapOf(mapIndex);
    if (bone < 0 || map == nullptr) return false;
    SkBone& b = skeleton->bones[static_cast<size_t>(bone)];
    MapReal(map, "x", &b.x);
    MapReal(map, "y", &b.y);
    MapReal(map, "angle", &b.rotation);
    MapReal(map, "xscale", &b.scaleX);
    MapReal(map, "yscale", &b.scaleY);
    return true;
}

// Rebuilds this instance by replaying the source's settings on a fresh skeleton. The source must
// be a different instance, because everything here is released before the source is read.
void CSkeletonInstance::CopyFrom(const CSkeletonInstance& source)
{
    // Released in the destructor's order, since the state depends on stateData and slots may point
    // at created attachments.
    state.reset();
    stateData.reset();
    skeleton.reset();
    created.clear();
    createdAtlases.clear();
    currentAnimation = nullptr;
    currentFrame = 0;
    if (source.data == nullptr) return;
    owner = source.owner;
    Init(source.data);
    // Tracks are restored by animation name, and empty ones are skipped. Restoring track 0 also
    // sets the current animation.
    for (int t = 0; t < source.state->TrackCount(); ++t)
        if (const SkAnimation* a = source.state->TrackAnimation(t)) SetAnimationExt(a->name.c_str(), t);
    std::string skin;
    if (source.skeleton->skin != nullptr)
        skin = !source.skeleton->skin->name.empty() ? source.skeleton->skin->name
               : data->defaultSkin != nullptr       ? data->defaultSkin->name
                                                    : std::string();
    skeleton->SetSkinByName(skin);
    skeleton->SetSlotsToSetupPose();
    // Must come before the slots are filled below, because SetAttachment finds these copies by
    // name. Each copy is owned here, so no slot points into the source.
    for (size_t i = 0; i < source.created.size(); ++i)
    {
        const SkAttachment& at = *source.created[i];
        const CSkAtlas& a = *source.createdAtlases[i];
        if (at.kind != SK_REGION || a.regions.empty() || a.pages.empty()) continue;
        const SkAtlasRegion& r = a.regions[0];
        CreateAttachment(r.name.c_str(), a.pages[0].name.c_str(), a.pages[0].textureId, r.width, r.height,
                         r.u, r.v, r.u2, r.v2, at.x, at.y, at.scaleX, at.scaleY, at.rotation);
    }
    // Comes after the slots were reset to setup, which would otherwise undo the attachments chosen
    // in the source.
    for (size_t i = 0; i < skeleton->slots.size(); ++i)
    {
        const SkAttachment* at = source.skeleton->slots[i].attachment;
        if (at != nullptr) SetAttachment(data->slots[i].name.c_str(), at->name.c_str());
    }
    for (const CSkAnimationStateData::Mix& m : source.stateData->mixes)
        stateData->SetMix(m.from, m.to, m.duration);
    drawCollision = source.drawCollision;
    const SkBone& root = source.skeleton->bones[0];
    skeleton->x = -source.skeleton->x;
    // The restored tracks start at frame 0, so this step brings them to the source's place in the
    // loop: frame 40 of a 30-frame animation advances 10. The null instance keeps the event from
    // running.
    UpdatePose(source.currentFrame, source.skeleton->x, source.skeleton->y, root.scaleX, root.scaleY,
               root.rotation, nullptr);
}

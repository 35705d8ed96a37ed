// The skeleton text: one JSON object.
//
//   "bones":  [{"name", "parent", "length", "x", "y", "rotation", "scaleX", "scaleY",
//               "inheritScale", "inheritRotation"}]
//   "slots":  [{"name", "bone", "color": "rrggbbaa", "attachment", "additive"}]
//   "skins":  {skin: {slot: {attachment name: {"type": "region" | "boundingbox" | "mesh" |
//               "skinnedmesh", "name" or "path" (atlas region, default the attachment name),
//               region: "x", "y", "scaleX", "scaleY", "rotation", "width", "height";
//               boundingbox: "vertices"; mesh: "uvs", "triangles", "vertices";
//               skinnedmesh: "uvs", "triangles", "vertices" as, per vertex, a bone count then
//               that many (bone index, x, y, weight)}}}}
//   "events": {name: {"int", "float", "string"}}
//   "animations": {name: {
//       "bones": {bone: {"rotate": [{"time", "angle", "curve"}], "translate" and "scale":
//               [{"time", "x", "y", "curve"}]}},
//       "slots": {slot: {"attachment": [{"time", "name"}], "color": [{"time", "color", "curve"}]}},
//       "events": [{"time", "name", "int", "float", "string"}],
//       "drawOrder": [{"time", "offsets": [{"slot", "offset"}]}],
//       "ffd" (or "deform"): {skin: {slot: {attachment: [{"time", "offset", "vertices", "curve"}]}}}}}
//   A curve is "linear", "stepped" or [cx1, cy1, cx2, cy2] with both x in 0..1.
//
// Bones may list their parents in any order; they are kept parents first. Everything the
// posing code indexes is checked here: a name that matches nothing, a count past the data,
// a parent cycle, keys out of time order or a bad curve refuses the whole text.
#include "assets/skeleton/SkeletonData.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Deeper texts are damage: a skeleton text nests six levels.
constexpr int SKELETON_JSON_DEPTH = 32;
// Vertex and key counts beyond these are damage.
constexpr size_t SKELETON_MAX_ITEMS = 1u << 20;
// Bones and slots are matched by name and ordered parents first in quadratic passes; real
// skeletons hold a few hundred.
constexpr size_t SKELETON_MAX_BONES = 1u << 12;
// Deform and draw-order keys expand to a whole mesh or slot list each, however short their
// text: all of them together may hold at most this many values per byte of the text.
constexpr size_t SKELETON_EXPANSION = 64;

// Deleter that lets a unique_ptr hold the parsed tree. json_object_put drops one reference, and
// the root's reference keeps the whole tree alive, so the json_object pointers the reader passes
// about are borrowed and must not be put on their own.
struct JsonFree
{
    void operator()(json_object* o) const { json_object_put(o); }
};

// Fills one CSkeletonData from a parsed tree. The methods return false as soon as something is
// refused, and callers pass that straight up, so after a failure the data is partly filled and
// must be thrown away. The bone map and the budget carry over between sections, so use a fresh
// reader for each text.
class CReader
{
  public:
    // The budget grows with the text: 1000 bytes allow 64000 expanded values in all deform and
    // draw-order keys together. The atlas is held by reference and has to outlive the reader.
    CReader(const CSkAtlas& atlas, size_t textLength, std::string* error)
        : m_atlas(atlas), m_error(error), m_expansion(textLength * SKELETON_EXPANSION)
    {
    }

    bool Read(json_object* root, CSkeletonData* data);

  private:
    const CSkAtlas& m_atlas;
    std::string* m_error;
    // Borrowed from the caller of Read, which must hand over an empty object: bone indexes are
    // counted from zero while the list is filled.
    CSkeletonData* m_data = nullptr;
    std::vector<int> m_boneMap; // text order -> kept order
    size_t m_expansion;         // values the expanded keys may still take

    // Charges `values` expanded from a key against the text's budget.
    bool Expand(size_t values)
    {
        // Comparing before subtracting matters because the budget is unsigned: taking 10 from a
        // remaining 4 would wrap to a huge allowance.
        if (values > m_expansion) return Fail("its keys expand past what the text can hold");
        m_expansion -= values;
        return true;
    }

    // Keeps only the first message, so the innermost reason survives while outer callers call Fail
    // again on the way up. A region missing from the atlas is reported as such, and the later
    // "attachment is damaged" is dropped. It returns false so that a check can fail and return in
    // one statement.
    bool Fail(const std::string& what)
    {
        if (m_error && m_error->empty()) *m_error = what;
        return false;
    }

    // Returns a borrowed pointer, or nullptr when the key is absent. json-c holds a JSON null as a
    // null pointer, so a key set to null gives nullptr here as well.
    static json_object* Get(json_object* o, const char* key)
    {
        json_object* v = nullptr;
        return json_object_object_get_ex(o, key, &v) ? v : nullptr;
    }
    // json-c types 3 as an int and 3.0 as a double, and both count as numbers here. A quoted "3"
    // does not, although json_object_get_double would convert it.
    static bool IsNumber(json_object* v)
    {
        return json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int);
    }
    bool Number(json_object* v, const char* what, float* out)
    {
        if (!IsNumber(v)) return Fail(std::string(what) + " is not a number");
        const double d = json_object_get_double(v);
        // The limit sits just under the largest float, about 3.4e38, so the narrowing below stays
        // defined. A text value of 1e39 is a valid double but is refused here.
        if (!std::isfinite(d) || std::fabs(d) > 3.0e38) return Fail(std::string(what) + " is out of range");
        *out = static_cast<float>(d);
        return true;
    }
    // An optional number: the fallback when the key is absent.
    bool Num(json_object* o, const char* key, float fallback, float* out)
    {
        // Only a missing key takes the fallback. A key that is present with the wrong type fails,
        // so a mistyped value is not quietly replaced by a default.
        json_object* v = Get(o, key);
        if (v == nullptr)
        {
            *out = fallback;
            return true;
        }
        return Number(v, key, out);
    }
    // Reads through a float and then drops the fraction toward zero: 2.7 becomes 2 and -2.7
    // becomes -2. The fallback takes the same path. A float holds every whole number exactly only
    // up to 16777216.
    bool Int(json_object* o, const char* key, int fallback, int* out)
    {
        float f = 0;
        if (!Num(o, key, static_cast<float>(fallback), &f)) return false;
        // Converting a float outside the int range is undefined, so the range is tested first;
        // 2.0e9 lies below the int limit of 2147483647.
        if (f < -2.0e9f || f > 2.0e9f) return Fail(std::string(key) + " is out of range");
        *out = static_cast<int>(f);
        return true;
    }
    // Accepts JSON true and false only; 0, 1 and quoted words are refused.
    bool Bool(json_object* o, const char* key, bool fallback, bool* out)
    {
        json_object* v = Get(o, key);
        if (v == nullptr)
        {
            *out = fallback;
            return true;
        }
        if (!json_object_is_type(v, json_type_boolean))
            return Fail(std::string(key) + " is not true or false");
        *out = json_object_get_boolean(v) != 0;
        return true;
    }
    // An optional string; fallback when absent; a JSON null reads as "".
    bool Str(json_object* o, const char* key, const std::string& fallback, std::string* out)
    {
        json_object* v = Get(o, key);
        if (v == nullptr)
        {
            *out = fallback;
            return true;
        }
        if (json_object_is_type(v, json_type_null))
        {
            out->clear();
            return true;
        }
        if (!json_object_is_type(v, json_type_string)) return Fail(std::string(key) + " is not a string");
        *out = json_object_get_string(v);
        return true;
    }
    // Replaces the contents of out with the list, converting each entry through Number, so one bad
    // entry refuses the whole list. An empty list succeeds and leaves out empty; callers that need
    // a minimum count test it themselves.
    bool Floats(json_object* v, const char* what, std::vector<float>* out)
    {
        if (!json_object_is_type(v, json_type_array)) return Fail(std::string(what) + " is not a list");
        const size_t n = json_object_array_length(v);
        // Tested before the resize, so an overlong list is refused without allocating room for it.
        if (n > SKELETON_MAX_ITEMS) return Fail(std::string(what) + " is too long");
        out->resize(n);
        for (size_t i = 0; i < n; ++i)
            if (!Number(json_object_array_get_idx(v, i), what, &(*out)[i])) return false;
        return true;
    }
    // Gives 0 to 15 for a hex digit of either case, and -1 for anything else so that Colour can
    // refuse the character.
    static int HexDigit(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Splits "rrggbbaa" into four parts scaled to 0..1. "ff800040" gives r = 255/255 = 1, g =
    // 128/255 or about 0.502, b = 0 and a = 64/255 or about 0.251. When the key is absent the
    // outputs stay untouched, so the caller must have set its defaults beforehand.
    bool Colour(json_object* o, float* r, float* g, float* b, float* a)
    {
        json_object* v = Get(o, "color");
        if (v == nullptr) return true;
        const char* t = json_object_is_type(v, json_type_string) ? json_object_get_string(v) : nullptr;
        // The exact length is needed before the loop, which reads characters 0 to 7 without
        // looking for the end of the string.
        if (t == nullptr || std::strlen(t) != 8) return Fail("color is not eight hex digits");
        float* parts[4] = {r, g, b, a};
        for (int i = 0; i < 4; ++i)
        {
            const int hi = HexDigit(t[i * 2]), lo = HexDigit(t[i * 2 + 1]);
            if (hi < 0 || lo < 0) return Fail("color is not eight hex digits");
            *parts[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        return true;
    }

    bool ReadBones(json_object* list);
    bool ReadSlots(json_object* list);
    bool ReadSkins(json_object* skins);
    bool ReadAttachment(json_object* o, const std::string& name, SkAttachment* at);
    bool ReadEvents(json_object* events);
    bool ReadAnimation(const std::string& name, json_object* o);
    bool ReadBoneTimelines(json_object* bones, const std::string& where, SkAnimation* anim);
    bool ReadSlotTimelines(json_object* slots, const std::string& where, SkAnimation* anim);
    bool ReadEventTimeline(json_object* events, const std::string& where, SkAnimation* anim);
    bool ReadDrawOrder(json_object* drawOrder, const std::string& where, SkAnimation* anim);
    bool ReadDeforms(json_object* deform, const std::string& where, SkAnimation* anim);
    bool ReadCurve(json_object* key, SkCurve* curve);
    // The value argument is the member that reads one key's payload into the timeline. It is
    // nullptr for attachment, event and draw-order keys, whose callers walk the list a second time
    // for the payload.
    bool ReadKeys(json_object* list, const char* what, SkTimeline* tl,
                  bool (CReader::*value)(json_object*, SkTimeline*));
    bool RotateValue(json_object* key, SkTimeline* tl);
    bool PairValue(json_object* key, SkTimeline* tl);
    bool ColourValue(json_object* key, SkTimeline* tl);
    bool DeformValue(json_object* key, SkTimeline* tl);
};

// The sections are read in order of dependence, not in text order. Slots look up bones, skins look
// up slots and use the bone map, and animations look up bones, slots, skins and events. Moving a
// section ahead of one it needs would make valid names fail as not found. Only bones are required.
bool CReader::Read(json_object* root, CSkeletonData* data)
{
    m_data = data;
    if (!json_object_is_type(root, json_type_object)) return Fail("the skeleton text is not an object");
    json_object* bones = Get(root, "bones");
    if (bones == nullptr) return Fail("no bones");
    if (!ReadBones(bones)) return false;
    if (json_object* slots = Get(root, "slots"))
        if (!ReadSlots(slots)) return false;
    if (json_object* skins = Get(root, "skins"))
        if (!ReadSkins(skins)) return false;
    if (json_object* events = Get(root, "events"))
        if (!ReadEvents(events)) return false;
    if (json_object* animations = Get(root, "animations"))
    {
        if (!json_object_is_type(animations, json_type_object)) return Fail("animations is not an object");
        json_object_object_foreach(animations, name, value)
        {
            if (!ReadAnimation(name, value)) return false;
        }
    }
    return true;
}

// Works in three steps: read all bones in text order, turn parent names into text indexes, then
// append them to the data parents first. The middle step waits until all names are known because a
// parent may be listed after its child.
bool CReader::ReadBones(json_object* list)
{
    if (!json_object_is_type(list, json_type_array)) return Fail("bones is not a list");
    const size_t n = json_object_array_length(list);
    if (n == 0) return Fail("no bones");
    if (n > SKELETON_MAX_BONES) return Fail("too many bones");
    std::vector<SkBoneData> read(n);
    std::vector<std::string> parents(n);
    for (size_t i = 0; i < n; ++i)
    {
        json_object* o = json_object_array_get_idx(list, i);
        if (!json_object_is_type(o, json_type_object)) return Fail("a bone is not an object");
        SkBoneData& b = read[i];
        if (!Str(o, "name", "", &b.name) || !Str(o, "parent", "", &parents[i]) ||
            !Num(o, "length", 0, &b.length) || !Num(o, "x", 0, &b.x) || !Num(o, "y", 0, &b.y) ||
            !Num(o, "rotation", 0, &b.rotation) || !Num(o, "scaleX", 1, &b.scaleX) ||
            !Num(o, "scaleY", 1, &b.scaleY) || !Bool(o, "inheritScale", true, &b.inheritScale) ||
            !Bool(o, "inheritRotation", true, &b.inheritRotation))
            return false;
        if (b.name.empty()) return Fail("a bone has no name");
        // Names are the only link between bones, slots and timelines, so they must be unique.
        // Comparing with the earlier bones is enough, since each pair is met once.
        for (size_t k = 0; k < i; ++k)
            if (read[k].name == b.name) return Fail("two bones are named \"" + b.name + "\"");
    }
    // Text index of each parent, with -1 for a root. More than one root is allowed.
    std::vector<int> parentOf(n, -1);
    for (size_t i = 0; i < n; ++i)
    {
        if (parents[i].empty()) continue;
        // At most one bone can match because names are unique. A bone naming itself as parent does
        // match here and is refused later by the cycle test.
        for (size_t k = 0; k < n; ++k)
            if (read[k].name == parents[i]) parentOf[i] = static_cast<int>(k);
        if (parentOf[i] < 0)
            return Fail("bone \"" + read[i].name + "\": parent \"" + parents[i] + "\" not found");
    }
    // Parents first: take, pass after pass, every bone whose parent is already taken; a pass
    // that takes nothing leaves only bones on a parent cycle.
    m_boneMap.assign(n, -1);
    size_t taken = 0;
    while (taken < n)
    {
        bool progress = false;
        // Take the text order hand (parent arm), arm (parent root), root. The first pass places
        // only root, at 0; the second places arm at 1; the third places hand at 2, so m_boneMap
        // ends as {2, 1, 0}. A text already listing parents first finishes in one pass, because a
        // parent placed earlier in the same pass counts.
        for (size_t i = 0; i < n; ++i)
        {
            if (m_boneMap[i] >= 0) continue;
            const int p = parentOf[i];
            if (p >= 0 && m_boneMap[static_cast<size_t>(p)] < 0) continue;
            // The number handed out is the position the bone gets in m_data->bones, because
            // exactly one bone is appended for each increment. The two must stay in step.
            m_boneMap[i] = static_cast<int>(taken++);
            SkBoneData b = read[i];
            // The parent is rewritten from text order to kept order, so a bone's parent index is
            // lower than its own, or -1 for a root. Code walking the list forward meets the parent
            // first.
            b.parent = p >= 0 ? m_boneMap[static_cast<size_t>(p)] : -1;
            m_data->bones.push_back(std::move(b));
            progress = true;
        }
        // Fewer than n bones are taken at this point, so the loop is sure to find an unplaced one
        // and return. Without this exit a cycle would keep the outer loop running forever.
        if (!progress)
            for (size_t i = 0; i < n; ++i)
                if (m_boneMap[i] < 0) return Fail("bone \"" + read[i].name + "\" is its own ancestor");
    }
    return true;
}

// Slots keep their text order, and the position in the list is the slot's index. Skin entries,
// timelines and draw-order keys all store that index, so the list must not be reordered
// afterwards.
bool CReader::ReadSlots(json_object* list)
{
    if (!json_object_is_type(list, json_type_array)) return Fail("slots is not a list");
    const size_t n = json_object_array_length(list);
    if (n > SKELETON_MAX_BONES) return Fail("too many slots");
    for (size_t i = 0; i < n; ++i)
    {
        json_object* o = json_object_array_get_idx(list, i);
        if (!json_object_is_type(o, json_type_object)) return Fail("a slot is not an object");
        SkSlotData s;
        std::string bone;
        if (!Str(o, "name", "", &s.name) || !Str(o, "bone", "", &bone) ||
            !Colour(o, &s.r, &s.g, &s.b, &s.a) || !Str(o, "attachment", "", &s.attachmentName) ||
            !Bool(o, "additive", false, &s.additive))
            return false;
        if (s.name.empty()) return Fail("a slot has no name");
        // FindSlot sees only the slots appended so far, which is enough to catch the second of two
        // equal names.
        if (m_data->FindSlot(s.name) >= 0) return Fail("two slots are named \"" + s.name + "\"");
        s.bone = m_data->FindBone(bone);
        // Each slot must hang on a bone. An omitted "bone" becomes an empty name, and ReadBones
        // lets no bone have one.
        if (s.bone < 0) return Fail("slot \"" + s.name + "\": bone \"" + bone + "\" not found");
        m_data->slots.push_back(std::move(s));
    }
    return true;
}

// Builds one skin per key, with entries addressed by slot index and attachment name. It relies on
// ReadSlots for the indexes and on ReadBones for the map that skinned meshes need.
bool CReader::ReadSkins(json_object* skins)
{
    if (!json_object_is_type(skins, json_type_object)) return Fail("skins is not an object");
    json_object_object_foreach(skins, skinName, slotMap)
    {
        if (!json_object_is_type(slotMap, json_type_object))
            return Fail("skin \"" + std::string(skinName) + "\" is not an object");
        // Skins and attachments live on the heap behind unique_ptr, so their addresses hold when
        // the vectors grow. The default skin pointer and the attachment pointers in deform
        // timelines depend on that.
        auto skin = std::make_unique<SkSkin>();
        skin->name = skinName;
        json_object_object_foreach(slotMap, slotName, attachments)
        {
            const int slot = m_data->FindSlot(slotName);
            if (slot < 0) return Fail("skin \"" + skin->name + "\": slot \"" + slotName + "\" not found");
            if (!json_object_is_type(attachments, json_type_object))
                return Fail("a skin's slot is not an object");
            json_object_object_foreach(attachments, attachmentName, value)
            {
                if (!json_object_is_type(value, json_type_object))
                    return Fail("an attachment is not an object");
                auto at = std::make_unique<SkAttachment>();
                if (!ReadAttachment(value, attachmentName, at.get()))
                    return Fail("attachment \"" + std::string(attachmentName) + "\" is damaged");
                skin->entries.push_back({slot, attachmentName, std::move(at)});
            }
        }
        // The raw pointer is taken before the move, because the local unique_ptr is empty
        // afterwards; the skin itself stays at the same address.
        if (skin->name == "default") m_data->defaultSkin = skin.get();
        m_data->skins.push_back(std::move(skin));
    }
    return true;
}

// Fills one attachment by type. Bounding boxes finish before the atlas is consulted, while the
// other types resolve a region first, for its texture and its texture rectangle. Must run after
// ReadBones, since skinned meshes translate bone indexes through m_boneMap.
bool CReader::ReadAttachment(json_object* o, const std::string& name, SkAttachment* at)
{
    std::string type;
    if (!Str(o, "type", "region", &type)) return false;
    at->name = name;
    if (!Str(o, "name", name, &at->path)) return false;
    // "path" beats "name", which beats the attachment's own name. With the key "head", "name":
    // "head2" and "path": "img/head", the region looked up is "img/head". The test for presence
    // matters: without it a missing "path" would put the attachment name back over "name".
    if (Get(o, "path") != nullptr && !Str(o, "path", name, &at->path)) return false;
    if (type == "boundingbox")
    {
        at->kind = SK_BOUNDING_BOX;
        json_object* v = Get(o, "vertices");
        if (v == nullptr || !Floats(v, "vertices", &at->vertices))
            return Fail("a bounding box has no vertices");
        // The list holds x, y pairs, so it must be even, and six numbers make the three points of
        // the smallest polygon.
        if (at->vertices.size() % 2 != 0 || at->vertices.size() < 6)
            return Fail("a bounding box needs three points or more");
        return true;
    }
    const SkAtlasRegion* region = m_atlas.FindRegion(at->path);
    if (region == nullptr) return Fail("region \"" + at->path + "\" not found in the atlas");
    // The page index is taken from the atlas as it is, so the atlas has to hold an index within
    // its own pages.
    at->textureId = m_atlas.pages[static_cast<size_t>(region->page)].textureId;
    if (type == "region")
    {
        at->kind = SK_REGION;
        // Width and height default to the region's original size, so an attachment that gives
        // neither is shown at the size recorded in the atlas.
        if (!Num(o, "x", 0, &at->x) || !Num(o, "y", 0, &at->y) || !Num(o, "scaleX", 1, &at->scaleX) ||
            !Num(o, "scaleY", 1, &at->scaleY) || !Num(o, "rotation", 0, &at->rotation) ||
            !Num(o, "width", static_cast<float>(region->originalWidth), &at->width) ||
            !Num(o, "height", static_cast<float>(region->originalHeight), &at->height))
            return false;
        at->regionOffsetX = static_cast<float>(region->offsetX);
        at->regionOffsetY = static_cast<float>(region->offsetY);
        at->regionWidth = static_cast<float>(region->width);
        at->regionHeight = static_cast<float>(region->height);
        at->regionOriginalWidth = static_cast<float>(region->originalWidth);
        at->regionOriginalHeight = static_cast<float>(region->originalHeight);
        at->SetUVs(region->u, region->v, region->u2, region->v2, region->rotate);
        // Called last because it takes no arguments: the size, placement and region fields have to
        // be stored in the attachment by now.
        at->UpdateOffset();
        return true;
    }
    if (type != "mesh" && type != "skinnedmesh") return Fail("unknown attachment type \"" + type + "\"");
    at->kind = type == "mesh" ? SK_MESH : SK_SKINNED_MESH;
    std::vector<float> uvs, triangles, vertices;
    json_object* u = Get(o, "uvs");
    json_object* t = Get(o, "triangles");
    json_object* v = Get(o, "vertices");
    if (u == nullptr || t == nullptr || v == nullptr) return Fail("a mesh needs uvs, triangles and vertices");
    if (!Floats(u, "uvs", &uvs) || !Floats(t, "triangles", &triangles) || !Floats(v, "vertices", &vertices))
        return false;
    if (uvs.size() % 2 != 0 || triangles.size() % 3 != 0) return Fail("a mesh's uvs or triangles are uneven");
    const size_t count = uvs.size() / 2;
    // Indexes arrive as floats and must be whole and below the vertex count before the cast. With
    // four uv pairs, 0 to 3 pass, while 4, -1 and 1.5 are refused. Counts stay far below 16777216,
    // so the comparison as floats is exact.
    for (float index : triangles)
    {
        if (!(index >= 0) || index >= static_cast<float>(count) || index != std::floor(index))
            return Fail("a triangle names a vertex past the mesh");
        at->triangles.push_back(static_cast<int>(index));
    }
    if (at->kind == SK_MESH)
    {
        // Both lists hold one pair per vertex, so equal sizes mean each vertex has a position and
        // a texture coordinate.
        if (vertices.size() != uvs.size()) return Fail("a mesh's vertices and uvs differ in count");
        at->vertices = std::move(vertices);
    }
    else
    {
        // Unpacks the mixed list into three. For one vertex, [2, 0, 10, 5, 0.75, 3, -4, 5, 0.25]
        // gives bones {2, map[0], map[3]}, vertices {10, 5, -4, 5} and weights {0.75, 0.25}, where
        // map is m_boneMap. The count stays in front of its bones, so a reader can step from
        // vertex to vertex.
        size_t i = 0;
        for (size_t k = 0; k < count; ++k)
        {
            if (i >= vertices.size()) return Fail("a skinned mesh's vertices end early");
            const float n = vertices[i++];
            // A count of zero is accepted and adds only that zero to the bones list. A count above
            // the number of bones is refused.
            if (!(n >= 0) || n > static_cast<float>(m_data->bones.size()) || n != std::floor(n))
                return Fail("a skinned mesh vertex has a bad bone count");
            at->bones.push_back(static_cast<int>(n));
            for (int b = 0; b < static_cast<int>(n); ++b)
            {
                // i never passes the size here, so the unsigned subtraction cannot wrap. Each
                // influence takes four numbers.
                if (vertices.size() - i < 4) return Fail("a skinned mesh's vertices end early");
                const float bone = vertices[i];
                if (!(bone >= 0) || bone >= static_cast<float>(m_boneMap.size()) || bone != std::floor(bone))
                    return Fail("a skinned mesh names a bone that does not exist");
                // The text numbers bones in its own order, so the index goes through the map.
                // Storing it directly would bind the vertex to the wrong bone whenever the bones
                // were reordered.
                at->bones.push_back(m_boneMap[static_cast<size_t>(bone)]);
                at->vertices.push_back(vertices[i + 1]);
                at->vertices.push_back(vertices[i + 2]);
                at->weights.push_back(vertices[i + 3]);
                i += 4;
            }
        }
        // The uvs set the vertex count. Numbers left over mean the two lists disagree, so the mesh
        // is refused instead of being cut short.
        if (i != vertices.size()) return Fail("a skinned mesh has vertices past its uvs");
    }
    // Mesh uvs run over the region, so they are rescaled into the region's rectangle on the page.
    const float w = region->u2 - region->u, h = region->v2 - region->v;
    at->meshUVs.resize(uvs.size());
    for (size_t k = 0; k < uvs.size(); k += 2)
    {
        // For a rotated region the axes swap, and the mesh's u runs backwards along the page's v.
        // With u 0.5 to 0.75 and v 0 to 0.5, the mesh uv (0, 1) lands at (0.75, 0.5); unrotated it
        // would land at (0.5, 0.5).
        if (region->rotate)
        {
            at->meshUVs[k] = region->u + uvs[k + 1] * w;
            at->meshUVs[k + 1] = region->v + h - uvs[k] * h;
        }
        else
        {
            at->meshUVs[k] = region->u + uvs[k] * w;
            at->meshUVs[k + 1] = region->v + uvs[k + 1] * h;
        }
    }
    return true;
}

// Stores each event with its default payload, which ReadEventTimeline uses for the fields a key
// leaves out. The events are allocated one by one, so the pointers that keys hold to them survive
// growth of the list.
bool CReader::ReadEvents(json_object* events)
{
    if (!json_object_is_type(events, json_type_object)) return Fail("events is not an object");
    json_object_object_foreach(events, name, value)
    {
        if (!json_object_is_type(value, json_type_object)) return Fail("an event is not an object");
        auto e = std::make_unique<SkEventData>();
        e->name = name;
        if (!Int(value, "int", 0, &e->intValue) || !Num(value, "float", 0, &e->floatValue) ||
            !Str(value, "string", "", &e->stringValue))
            return false;
        m_data->events.push_back(std::move(e));
    }
    return true;
}

// Resets the curve first, so a missing "curve" and the word "linear" both leave a default SkCurve.
// Any other word is refused, and anything that is not a string has to be a list of four numbers.
bool CReader::ReadCurve(json_object* key, SkCurve* curve)
{
    json_object* c = Get(key, "curve");
    *curve = SkCurve();
    if (c == nullptr) return true;
    if (json_object_is_type(c, json_type_string))
    {
        const std::string t = json_object_get_string(c);
        if (t == "stepped")
            curve->kind = SkCurve::STEPPED;
        else if (t != "linear")
            return Fail("unknown curve \"" + t + "\"");
        return true;
    }
    std::vector<float> p;
    if (!Floats(c, "curve", &p)) return false;
    if (p.size() != 4) return Fail("a bezier curve needs four numbers");
    // Only x is confined. With both control x values in 0..1 the curve's x never turns back, so
    // each moment has one value; y may leave the range to overshoot.
    if (p[0] < 0 || p[0] > 1 || p[2] < 0 || p[2] > 1)
        return Fail("a bezier curve's control x lies outside 0..1");
    curve->kind = SkCurve::BEZIER;
    curve->cx1 = p[0];
    curve->cy1 = p[1];
    curve->cx2 = p[2];
    curve->cy2 = p[3];
    return true;
}

// Appends one value per key, so key i is at values[i]. PairValue adds two per key and ColourValue
// four, so there key i starts at 2 * i and 4 * i.
bool CReader::RotateValue(json_object* key, SkTimeline* tl)
{
    float v = 0;
    if (!Num(key, "angle", 0, &v)) return false;
    tl->values.push_back(v);
    return true;
}

bool CReader::PairValue(json_object* key, SkTimeline* tl)
{
    // A missing axis takes the neutral value, 1 for scale and 0 for translation. This reads
    // tl->kind, so the caller must set it before calling ReadKeys.
    const float fallback = tl->kind == SK_TL_SCALE ? 1.0f : 0.0f;
    float x = 0, y = 0;
    if (!Num(key, "x", fallback, &x) || !Num(key, "y", fallback, &y)) return false;
    tl->values.push_back(x);
    tl->values.push_back(y);
    return true;
}

bool CReader::ColourValue(json_object* key, SkTimeline* tl)
{
    // A key without "color" stands for opaque white.
    float r = 1, g = 1, b = 1, a = 1;
    if (!Colour(key, &r, &g, &b, &a)) return false;
    tl->values.insert(tl->values.end(), {r, g, b, a});
    return true;
}

// Expands a sparse key to a full frame. With a length of 8, an offset of 2 and vertices [1, -1],
// the frame is {0, 0, 1, -1, 0, 0, 0, 0}. A key without vertices leaves the mesh undeformed. The
// caller must have set tl->attachment to a mesh.
bool CReader::DeformValue(json_object* key, SkTimeline* tl)
{
    const SkAttachment* at = tl->attachment;
    const size_t length = static_cast<size_t>(at->DeformLength());
    // Charged before the frame is allocated, since a key of a few bytes can ask for a whole mesh.
    if (!Expand(length)) return false;
    std::vector<float> frame(length, 0.0f);
    int offset = 0;
    if (!Int(key, "offset", 0, &offset)) return false;
    if (json_object* v = Get(key, "vertices"))
    {
        std::vector<float> deltas;
        if (!Floats(v, "vertices", &deltas)) return false;
        // The order of the tests keeps the arithmetic valid: the sign is checked before the cast,
        // and the count before the subtraction. For a length of 8 and two deltas, offsets 0 to 6
        // fit.
        if (offset < 0 || deltas.size() > length || static_cast<size_t>(offset) > length - deltas.size())
            return Fail("a deform key runs past its mesh");
        std::copy(deltas.begin(), deltas.end(), frame.begin() + offset);
    }
    // A plain mesh keeps whole positions; a skinned mesh keeps offsets of its weighted entries.
    if (at->kind == SK_MESH)
        for (size_t i = 0; i < length; ++i)
            frame[i] += at->vertices[i];
    tl->deforms.push_back(std::move(frame));
    return true;
}

// Reads what all timelines share and lets the value member append the payload. On success times
// and curves hold one entry per list element, which callers rely on when they index the list again
// by key number. The timeline must arrive with no times in it.
bool CReader::ReadKeys(json_object* list, const char* what, SkTimeline* tl,
                       bool (CReader::*value)(json_object*, SkTimeline*))
{
    if (!json_object_is_type(list, json_type_array)) return Fail(std::string(what) + " keys are not a list");
    const size_t n = json_object_array_length(list);
    if (n == 0) return Fail(std::string(what) + " has no keys");
    if (n > SKELETON_MAX_ITEMS) return Fail(std::string(what) + " has too many keys");
    for (size_t i = 0; i < n; ++i)
    {
        json_object* key = json_object_array_get_idx(list, i);
        if (!json_object_is_type(key, json_type_object)) return Fail("a key is not an object");
        float time = 0;
        SkCurve curve;
        if (!Num(key, "time", 0, &time) || !ReadCurve(key, &curve)) return false;
        // Equal times are allowed, so 0, 0.5, 0.5 passes while 0.5, 0.3 is refused. The first key
        // may start later than 0.
        if (time < 0 || (!tl->times.empty() && time < tl->times.back()))
            return Fail(std::string(what) + " keys are out of time order");
        tl->times.push_back(time);
        tl->curves.push_back(curve);
        if (value != nullptr && !(this->*value)(key, tl)) return false;
    }
    return true;
}

// Makes one timeline for each kind under each bone, with the bone's kept index as target. An
// unknown kind refuses the text instead of being skipped.
bool CReader::ReadBoneTimelines(json_object* bones, const std::string& where, SkAnimation* anim)
{
    if (!json_object_is_type(bones, json_type_object)) return Fail(where + "bones is not an object");
    json_object_object_foreach(bones, boneName, timelines)
    {
        const int bone = m_data->FindBone(boneName);
        if (bone < 0) return Fail(where + "bone \"" + boneName + "\" not found");
        if (!json_object_is_type(timelines, json_type_object))
            return Fail(where + "a bone's keys are not an object");
        json_object_object_foreach(timelines, kind, keys)
        {
            SkTimeline tl;
            tl.target = bone;
            bool ok;
            if (std::strcmp(kind, "rotate") == 0)
            {
                tl.kind = SK_TL_ROTATE;
                ok = ReadKeys(keys, kind, &tl, &CReader::RotateValue);
            }
            else if (std::strcmp(kind, "translate") == 0 || std::strcmp(kind, "scale") == 0)
            {
                // Only "translate" and "scale" reach this branch, so the first letter tells them
                // apart. The kind is set ahead of ReadKeys because PairValue depends on it.
                tl.kind = kind[0] == 't' ? SK_TL_TRANSLATE : SK_TL_SCALE;
                ok = ReadKeys(keys, kind, &tl, &CReader::PairValue);
            }
            else
                return Fail(where + "unknown bone timeline \"" + kind + "\"");
            if (!ok) return Fail(where + "damaged " + kind + " keys");
            anim->timelines.push_back(std::move(tl));
        }
    }
    return true;
}

// Colour keys are read in one pass through ColourValue. Attachment keys need a second pass because
// their payload is a string, which goes to names and not to values.
bool CReader::ReadSlotTimelines(json_object* slots, const std::string& where, SkAnimation* anim)
{
    if (!json_object_is_type(slots, json_type_object)) return Fail(where + "slots is not an object");
    json_object_object_foreach(slots, slotName, timelines)
    {
        const int slot = m_data->FindSlot(slotName);
        if (slot < 0) return Fail(where + "slot \"" + slotName + "\" not found");
        if (!json_object_is_type(timelines, json_type_object))
            return Fail(where + "a slot's keys are not an object");
        json_object_object_foreach(timelines, kind, keys)
        {
            SkTimeline tl;
            tl.target = slot;
            if (std::strcmp(kind, "color") == 0)
            {
                tl.kind = SK_TL_COLOR;
                if (!ReadKeys(keys, kind, &tl, &CReader::ColourValue))
                    return Fail(where + "damaged color keys");
            }
            else if (std::strcmp(kind, "attachment") == 0)
            {
                tl.kind = SK_TL_ATTACHMENT;
                if (!ReadKeys(keys, kind, &tl, nullptr)) return Fail(where + "damaged attachment keys");
                // ReadKeys has already proved that keys is a list of objects, one per time, so
                // each entry can be read without testing its type again. A key without a name
                // stores an empty one, and names stay text here, with no lookup in a skin.
                for (size_t i = 0; i < tl.times.size(); ++i)
                {
                    std::string n;
                    if (!Str(json_object_array_get_idx(keys, i), "name", "", &n)) return false;
                    tl.names.push_back(std::move(n));
                }
            }
            else
                return Fail(where + "unknown slot timeline \"" + kind + "\"");
            anim->timelines.push_back(std::move(tl));
        }
    }
    return true;
}

// Builds a single timeline for the whole animation. Each key must name a declared event and starts
// from that event's payload: if "step" declares int 3 and the key gives only float 0.5, the stored
// event has int 3 and float 0.5.
bool CReader::ReadEventTimeline(json_object* events, const std::string& where, SkAnimation* anim)
{
    SkTimeline tl;
    tl.kind = SK_TL_EVENT;
    if (!ReadKeys(events, "events", &tl, nullptr)) return Fail(where + "damaged event keys");
    for (size_t i = 0; i < tl.times.size(); ++i)
    {
        json_object* key = json_object_array_get_idx(events, i);
        std::string n;
        if (!Str(key, "name", "", &n)) return false;
        const SkEventData* data = m_data->FindEvent(n);
        if (data == nullptr) return Fail(where + "event \"" + n + "\" not found");
        SkEvent e;
        // Points into the skeleton's own event list, so the stored event is valid only as long as
        // the skeleton data lives.
        e.data = data;
        e.time = tl.times[i];
        if (!Int(key, "int", data->intValue, &e.intValue) ||
            !Num(key, "float", data->floatValue, &e.floatValue) ||
            !Str(key, "string", data->stringValue, &e.stringValue))
            return false;
        tl.events.push_back(std::move(e));
    }
    anim->timelines.push_back(std::move(tl));
    return true;
}

// Turns each key's offsets into a full order, where order[position] is a slot index. With four
// slots and slot 1 moved by 2, unchanged collects 0, 2 and 3, slot 1 goes to position 3, and the
// gaps fill up to give {0, 2, 3, 1}.
bool CReader::ReadDrawOrder(json_object* drawOrder, const std::string& where, SkAnimation* anim)
{
    SkTimeline tl;
    tl.kind = SK_TL_DRAW_ORDER;
    if (!ReadKeys(drawOrder, "drawOrder", &tl, nullptr)) return Fail(where + "damaged draw-order keys");
    const int n = static_cast<int>(m_data->slots.size());
    for (size_t i = 0; i < tl.times.size(); ++i)
    {
        json_object* offsets = Get(json_object_array_get_idx(drawOrder, i), "offsets");
        std::vector<int> order;
        // A key without offsets still adds an empty order below, which keeps drawOrders in step
        // with times.
        if (offsets != nullptr)
        {
            if (!json_object_is_type(offsets, json_type_array)) return Fail(where + "offsets is not a list");
            // Slots named move by their offset; the others keep their order in the gaps.
            if (!Expand(static_cast<size_t>(n))) return false;
            order.assign(static_cast<size_t>(n), -1);
            std::vector<int> unchanged;
            int original = 0;
            for (size_t k = 0; k < json_object_array_length(offsets); ++k)
            {
                json_object* entry = json_object_array_get_idx(offsets, k);
                std::string slotName;
                int offset = 0;
                if (!json_object_is_type(entry, json_type_object) || !Str(entry, "slot", "", &slotName) ||
                    !Int(entry, "offset", 0, &offset))
                    return Fail(where + "a draw-order offset is damaged");
                const int slot = m_data->FindSlot(slotName);
                if (slot < 0) return Fail(where + "slot \"" + slotName + "\" not found");
                // original only moves forward, so the named slots must come in rising order. This
                // also refuses a slot named twice, since original already stands one past it.
                if (slot < original) return Fail(where + "draw-order offsets are not in slot order");
                while (original != slot)
                    unchanged.push_back(original++);
                const int64_t target = int64_t(original) + offset;
                // The target must be inside the list and still free. With four slots, moving slot
                // 1 by 3 gives position 4 and is refused, as is a second slot sent to a taken
                // place.
                if (target < 0 || target >= n || order[static_cast<size_t>(target)] != -1)
                    return Fail(where + "a draw-order offset moves a slot out of place");
                order[static_cast<size_t>(target)] = original++;
            }
            while (original < n)
                unchanged.push_back(original++);
            // Gaps are filled from the back while unchanged is emptied from its back, so the slots
            // that were not named keep their relative order.
            for (int k = n - 1; k >= 0; --k)
                if (order[static_cast<size_t>(k)] == -1)
                {
                    if (unchanged.empty())
                        return Fail(where + "a draw-order offset moves a slot out of place");
                    order[static_cast<size_t>(k)] = unchanged.back();
                    unchanged.pop_back();
                }
        }
        tl.drawOrders.push_back(std::move(order));
    }
    anim->timelines.push_back(std::move(tl));
    return true;
}

// Deforms are addressed by skin, slot and attachment name, so all skins must be read by now. Each
// mesh gets its own timeline.
bool CReader::ReadDeforms(json_object* deform, const std::string& where, SkAnimation* anim)
{
    if (!json_object_is_type(deform, json_type_object)) return Fail(where + "deform is not an object");
    json_object_object_foreach(deform, skinName, slotMap)
    {
        const SkSkin* skin = m_data->FindSkin(skinName);
        if (skin == nullptr) return Fail(where + "skin \"" + skinName + "\" not found");
        if (!json_object_is_type(slotMap, json_type_object))
            return Fail(where + "a deform skin is not an object");
        json_object_object_foreach(slotMap, slotName, meshes)
        {
            const int slot = m_data->FindSlot(slotName);
            if (slot < 0) return Fail(where + "slot \"" + slotName + "\" not found");
            if (!json_object_is_type(meshes, json_type_object))
                return Fail(where + "a deform slot is not an object");
            json_object_object_foreach(meshes, meshName, keys)
            {
                const SkAttachment* at = skin->Find(slot, meshName);
                // DeformValue takes the frame length and base positions from this attachment, so
                // only the two mesh kinds may pass.
                if (at == nullptr || (at->kind != SK_MESH && at->kind != SK_SKINNED_MESH))
                    return Fail(where + "deform of \"" + meshName +
                                "\", which is no mesh of that skin and slot");
                SkTimeline tl;
                tl.kind = SK_TL_DEFORM;
                tl.target = slot;
                // A borrowed pointer into the skin's attachment, which the skeleton data owns. It
                // has to be set before ReadKeys calls DeformValue.
                tl.attachment = at;
                if (!ReadKeys(keys, "deform", &tl, &CReader::DeformValue))
                    return Fail(where + "damaged deform keys");
                anim->timelines.push_back(std::move(tl));
            }
        }
    }
    return true;
}

// Collects the timelines in a local animation and appends it only once all parts have been read.
// The timelines are stored in the fixed order bones, slots, events, draw order, deforms, whatever
// the order in the text.
bool CReader::ReadAnimation(const std::string& name, json_object* o)
{
    if (!json_object_is_type(o, json_type_object)) return Fail("animation \"" + name + "\" is not an object");
    if (m_data->FindAnimation(name) != nullptr) return Fail("two animations are named \"" + name + "\"");
    SkAnimation anim;
    anim.name = name;
    const std::string where = "animation \"" + name + "\": ";
    if (json_object* bones = Get(o, "bones"))
        if (!ReadBoneTimelines(bones, where, &anim)) return false;
    if (json_object* slots = Get(o, "slots"))
        if (!ReadSlotTimelines(slots, where, &anim)) return false;
    if (json_object* events = Get(o, "events"))
        if (!ReadEventTimeline(events, where, &anim)) return false;
    json_object* drawOrder = Get(o, "drawOrder");
    // Both spellings are accepted, and the lower-case one is looked at only when "drawOrder" is
    // absent. In the same way "ffd" takes precedence over "deform" below.
    if (drawOrder == nullptr) drawOrder = Get(o, "draworder");
    if (drawOrder != nullptr && !ReadDrawOrder(drawOrder, where, &anim)) return false;
    json_object* deform = Get(o, "ffd");
    if (deform == nullptr) deform = Get(o, "deform");
    if (deform != nullptr && !ReadDeforms(deform, where, &anim)) return false;
    // The duration is the latest key of any timeline. Times are sorted, so the last entry of each
    // is enough: a rotation ending at 1.2 and an event at 1.5 give 1.5.
    for (const SkTimeline& tl : anim.timelines)
        if (!tl.times.empty()) anim.duration = std::max(anim.duration, tl.times.back());
    m_data->animations.push_back(std::move(anim));
    return true;
}
} // namespace

// Parses the text, then lets CReader check and convert it. Returns a complete skeleton owned by
// the caller, or nullptr; a partly read one is never handed out. The error pointer may be null,
// and an earlier message in it is cleared first.
std::unique_ptr<CSkeletonData> SkeletonJson_Read(const char* text, size_t length, const CSkAtlas& atlas,
                                                 std::string* error)
{
    if (error) error->clear();
    // json_tokener_parse_ex takes its length as an int, so a longer text is refused before the
    // cast below could change the number.
    if (text == nullptr || length == 0 || length > INT32_MAX)
    {
        if (error) *error = "the skeleton text is empty";
        return nullptr;
    }
    json_tokener* tokener = json_tokener_new_ex(SKELETON_JSON_DEPTH);
    if (tokener == nullptr) return nullptr;
    std::unique_ptr<json_object, JsonFree> root(
        json_tokener_parse_ex(tokener, text, static_cast<int>(length)));
    // The status belongs to the tokener, so it has to be read before the tokener is freed. The
    // root holds its own reference and stays valid.
    const json_tokener_error status = json_tokener_get_error(tokener);
    json_tokener_free(tokener);
    // json_tokener_continue means the text stopped inside a value, such as a missing closing
    // brace; that state is reported as ending early.
    if (root == nullptr || status != json_tokener_success)
    {
        if (error)
            *error = std::string("the skeleton text is not JSON: ") +
                     (status == json_tokener_continue ? "it ends early" : json_tokener_error_desc(status));
        return nullptr;
    }
    auto data = std::make_unique<CSkeletonData>();
    // The reader gets a local string so that the first reason is recorded even when the caller
    // passed no error pointer. It is copied out only on failure.
    std::string reason;
    CReader reader(atlas, length, &reason);
    if (!reader.Read(root.get(), data.get()))
    {
        if (error) *error = reason.empty() ? "the skeleton text is damaged" : reason;
        return nullptr;
    }
    return data;
}

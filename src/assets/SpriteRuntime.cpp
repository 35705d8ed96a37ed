// Sprites made and changed at run time: loading image strips from files and web
// addresses, copies, merges, alpha from another sprite, deleting.
//
// Files are read only through the save area and the program folder (the path rules of
// LoadSave); a name that resolves into neither is not found.
#include "assets/AssetDownload.h"
#include "assets/Sprite.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/ResourceTable.h"
#include "data/file/FilePaths.h"
#include "data/file/LoadSave.h"
#include "render/Graphics.h"
#include "render/ImageCodec.h"
#include "render/Texture.h"
#include "runtime/RuntimeError.h"

#include <cstring>
#include <strings.h>
#include <string>

CResourceTable<CSprite>& Sprite_Table();

namespace
{
// The current count is the index of the new sprite: with 12 entries it becomes number 12, named
// "__newsprite12".
int AppendSlot()
{
    CResourceTable<CSprite>& table = Sprite_Table();
    const int index = table.Count();
    const std::string name = "__newsprite" + std::to_string(index);
    table.Set(index, new CSprite(), name.c_str());
    return index;
}

// Writes the slot's number and its table name into the sprite itself; an empty slot is passed
// over.
void NameSlot(int index)
{
    CSprite* sprite = Sprite_Table().Get(index);
    if (sprite == nullptr) return;
    sprite->index = index;
    sprite->name = Sprite_Table().Name(index);
}

// Takes back the slot appended for a load that failed, so the next add gets its index.
void TakeBackSlot(int index)
{
    CResourceTable<CSprite>& table = Sprite_Table();
    // Only the last slot can be taken back. If another was appended after it, the slot stays, so
    // later indexes do not shift.
    if (index == table.Count() - 1) table.RemoveLast();
}

// The user data of an asynchronous load.
struct SpriteLoadRequest
{
    // options packs the flags as bits: 1 precise, 2 transparent, 4 smooth, 8 preload.
    // StartDownload sets them and LoadCallback reads them.
    int32_t index, frames, xorigin, yorigin, options;
};

void FreeRequest(HTTP_REQ_CONTEXT* record)
{
    // The cast back to the real type is required, as m_pUserData is untyped. Clearing the pointer
    // afterwards makes a second call harmless.
    delete static_cast<SpriteLoadRequest*>(record->m_pUserData);
    record->m_pUserData = nullptr;
}

// Fills the sprite that Sprite_Add or Sprite_Replace set up before the download. The sprite is
// looked up by index and not held as a pointer, since it can be deleted while the request runs; in
// that case nothing is decoded and the map reports status -1.
int32_t LoadCallback(HTTP_REQ_CONTEXT* record, void* userData, int32_t* eventSlot)
{
    const auto* req = static_cast<const SpriteLoadRequest*>(userData);
    uint32_t size = 0;
    const uint8_t* bytes = Asset_ReplyBytes(record, &size);
    const int status = record->m_status.load();
    bool decoded = false;
    CSprite* sprite = Sprite_Get(req->index);
    if (status == 200 && bytes != nullptr && sprite != nullptr)
    {
        const bool transparent = (req->options & 2) != 0;
        // The last argument makes the two kinds of transparency exclusive: either the colour key
        // is applied or the alpha of the file is kept.
        decoded = sprite->LoadFromData(bytes, size, req->frames, (req->options & 1) != 0, transparent,
                                       (req->options & 4) != 0, req->xorigin, req->yorigin, !transparent);
        if (decoded)
            NameSlot(req->index);
        else
            DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", record->m_pURL);
    }
    // 0 only for an image that arrived and decoded: an error reply carries bytes too.
    *eventSlot = CreateDsMap(4, "filename", 0.0, record->m_pURL, "id", double(req->index), nullptr,
                             "http_status", double(status), nullptr, "status", decoded ? 0.0 : -1.0, nullptr);
    return 60;
}

void StartDownload(const char* url, int index, int frames, bool precise, bool transparent, bool smooth,
                   bool preload, int xorigin, int yorigin)
{
    auto* req = new SpriteLoadRequest{index, frames, xorigin, yorigin,
                                      (precise ? 1 : 0) | (transparent ? 2 : 0) | (smooth ? 4 : 0) |
                                          (preload ? 8 : 0)};
    // If the request is not accepted, the data is deleted here; otherwise FreeRequest does it.
    if (!Asset_HttpGet(url, LoadCallback, FreeRequest, req)) delete req;
}
} // namespace

// Chooses the decoder by the first bytes, not by a file name. "GIF8" covers both GIF87a and
// GIF89a. Everything else goes to the PNG decoder, including JPEG or GIF data that its own decoder
// could not read. On failure the sprite is left as it was, because InitFromPixels runs only with
// decoded pixels.
bool CSprite::LoadFromData(const uint8_t* data, uint32_t size, int frameWanted, bool precise_,
                           bool transparent_, bool smooth_, int xorigin, int yorigin, bool keepAlpha)
{
    int w = 0, h = 0;
    uint32_t* pixels = nullptr;
    // The size is tested first so that short data is not read past its end.
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        pixels = JPEG_Decode(data, size, &w, &h);
    if (pixels == nullptr && size >= 4 && std::memcmp(data, "GIF8", 4) == 0)
        pixels = GIF_Decode(data, size, &w, &h);
    if (pixels != nullptr)
    {
        InitFromPixels(pixels, w, h, frameWanted, precise_, transparent_, smooth_, xorigin, yorigin,
                       keepAlpha);
        // A JPEG or GIF buffer is freed here, whereas PNG pixels are given back through
        // PNG_Release on success and failure alike. Both happen after InitFromPixels, which copies
        // the words into the strip.
        MEM_FREE(pixels);
        return true;
    }
    const uint32_t* png = PNG_Decode(data, size, &w, &h, false);
    if (png == nullptr || w <= 0 || h <= 0)
    {
        PNG_Release();
        return false;
    }
    InitFromPixels(png, w, h, frameWanted, precise_, transparent_, smooth_, xorigin, yorigin, keepAlpha);
    PNG_Release();
    return true;
}

bool CSprite::LoadFromFile(const char* path, int frameWanted, bool precise_, bool transparent_, bool smooth_,
                           int xorigin, int yorigin, bool keepAlpha)
{
    // A skeleton file is tried first and, if it loads, no image is read.
    if (LoadSkeletonFile(path)) return true;
    int size = 0;
    // The save area comes before the program folder, so a saved file hides a bundled one of the
    // same name. The bundled file is also used when reading the saved one gives no data.
    uint8_t* data = LoadSave_SaveFileExists(path) ? LoadSave_ReadSaveFile(path, &size) : nullptr;
    if (data == nullptr && LoadSave_BundleFileExists(path)) data = LoadSave_ReadBundleFile(path, &size);
    if (data == nullptr) return false;
    // The test for size > 0 must precede the cast, which would turn a negative size into a huge
    // one.
    const bool ok = size > 0 && LoadFromData(data, static_cast<uint32_t>(size), frameWanted, precise_,
                                             transparent_, smooth_, xorigin, yorigin, keepAlpha);
    MEM_FREE(data);
    return ok;
}

// Cuts a horizontal strip into frames of equal width. The division rounds down: a 100 pixel strip
// with 3 frames gives 33 pixels each and the last column is dropped. A frame count below 1 is
// taken as 1.
void CSprite::InitFromPixels(const uint32_t* pixels, int w, int h, int frameWanted, bool precise_,
                             bool transparent_, bool smooth_, int xorigin, int yorigin, bool keepAlpha)
{
    // Index and name belong to the table slot, not to the image, so they are carried across Clear.
    const int keepIndex = index;
    const char* keepName = name;
    Clear();
    index = keepIndex;
    name = keepName;
    transparent = transparent_;
    smooth = smooth_;
    frameCount = frameWanted < 1 ? 1 : frameWanted;
    width = w / frameCount;
    height = h;
    // The colour key is taken once, from the whole strip.
    SpritePixels strip;
    // keepAlpha wins over transparent_: when the file's alpha is kept, no colour key is removed.
    strip.InitFromWords(pixels, w, h, keepAlpha, !keepAlpha && transparent_, smooth_);
    frames.resize(static_cast<size_t>(frameCount));
    for (int i = 0; i < frameCount; ++i)
        frames[static_cast<size_t>(i)].InitSubRect(strip, i * width, 0, width, height);
    xOrigin = xorigin;
    yOrigin = yorigin;
    bboxMode = 0;
    preload = true;
    precise = precise_;
    // These calls come last, after the frames, size and flags they work from are in place.
    CreateTextures();
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
}

// Takes the whole image as one frame. Unlike InitFromPixels, it uses the caller's preload value
// and can remove the colour key even when alpha is kept.
void CSprite::InitFromImage(const uint32_t* pixels, int w, int h, bool precise_, bool transparent_,
                            bool smooth_, bool preload_, int xorigin, int yorigin, bool keepAlpha)
{
    const int keepIndex = index;
    const char* keepName = name;
    Clear();
    index = keepIndex;
    name = keepName;
    frameCount = 1;
    width = w;
    height = h;
    transparent = transparent_;
    smooth = smooth_;
    preload = preload_;
    precise = precise_;
    xOrigin = xorigin;
    yOrigin = yorigin;
    bboxMode = 0;
    frames.resize(1);
    frames[0].InitFromWords(pixels, w, h, keepAlpha, transparent_, smooth_);
    DebugConsole->Output("Init Texture\n");
    CreateTextures();
    DebugConsole->Output("Init local TPE\n");
    InitLocalTPE();
    DebugConsole->Output("Compute Bounding Box\n");
    ComputeBoundingBox();
    DebugConsole->Output("Create Mask\n");
    CreateMask();
}

bool CSprite::AddFrameFromImage(const uint32_t* pixels, int w, int h, bool transparent_, bool smooth_,
                                bool keepAlpha)
{
    // The frames of a package sprite belong to the package: there is nothing of the
    // sprite's own to append to until it is duplicated.
    if (HoldsPackageEntries() || sharesPackageEntries || kind != SPRITE_BITMAP) return false;
    // The first frame sets the size of the sprite; later ones are scaled to it, so a 64x64 image
    // added to a 32x32 sprite becomes 32x32.
    if (frameCount <= 0)
    {
        width = w;
        height = h;
    }
    SpritePixels frame;
    frame.InitFromWords(pixels, w, h, keepAlpha, transparent_, smooth_);
    // Scaling comes after the key is removed, so the key is read from the corner of the image as
    // given.
    frame.Resize(width, height);
    frames.push_back(std::move(frame));
    frameCount = static_cast<int>(frames.size());
    CreateTextures();
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
    return true;
}

// A source that is not a bitmap changes nothing. The source must be another object, since Clear
// empties this one before the fields are copied; Sprite_Assign returns early for equal indexes for
// that reason.
void CSprite::Assign(const CSprite& source)
{
    if (source.kind != SPRITE_BITMAP) return;
    const int keepIndex = index;
    const char* keepName = name;
    Clear();
    index = keepIndex;
    name = keepName;
    width = source.width;
    height = source.height;
    bboxLeft = source.bboxLeft;
    bboxTop = source.bboxTop;
    bboxRight = source.bboxRight;
    bboxBottom = source.bboxBottom;
    transparent = source.transparent;
    smooth = source.smooth;
    preload = source.preload;
    bboxMode = source.bboxMode;
    precise = source.precise;
    xOrigin = source.xOrigin;
    yOrigin = source.yOrigin;
    frameCount = source.frameCount;
    boundingRadius = source.boundingRadius;
    // Frames from the package are shared and not copied. The flag marks this: AddFrameFromImage
    // refuses such a sprite, and Sprite_Duplicate reads the pixels back to give the copy its own.
    if (source.HoldsPackageEntries())
    {
        packageEntries = source.packageEntries;
        sharesPackageEntries = true;
    }
    // This is a deep copy, so later edits to either sprite leave the other's pixels alone. The
    // bounding box was copied above and is not computed again.
    frames = source.frames;
    CreateTextures();
    InitLocalTPE();
    CreateMask();
}

// Rebuilds the pixels of package frames from their texture pages. On false, frames read so far
// remain in the list, and the caller has to clear them.
bool CSprite::ReadBackFrames()
{
    for (size_t i = 0; i < packageEntries.size(); ++i)
    {
        TexturePageEntry e;
        if (!FrameEntry(static_cast<int>(i), &e)) return false;
        TextureRecord* page = GR_Texture_Get(e.texture);
        if (page == nullptr) return false;
        uint32_t* read =
            Graphics::ReadTexturePixels(page, e.sourceX, e.sourceY, e.sourceWidth, e.sourceHeight);
        if (read == nullptr) return false;
        SpritePixels frame;
        frame.width = e.boundingWidth > 0 ? e.boundingWidth : 0;
        frame.height = e.boundingHeight > 0 ? e.boundingHeight : 0;
        // The stored piece can be smaller than the frame, and what it does not cover stays
        // transparent. A 20x10 piece with target 6, 4 in a 32x32 frame fills columns 6 to 25 and
        // rows 4 to 13.
        frame.pixels.assign(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height), 0);
        for (int y = 0; y < e.sourceHeight; ++y)
            for (int x = 0; x < e.sourceWidth; ++x)
            {
                const int tx = e.targetX + x, ty = e.targetY + y;
                if (tx < 0 || ty < 0 || tx >= frame.width || ty >= frame.height) continue;
                frame.pixels[static_cast<size_t>(ty) * static_cast<size_t>(frame.width) +
                             static_cast<size_t>(tx)] =
                    read[static_cast<size_t>(y) * static_cast<size_t>(e.sourceWidth) +
                         static_cast<size_t>(x)];
            }
        MEM_FREE(read);
        frames.push_back(std::move(frame));
    }
    return true;
}

void CSprite::Merge(const CSprite& source)
{
    if (frameCount <= 0)
    {
        width = source.width;
        height = source.height;
    }
    // A sprite that still uses package frames has no pixels in this list, hence the demand for a
    // duplicate, whose frames Sprite_Duplicate reads back.
    if (frames.empty())
    {
        ReportRuntimeError("sprite_merge() requires the destination sprite to have been duplicated");
        return;
    }
    if (source.frames.empty())
    {
        ReportRuntimeError("sprite_merge() requires the source sprite to have been duplicated");
        return;
    }
    for (const SpritePixels& f : source.frames)
    {
        // Each frame is scaled as a copy, so the source keeps its size. Three 16x16 frames merged
        // into a sprite with two 32x32 frames give five of 32x32.
        SpritePixels copy = f;
        copy.Resize(width, height);
        frames.push_back(std::move(copy));
    }
    frameCount += source.frameCount;
    CreateTextures();
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
}

void CSprite::SetAlphaFromSprite(const CSprite& source)
{
    if (source.frameCount <= 0) return;
    if (frames.empty())
    {
        ReportRuntimeError(
            "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return;
    }
    if (source.frames.empty())
    {
        ReportRuntimeError(
            "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return;
    }
    // Source frames repeat when there are fewer of them: five frames here and two there use 0, 1,
    // 0, 1, 0. The check for empty source frames above keeps the divisor from being 0.
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i].SetAlphaFrom(source.frames[i % source.frames.size()]);
    // The bounding box and the masks are not rebuilt, so they still follow the alpha from before
    // the call.
    CreateTextures();
    InitLocalTPE();
}

bool CSprite::GetFrameImage(int frame, SpritePixels* out) const
{
    // Both counts are tested because a sprite with package frames can have a frameCount while
    // frames is empty. On false, *out is not touched.
    if (kind != SPRITE_BITMAP || frame < 0 || frame >= frameCount ||
        static_cast<size_t>(frame) >= frames.size())
        return false;
    *out = frames[static_cast<size_t>(frame)];
    return true;
}

// Returns the new index, or -1 on failure. For a web address the index comes back at once with no
// image in the sprite yet; LoadCallback fills it later, and the outcome arrives in its map.
int Sprite_Add(const char* path, int frames, bool precise, bool transparent, bool smooth, bool preload,
               int xorigin, int yorigin)
{
    if (path == nullptr) return -1;
    if (Asset_IsWebAddress(path))
    {
        const int index = AppendSlot();
        NameSlot(index);
        StartDownload(path, index, frames, precise, transparent, smooth, preload, xorigin, yorigin);
        return index;
    }
    std::string resolved;
    // The path is resolved before a slot is appended, so a name that is not found leaves the table
    // alone.
    if (!LoadSave_ReadPath(path, &resolved)) return -1;
    const int index = AppendSlot();
    CSprite* sprite = Sprite_Get(index);
    NameSlot(index);
    // The extension is compared without regard to case, so ".QBS" is read as a vector file too.
    const bool vectorFile = strcasecmp(FileM_GetExtension(resolved.c_str()).c_str(), ".qbs") == 0;
    if (vectorFile ? !sprite->LoadVectorFile(resolved.c_str(), xorigin, yorigin)
                   : !sprite->LoadFromFile(resolved.c_str(), frames, precise, transparent, smooth, xorigin,
                                           yorigin, !transparent))
    {
        TakeBackSlot(index);
        return -1;
    }
    NameSlot(index);
    return index;
}

// An empty slot within the table's range gets a new sprite; an index outside it is refused.
bool Sprite_Replace(int index, const char* path, int frames, bool precise, bool transparent, bool smooth,
                    bool preload, int xorigin, int yorigin)
{
    CResourceTable<CSprite>& table = Sprite_Table();
    if (!table.InRange(index) || path == nullptr) return false;
    if (Asset_IsWebAddress(path))
    {
        if (!table.Exists(index))
            table.Set(index, new CSprite(), ("__newsprite" + std::to_string(index)).c_str());
        NameSlot(index);
        StartDownload(path, index, frames, precise, transparent, smooth, preload, xorigin, yorigin);
        // False here means that no image is loaded yet, not that the request failed. An existing
        // sprite keeps its old image until the reply has been decoded.
        return false;
    }
    std::string resolved;
    if (!LoadSave_ReadPath(path, &resolved)) return false;
    if (!table.Exists(index))
        table.Set(index, new CSprite(), ("__newsprite" + std::to_string(index)).c_str());
    CSprite* sprite = table.Get(index);
    // The sprite is replaced only by an image that loads: a failed load keeps it as it was.
    CSprite loaded;
    if (!loaded.LoadFromFile(resolved.c_str(), frames, precise, transparent, smooth, xorigin, yorigin,
                             !transparent))
        return false;
    // Assign returns without clearing when the loaded sprite is not a bitmap, so the old content
    // has to be cleared here. TakeSkeleton then carries over what Assign does not.
    sprite->Clear();
    sprite->Assign(loaded);
    sprite->TakeSkeleton(loaded);
    // Assign makes masks only for a bitmap; copying the loaded ones covers the other kinds as
    // well.
    sprite->masks = loaded.masks;
    sprite->masksBuilt = loaded.masksBuilt;
    NameSlot(index);
    return true;
}

int Sprite_AddAlpha(const char* path, int frames, bool precise, bool, int xorigin, int yorigin)
{
    if (path == nullptr) return -1;
    std::string resolved;
    if (!LoadSave_ReadPath(path, &resolved)) return -1;
    const int index = AppendSlot();
    NameSlot(index);
    // Both transparent and keepAlpha are true, and InitFromPixels then skips the colour key, so
    // transparency comes from the file's own alpha. Edge smoothing is off.
    if (!Sprite_Get(index)->LoadFromFile(resolved.c_str(), frames, precise, true, false, xorigin, yorigin,
                                         true))
    {
        TakeBackSlot(index);
        return -1;
    }
    NameSlot(index);
    return index;
}

bool Sprite_ReplaceAlpha(int index, const char* path, int frames, bool precise, bool, int xorigin,
                         int yorigin)
{
    CResourceTable<CSprite>& table = Sprite_Table();
    if (!table.InRange(index) || path == nullptr) return false;
    std::string resolved;
    if (!LoadSave_ReadPath(path, &resolved)) return false;
    if (!table.Exists(index))
        table.Set(index, new CSprite(), ("__newsprite" + std::to_string(index)).c_str());
    // This loads straight into the sprite in the table, without the temporary one of
    // Sprite_Replace. Image data that does not decode returns before InitFromPixels clears the old
    // image.
    const bool ok = table.Get(index)->LoadFromFile(resolved.c_str(), frames, precise, true, false, xorigin,
                                                   yorigin, true);
    NameSlot(index);
    return ok;
}

bool Sprite_Delete(int index)
{
    return Sprite_Table().Delete(index);
}

int Sprite_Duplicate(int index)
{
    const CSprite* source = Sprite_Get(index);
    if (source == nullptr) return -1;
    const int copy = AppendSlot();
    CSprite* sprite = Sprite_Get(copy);
    source = Sprite_Get(index); // the table may have grown
    sprite->Assign(*source);
    // The copy of a package sprite has only shared entries at this point. Reading them back gives
    // it pixels of its own, which Merge and SetAlphaFromSprite need.
    if (sprite->frames.empty() && sprite->sharesPackageEntries)
    {
        // If any frame cannot be read, the partial list is dropped and the copy goes on sharing
        // the package entries; its index is returned all the same.
        if (sprite->ReadBackFrames())
        {
            sprite->packageEntries.clear();
            sprite->sharesPackageEntries = false;
            sprite->CreateTextures();
            sprite->InitLocalTPE();
        }
        else
            sprite->frames.clear();
    }
    NameSlot(copy);
    return copy;
}

// The source must exist, but the destination may be an empty slot in range. Unlike
// Sprite_Duplicate, package frames stay shared here and are not read back.
bool Sprite_Assign(int destination, int source)
{
    CResourceTable<CSprite>& table = Sprite_Table();
    if (!table.Exists(source) || !table.InRange(destination)) return false;
    if (destination == source) return true;
    if (!table.Exists(destination))
        table.Set(destination, new CSprite(), ("__newsprite" + std::to_string(destination)).c_str());
    table.Get(destination)->Assign(*table.Get(source));
    NameSlot(destination);
    return true;
}

// Appends a named slot without loading an image, so the index can be used at once.
int Sprite_AddEmpty()
{
    const int index = AppendSlot();
    NameSlot(index);
    return index;
}

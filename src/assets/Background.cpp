// The background record, the BGND reader, the background table and run-time backgrounds.
#include "assets/Background.h"

#include "assets/AssetDownload.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/NeverDestroyed.h"
#include "base/ResourceTable.h"
#include "data/file/LoadSave.h"
#include "data/package/GameImage.h"
#include "data/package/OffsetList.h"
#include "render/Graphics.h"
#include "render/ImageCodec.h"
#include "render/Texture.h"

#include <cstring>
#include <string>

namespace
{
// The one table behind all Background_ functions. Records are created with new and handed over
// through Set; outside this table code they are reached by index.
NeverDestroyed<CResourceTable<CBackground>> Table;

// Adds at the end and does not look for emptied slots: with 7 slots the new background gets index
// 7 and the name "__newbackground7".
int Append()
{
    const int index = Table->Count();
    Table->Set(index, new CBackground(), ("__newbackground" + std::to_string(index)).c_str());
    return index;
}

struct BackgroundLoadRequest
{
    // An index and not a pointer, because the background may be deleted or replaced while the
    // download is running.
    int32_t index;
    int32_t flags; // bit 0 transparent, 1 smooth, 2 preload
};

void FreeRequest(HTTP_REQ_CONTEXT* record)
{
    delete static_cast<BackgroundLoadRequest*>(record->m_pUserData);
    record->m_pUserData = nullptr;
}

// Runs when the reply is in. The background is looked up afresh, and if it has gone the event is
// still made, with status -1.
int32_t LoadCallback(HTTP_REQ_CONTEXT* record, void* userData, int32_t* eventSlot)
{
    const auto* req = static_cast<const BackgroundLoadRequest*>(userData);
    uint32_t size = 0;
    const uint8_t* bytes = Asset_ReplyBytes(record, &size);
    const int status = record->m_status.load();
    bool decoded = false;
    // A 404 reply with an error page has bytes but is not decoded, so the background keeps what it
    // had.
    if (status == 200 && bytes != nullptr)
        if (CBackground* b = Table->Get(req->index))
        {
            const bool transparent = (req->flags & 1) != 0;
            decoded = b->LoadFromData(record->m_pURL, bytes, size, transparent, (req->flags & 2) != 0,
                                      (req->flags & 4) != 0, !transparent);
        }
    // 0 only for an image that arrived and decoded: an error reply carries bytes too.
    *eventSlot = CreateDsMap(4, "filename", 0.0, record->m_pURL, "id", double(req->index), nullptr,
                             "http_status", double(status), nullptr, "status", decoded ? 0.0 : -1.0, nullptr);
    return 60;
}

// The flags are packed into one number that LoadCallback unpacks: transparent and preload give 1 |
// 4 = 5, and 5 & 2 = 0 leaves smooth off.
void StartDownload(const char* url, int index, bool transparent, bool smooth, bool preload)
{
    auto* req =
        new BackgroundLoadRequest{index, (transparent ? 1 : 0) | (smooth ? 2 : 0) | (preload ? 4 : 0)};
    // On true the request belongs to the transport, to be released through FreeRequest. On false
    // no callback is expected, so it is deleted here.
    if (!Asset_HttpGet(url, LoadCallback, FreeRequest, req)) delete req;
}
} // namespace

CBackground::~CBackground()
{
    Clear();
}

// Back to the empty state, in which Entry answers false and nothing is drawn. The loaders and
// creators start with this, so no pixels or package entry of an earlier image survive.
void CBackground::Clear()
{
    bitmap = SpritePixels();
    hasBitmap = false;
    width = height = 0;
    transparent = smooth = preload = false;
    packageEntry = 0;
    FreeTexture();
}

// A record takes 20 bytes: the name offset at 0, which Background_LoadChunk reads, three flags at
// 4, 8 and 12, and the entry offset at 16. Only a record that does not fit gives false.
bool CBackground::LoadFromChunk(const CImageView& img, uint32_t at)
{
    Clear();
    if (!img.Has(at, 20)) return false;
    transparent = img.I32At(at + 4) != 0;
    smooth = img.I32At(at + 8) != 0;
    preload = img.I32At(at + 12) != 0;
    const uint32_t entry = img.U32At(at + 16);
    if (entry != 0 && img.Has(entry, sizeof(TexturePageEntry)))
    {
        packageEntry = entry;
        TexturePageEntry e;
        // Copied out with memcpy, since the offset in the file need not be aligned for the struct.
        std::memcpy(&e, img.base + entry, sizeof e);
        width = e.boundingWidth;
        height = e.boundingHeight;
    }
    return true;
}

// The package entry wins over an own texture, so code that gives a background its own pixels must
// also set packageEntry to 0.
bool CBackground::Entry(TexturePageEntry* out) const
{
    if (packageEntry != 0)
    {
        // The entry is read from the loaded image on each call, so the bounds are checked again
        // here.
        const CImageView img = GameData_View();
        if (!img.Has(packageEntry, sizeof(TexturePageEntry))) return false;
        std::memcpy(out, img.base + packageEntry, sizeof(TexturePageEntry));
        return true;
    }
    if (texture < 0 || !hasBitmap) return false;
    // An own texture is described as one whole page. A 64 x 32 bitmap gives source, target and
    // bounding sizes of 64 x 32, all at position 0, 0.
    const int16_t w = static_cast<int16_t>(bitmap.width), h = static_cast<int16_t>(bitmap.height);
    *out = {0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(texture)};
    return true;
}

// Gives the handle scripts use. For a package background that is made from the position of its
// entry in the page table, found by a linear search; -1 when it is not listed.
int64_t CBackground::GetTexture() const
{
    if (packageEntry != 0)
    {
        const CImageView img = GameData_View();
        // The table starts with its count, followed by 4-byte offsets, so entry i = 2 is read at
        // table + 12. An empty table ends the loop before the count is read.
        for (uint32_t i = 0; TexturePageTableSize != 0 && i < img.U32At(TexturePageTableOffset); ++i)
            if (img.U32At(TexturePageTableOffset + 4 + 4 * i) == packageEntry)
                return TextureHandle_ForPage(static_cast<int>(i));
        return -1;
    }
    return texture;
}

void CBackground::CreateFromPixels(const uint32_t* pixels, int w, int h, bool transparent_, bool smooth_,
                                   bool preload_, bool keepAlpha)
{
    // Clears the own bitmap first, so the pixels passed in must not belong to this background.
    Clear();
    transparent = transparent_;
    smooth = smooth_;
    preload = preload_;
    width = w;
    height = h;
    // An image too large in either direction is not scaled or cropped: its pixels are ignored and
    // a plain filled bitmap takes its place. Only the side over the limit is cut, so a height of
    // 10 stays 10.
    if (w > TEXTURE_MAX_SIDE || h > TEXTURE_MAX_SIDE)
    {
        DebugConsole->Output(
            "Error creating background: image width or height exceeds maximum texture size of %d\n",
            TEXTURE_MAX_SIDE);
        width = w > TEXTURE_MAX_SIDE ? TEXTURE_MAX_SIDE : w;
        height = h > TEXTURE_MAX_SIDE ? TEXTURE_MAX_SIDE : h;
        bitmap.InitFilled(width, height, 0xFF0000);
    }
    else
        bitmap.InitFromWords(pixels, w, h, keepAlpha, transparent_, smooth_);
    hasBitmap = true;
    InitTexture();
}

void CBackground::CreateColour(int w, int h, uint32_t colour, bool preload_)
{
    Clear();
    preload = preload_;
    bitmap.InitFilled(w, h, colour);
    // Taken from the bitmap and not from w and h, so the recorded size matches the pixels that are
    // uploaded.
    width = bitmap.width;
    height = bitmap.height;
    hasBitmap = true;
    InitTexture();
}

void CBackground::CreateGradient(int w, int h, uint32_t colour1, uint32_t colour2, int kind, bool preload_)
{
    Clear();
    preload = preload_;
    bitmap.InitGradient(w, h, colour1, colour2, kind);
    width = bitmap.width;
    height = bitmap.height;
    hasBitmap = true;
    InitTexture();
}

// The save area is tried first, so a saved file hides a bundled one of the same path. The answer
// is true even when the file is missing or cannot be decoded; callers must not take it as proof of
// an image.
bool CBackground::LoadFromFile(const char* path, bool transparent_, bool smooth_, bool preload_,
                               bool keepAlpha)
{
    int size = 0;
    uint8_t* data = LoadSave_SaveFileExists(path) ? LoadSave_ReadSaveFile(path, &size) : nullptr;
    if (data == nullptr && LoadSave_BundleFileExists(path)) data = LoadSave_ReadBundleFile(path, &size);
    FreeTexture();
    if (data == nullptr) return true;
    // A size below zero becomes 0, which fails each signature test, so the data is not touched.
    LoadFromData(path, data, static_cast<uint32_t>(size > 0 ? size : 0), transparent_, smooth_, preload_,
                 keepAlpha);
    MEM_FREE(data);
    return true;
}

// The format is chosen by the first bytes, not by the file name: FF D8 FF for JPEG, GIF8 for GIF,
// 89 PNG for PNG. When nothing decodes, the background is left as it was, because only
// CreateFromPixels clears it.
bool CBackground::LoadFromData(const char* name, const uint8_t* data, uint32_t size, bool transparent_,
                               bool smooth_, bool preload_, bool keepAlpha)
{
    int w = 0, h = 0;
    uint32_t* pixels = nullptr;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        pixels = JPEG_Decode(data, size, &w, &h);
    if (pixels == nullptr && size >= 4 && std::memcmp(data, "GIF8", 4) == 0)
        pixels = GIF_Decode(data, size, &w, &h);
    if (pixels != nullptr)
    {
        // The pixels are copied into the bitmap and uploaded here, so the decoder's buffer can be
        // freed right after.
        CreateFromPixels(pixels, w, h, transparent_, smooth_, preload_, keepAlpha);
        MEM_FREE(pixels);
        return true;
    }
    if (size >= 4 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0)
    {
        // PNG pixels are held by the decoder and are given back with PNG_Release, not MEM_FREE.
        // The release must follow the copy, and it is also needed when decoding failed.
        const uint32_t* png = PNG_Decode(data, size, &w, &h, false);
        if (png != nullptr && w > 0 && h > 0)
        {
            CreateFromPixels(png, w, h, transparent_, smooth_, preload_, keepAlpha);
            PNG_Release();
            return true;
        }
        PNG_Release();
    }
    DebugConsole->Output("Failed to decode background data in %s\n", name != nullptr ? name : "");
    return false;
}

void CBackground::Assign(const CBackground& source)
{
    // Without this check Clear would wipe the source before it is copied.
    if (&source == this) return;
    Clear();
    width = source.width;
    height = source.height;
    transparent = source.transparent;
    smooth = source.smooth;
    preload = source.preload;
    packageEntry = source.packageEntry;
    // Own pixels are copied in full, so later changes to one background do not reach the other. A
    // source without them shares its package entry instead, and InitTexture then makes no texture.
    if (source.hasBitmap)
    {
        bitmap = source.bitmap;
        hasBitmap = true;
        packageEntry = 0;
    }
    InitTexture();
}

// Turns a package background into one with pixels of its own, by reading its rectangle back from
// the texture page. Needed before the pixels can be changed. False means nothing was converted,
// also when it already had its own.
bool CBackground::MakeOwnBitmap()
{
    if (hasBitmap || packageEntry == 0) return false;
    TexturePageEntry e;
    if (!Entry(&e)) return false;
    TextureRecord* page = GR_Texture_Get(e.texture);
    if (page == nullptr) return false;
    uint32_t* read = Graphics::ReadTexturePixels(page, e.sourceX, e.sourceY, e.sourceWidth, e.sourceHeight);
    if (read == nullptr) return false;
    bitmap.InitFromWords(read, e.sourceWidth, e.sourceHeight, true, false, false);
    MEM_FREE(read);
    hasBitmap = true;
    // Dropped only after the pixels have been read, so on an earlier failure the package image is
    // still drawn. From here on Entry must choose the own texture.
    packageEntry = 0;
    InitTexture();
    return true;
}

// Works on own pixels only: a package background has to go through MakeOwnBitmap first, otherwise
// the call prints a message and changes nothing.
void CBackground::SetAlphaFromBackground(const CBackground& other)
{
    if (!hasBitmap || !other.hasBitmap)
    {
        DebugConsole->Output("Both bitmaps need to be duplicated first\n");
        return;
    }
    bitmap.SetAlphaFrom(other.bitmap);
    // The texture was made from the old pixels, so it is made anew.
    InitTexture();
}

// Call after each change of the bitmap. The old texture goes first, and without pixels the handle
// stays -1.
void CBackground::InitTexture()
{
    FreeTexture();
    if (!hasBitmap || bitmap.width <= 0 || bitmap.height <= 0) return;
    // The last argument is in bytes: 64 x 32 pixels are 2048 words, so 8192.
    texture = GR_Texture_Create(bitmap.width, bitmap.height, bitmap.pixels.data(),
                                static_cast<uint32_t>(bitmap.pixels.size() * sizeof(uint32_t)));
}

void CBackground::FreeTexture()
{
    // 0 is a valid handle, so -1 marks none. Setting it afterwards makes a second call do nothing.
    if (texture >= 0) GR_Texture_Free(texture);
    texture = -1;
}

// The first callback sizes the table once the count is known, the second fills one slot per
// record. A record callback returns null to go on, or the message that ends the load.
bool Background_LoadChunk(const uint8_t* data, uint32_t size, const CImageView& img)
{
    return OffsetList_Walk(
        img, img.OffsetOf(data), size, {.listDamage = "The background list of the game file is damaged.\n"},
        [](uint32_t count) { Table->Reset(static_cast<int>(count)); },
        [&](uint32_t i, uint32_t at) -> const char*
        {
            auto* b = new CBackground();
            uint32_t nameAt = 0;
            const char* name = img.U32(at, nameAt) ? img.Text(nameAt) : nullptr;
            // A name offset of 0 means no name and is accepted, but an offset that leads to no
            // text is damage. The record is not in the table yet, so it is deleted here.
            if (!b->LoadFromChunk(img, at) || (nameAt != 0 && name == nullptr))
            {
                delete b;
                return "Background %u of the game file is damaged.\n";
            }
            Table->Set(static_cast<int>(i), b, name != nullptr ? name : "");
            return nullptr;
        });
}

bool Background_LoadChunk(uint32_t offset, uint32_t size)
{
    return GameData_ReadChunk(offset, size, Background_LoadChunk);
}

void Background_Clear()
{
    Table->Clear();
}

void Background_Shutdown()
{
    Table->Clear();
}

int Background_Count()
{
    return Table->Count();
}

bool Background_Exists(int index)
{
    return Table->Exists(index);
}

CBackground* Background_Get(int index)
{
    return Table->Get(index);
}

// The answer is not null even for a bad index, so it can be printed directly.
const char* Background_GetName(int index)
{
    const char* name = Table->Exists(index) ? Table->Name(index) : nullptr;
    return name != nullptr ? name : "<undefined>";
}

int Background_Find(const char* name)
{
    return Table->Find(name);
}

int Background_GetWidth(int index)
{
    const CBackground* b = Table->Get(index);
    return b != nullptr ? b->width : 0;
}

int Background_GetHeight(int index)
{
    const CBackground* b = Table->Get(index);
    return b != nullptr ? b->height : 0;
}

int Background_Add(const char* name, bool transparent, bool smooth, bool preload)
{
    if (name == nullptr) return -1;
    if (Asset_IsWebAddress(name))
    {
        const int index = Append();
        // The index is returned at once, while the background stays 0 x 0 until LoadCallback has
        // decoded the reply.
        StartDownload(name, index, transparent, smooth, preload);
        return index;
    }
    std::string resolved;
    // The path is resolved before Append, so a refused path uses up no index. A file that then
    // fails to load still keeps its slot, as an empty background.
    if (!LoadSave_ReadPath(name, &resolved)) return -1;
    const int index = Append();
    Table->Get(index)->LoadFromFile(resolved.c_str(), transparent, smooth, preload, !transparent);
    return index;
}

bool Background_Replace(int index, const char* name, bool transparent, bool smooth, bool preload)
{
    // InRange also accepts a slot that was emptied, which is then filled with a new background
    // under a generated name. Indices past the end are refused.
    if (!Table->InRange(index) || name == nullptr) return false;
    if (!Table->Exists(index))
        Table->Set(index, new CBackground(), ("__newbackground" + std::to_string(index)).c_str());
    if (Asset_IsWebAddress(name))
    {
        StartDownload(name, index, transparent, smooth, preload);
        // False although the download was started, because the image is not there yet.
        return false;
    }
    std::string resolved;
    if (!LoadSave_ReadPath(name, &resolved)) return false;
    Table->Get(index)->LoadFromFile(resolved.c_str(), transparent, smooth, preload, !transparent);
    return true;
}

int Background_AddAlpha(const char* name, bool preload)
{
    if (name == nullptr) return -1;
    std::string resolved;
    if (!LoadSave_ReadPath(name, &resolved)) return -1;
    const int index = Append();
    // Transparent and keepAlpha are both true here, whereas Background_Add passes them as
    // opposites. There is no download branch: the name is resolved as a file path.
    Table->Get(index)->LoadFromFile(resolved.c_str(), true, false, preload, true);
    return index;
}

bool Background_ReplaceAlpha(int index, const char* name, bool preload)
{
    if (!Table->InRange(index) || name == nullptr) return false;
    std::string resolved;
    if (!LoadSave_ReadPath(name, &resolved)) return false;
    if (!Table->Exists(index))
        Table->Set(index, new CBackground(), ("__newbackground" + std::to_string(index)).c_str());
    Table->Get(index)->LoadFromFile(resolved.c_str(), true, false, preload, true);
    return true;
}

int Background_Duplicate(int index)
{
    if (!Table->Exists(index)) return -1;
    const int copy = Append();
    // Both pointers are fetched after Append, so neither depends on the table staying in place
    // while it grows.
    CBackground* b = Table->Get(copy);
    b->Assign(*Table->Get(index));
    // Assign may have left the copy sharing the package entry; this gives it pixels of its own. If
    // the page cannot be read, the copy goes on sharing the entry and its index is still returned.
    b->MakeOwnBitmap();
    return copy;
}

bool Background_Assign(int destination, int source)
{
    if (!Table->Exists(source) || !Table->InRange(destination)) return false;
    if (!Table->Exists(destination))
        Table->Set(destination, new CBackground(), ("__newbackground" + std::to_string(destination)).c_str());
    // Unlike Background_Duplicate, this leaves a package image shared and does not read it back
    // into pixels.
    Table->Get(destination)->Assign(*Table->Get(source));
    return true;
}

int Background_AddEmpty()
{
    return Append();
}

bool Background_Delete(int index)
{
    return Table->Delete(index);
}

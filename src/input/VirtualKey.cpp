/*
 * Keeps a table of on-screen rectangles that stand in for keyboard keys or mouse buttons. Entries
 * come from an ini file, from a saved buffer or from callers that fill an allocated slot.
 * VirtualKey_HitTest maps the pressed pointers into GUI space, finds the rectangles under them and
 * compares the result with the previous test to set flags in InputState. It uses up the pointer
 * slots it reads, so they must be refilled before the next test. VirtualKey_Draw paints the
 * visible entries over the window, and the save and load routines share one fixed field order.
 */
#include "input/VirtualKey.h"

#include "base/MemoryManager.h"
#include "base/VectorMath.h"
#include "data/buffer/BufferBlock.h"
#include "data/file/Ini.h"
#include "input/InputState.h"
#include "render/GameWindow.h"
#include "render/Graphics.h"
#include "render/GuiSize.h"
#include "render/RenderState.h"
#include "runtime/Constants.h"
#include "runtime/Value.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// First word of a saved block; VirtualKey_ReadBlock refuses a buffer that does not start with it.
constexpr int32_t SAVE_TAG = 851;

VirtualKey* Table = nullptr;
int TableCount = 0;
std::string TextureName;
// Keys hit in the previous step, bit n for slot n: only slots 0 to 31 have a bit, so keys in
// later slots never register.
constexpr int VIRTUAL_KEY_HIT_SLOTS = 32;
uint32_t PreviousHits = 0;

void IdentityMatrix(float m[16])
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}
// Never null: VirtualKey_SetGuiMatrix puts the identity back when given null, so the hit test
// calls it unchecked.
GuiMatrixFn GuiMatrix = IdentityMatrix;

bool Bit(uint32_t mask, int n)
{
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
    return n < VIRTUAL_KEY_HIT_SLOTS && ((mask >> n) & 1u) != 0;
}

// The low byte of a named constant's value; 0 when there is none.
int ConstantLowByte(const char* name)
{
    const VMValue* v = FindConstantNoCase(name);
    if (v == nullptr || !VMValue_IsNumber(v)) return 0;
    return static_cast<int>(static_cast<int64_t>(VMValue_Number(v)) & 0xFF);
}

// A VK_ name is looked up as a constant. MB_ names, leading white space and empty text give 0,
// meaning no key. Other text gives its first byte unchanged, so "Jump" gives 74, the code of 'J'.
int KeyFromText(const char* text)
{
    if (text == nullptr || text[0] == '\0') return 0;
    if (strncasecmp(text, "VK_", 3) == 0) return ConstantLowByte(text);
    if (strncasecmp(text, "MB_", 3) == 0 || std::isspace(static_cast<unsigned char>(text[0]))) return 0;
    return static_cast<unsigned char>(text[0]);
}

int ButtonFromText(const char* text)
{
    if (text == nullptr || strncasecmp(text, "MB_", 3) != 0) return 0;
    return ConstantLowByte(text);
}

// Only sets flags and never clears them, so flags already raised by real input survive. A key
// touched for three steps gets pressed in the first, down in the second and third, and released in
// the step after.
void SetFlags(uint8_t* pressed, uint8_t* down, uint8_t* released, bool hit, bool changed)
{
    if (hit && changed) *pressed = 1;
    if (hit && !changed) *down = 1;
    if (!hit && changed) *released = 1;
}
} // namespace

void VirtualKey_CreateTable()
{
    VirtualKey_FreeTable();
    Table = static_cast<VirtualKey*>(MEM_ALLOC(sizeof(VirtualKey) * VIRTUAL_KEY_SLOTS));
    std::memset(Table, 0, sizeof(VirtualKey) * VIRTUAL_KEY_SLOTS);
    for (int i = 0; i < VIRTUAL_KEY_SLOTS; ++i)
        Table[i].slot = static_cast<uint16_t>(i);
    TableCount = VIRTUAL_KEY_SLOTS;
    PreviousHits = 0;
}

// With the count at zero, the loops in VirtualKey_Alloc, VirtualKey_ClearAll and VirtualKey_Save
// do nothing while there is no table.
void VirtualKey_FreeTable()
{
    if (Table != nullptr) MEM_FREE(Table);
    Table = nullptr;
    TableCount = 0;
}

VirtualKey* VirtualKey_Slot(int index)
{
    return Table != nullptr && index >= 0 && index < TableCount ? &Table[index] : nullptr;
}

// Flags of zero mark a free slot. The slot is not reserved here: until the caller sets its flags,
// another call returns the same one. The other fields may still hold a former key's values.
VirtualKey* VirtualKey_Alloc()
{
    for (int i = 0; i < TableCount; ++i)
        if (Table[i].flags == 0) return &Table[i];
    return nullptr;
}

void VirtualKey_Free(int index)
{
    if (VirtualKey* k = VirtualKey_Slot(index)) k->flags = 0;
}

void VirtualKey_ClearAll()
{
    for (int i = 0; i < TableCount; ++i)
        Table[i].flags = 0;
}

void VirtualKey_LoadIni(const CIniFile& ini)
{
    if (Table == nullptr) VirtualKey_CreateTable();
    int n = ini.ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    if (const char* texture = ini.ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr)) TextureName = texture;
    if (n > VIRTUAL_KEY_SLOTS) n = VIRTUAL_KEY_SLOTS; // no more can find a slot
    // Section numbers follow the ini file, not the table: with slots 0 and 1 taken, IO_BUTTON_0
    // lands in slot 2. Existing entries are kept.
    for (int i = 0; i < n; ++i)
    {
        VirtualKey* k = VirtualKey_Alloc();
        if (k == nullptr) continue;
        char section[32];
        std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
        k->x1 = ini.ReadInt(section, "X", 0);
        k->y1 = ini.ReadInt(section, "Y", 0);
        k->w = ini.ReadInt(section, "W", 0);
        k->h = ini.ReadInt(section, "H", 0);
        k->u = ini.ReadInt(section, "U", 0);
        k->v = ini.ReadInt(section, "V", 0);
        // Added in 64 bits because a large X plus W could overflow a signed int. X 10 and W 100
        // give x2 = 110, the first column outside the key.
        k->x2 = static_cast<int32_t>(int64_t{k->x1} + k->w);
        k->y2 = static_cast<int32_t>(int64_t{k->y1} + k->h);
        k->key = KeyFromText(ini.ReadString(section, "KEY", ""));
        k->button = ButtonFromText(ini.ReadString(section, "BUTTON", ""));
        // This claims the slot; without it the next pass would be handed the same one and
        // overwrite it.
        k->flags = VIRTUAL_KEY_IN_USE;
    }
}

// Works in two passes: the first gathers every key under a pressed pointer into a bit mask, the
// second turns changes since the last mask into flags. Several pointers on one key therefore count
// as one hit, and overlapping keys are all hit.
void VirtualKey_HitTest()
{
    if (Table == nullptr) return;
    float m[16];
    GuiMatrix(m);
    uint32_t hits = 0;
    for (PointerSlotRecord& p : GamePointerSlots)
    {
        if ((p.state & 0x80000000u) == 0) continue;
        // The translation sits in m[12] and m[13]. With m[0] = 0.5, m[4] = 0 and m[12] = 10, a
        // pointer at x = 100 lands at 60.
        double gxr = p.x * double{m[0]} + p.y * double{m[4]} + m[12];
        double gyr = p.x * double{m[1]} + p.y * double{m[5]} + m[13];
        // Converting a NaN or a value beyond int64 range is undefined. NaN fails both comparisons,
        // so it becomes 0 as well.
        int64_t gx = static_cast<int64_t>(gxr > -9e18 && gxr < 9e18 ? gxr : 0);
        int64_t gy = static_cast<int64_t>(gyr > -9e18 && gyr < 9e18 ? gyr : 0);
        for (int n = 0; n < TableCount && n < VIRTUAL_KEY_HIT_SLOTS; ++n)
        {
            const VirtualKey& k = Table[n];
            if ((k.flags & VIRTUAL_KEY_IN_USE) && k.x1 <= gx && gx < k.x2 && k.y1 <= gy && gy < k.y2)
                hits |= uint32_t{1} << n;
        }
        // Consumes the press: a pointer still held counts again only once IO_CopyPointerSlots has
        // refilled the slot.
        p.state = 0;
    }
    // Runs even when no pointer is down, since that is when a key let go gets its released flag.
    for (int n = 0; n < TableCount; ++n)
    {
        const VirtualKey& k = Table[n];
        if (!(k.flags & VIRTUAL_KEY_IN_USE)) continue;
        bool hit = Bit(hits, n);
        bool changed = hit != Bit(PreviousHits, n);
        // A key code takes precedence over a button. One outside the key arrays skips the entry,
        // and its button is not tried.
        if (k.key != 0)
        {
            if (k.key < 0 || k.key >= IO_KEY_COUNT) continue;
            SetFlags(&InputState.keyPressed[k.key], &InputState.keyDown[k.key],
                     &InputState.keyReleased[k.key], hit, changed);
        }
        else if (k.button >= 1 && k.button <= IO_MOUSE_BUTTONS)
        {
            int b = k.button - 1;
            SetFlags(&InputState.buttonPressed[0][b], &InputState.buttonDown[0][b],
                     &InputState.buttonReleased[0][b], hit, changed);
        }
    }
    PreviousHits = hits;
}

namespace
{
// The overlay bracket: window pixels one to one, y downwards, with culling, depth, lighting
// and fog off and blending on; the four states and the view and projection come back after.
struct OverlayState
{
    uint32_t states[4];
    float view[16], projection[16];
};
// Entry i pairs with OverlayState::states[i], so saving and restoring must use the same order.
// Alpha blending is not listed and stays on after the bracket.
constexpr int OVERLAY_STATES[4] = {ERS_CULL, ERS_ZENABLE, ERS_LIGHTING, ERS_FOG};

void Overlay_BeginDraw(OverlayState* saved)
{
    // Geometry batched so far must be drawn under the old states and matrices, before they change.
    Graphics::FlushBatch();
    for (int i = 0; i < 4; ++i)
        saved->states[i] = RenderStateCache::GetRenderState(OVERLAY_STATES[i]);
    Graphics::GetMatrix(MATRIX_VIEW, saved->view);
    Graphics::GetMatrix(MATRIX_PROJECTION, saved->projection);
    const float w = static_cast<float>(Display.backBufferWidth),
                h = static_cast<float>(Display.backBufferHeight);
    const Vec3 eye = {w / 2, h / 2, -16000.0f}, at = {w / 2, h / 2, 0}, up = {0, 1, 0};
    Matrix view, projection;
    Matrix_LookAt(&view, &eye, &at, &up);
    // The negative height turns y downwards. On an 800 by 600 back buffer the eye sits over (400,
    // 300), and (0, 0) is the top left corner. Depths from -15999 to 16000 are in view, which
    // includes the 0.5 used by the vertices.
    Matrix_Ortho(&projection, w, -h, 1.0f, 32000.0f);
    Graphics::SetMatrix(MATRIX_VIEW, view.m);
    Graphics::SetMatrix(MATRIX_PROJECTION, projection.m);
    for (int id : OVERLAY_STATES)
        RenderStateCache::SetRenderState(id, 0);
    RenderStateCache::SetRenderState(ERS_ALPHABLEND, 1);
}

void Overlay_EndDraw(const OverlayState& saved)
{
    // The overlay's own vertices must go out before its states are undone.
    Graphics::FlushBatch();
    RenderStateCache::SetRenderState(ERS_ALPHABLEND, 1);
    for (int i = 0; i < 4; ++i)
        RenderStateCache::SetRenderState(OVERLAY_STATES[i], saved.states[i]);
    Graphics::SetMatrix(MATRIX_VIEW, saved.view);
    // The saved projection already carries the half-pixel correction.
    const bool halfPixel = Graphics::HalfPixel;
    Graphics::HalfPixel = false;
    Graphics::SetMatrix(MATRIX_PROJECTION, saved.projection);
    Graphics::HalfPixel = halfPixel;
    RenderStateCache::CommitAll();
}

struct OverlayVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
constexpr int TRIANGLE_LIST = 4;
} // namespace

void VirtualKey_Draw()
{
    if (Table == nullptr || !Graphics_HasDevice()) return;
    // The count sizes the vertex allocation, so the filling loop below must apply the same
    // visibility test or it would write past the end.
    int visible = 0;
    for (int n = 0; n < TableCount; ++n)
        if (Table[n].flags & VIRTUAL_KEY_VISIBLE) ++visible;
    if (visible == 0) return;
    const float windowW = static_cast<float>(GR_Window_Get_Width());
    const float windowH = static_cast<float>(GR_Window_Get_Height());
    // A GUI size of -1 means none is set, and the window's size stands in for it.
    const float guiW = GuiSize.width != -1 ? static_cast<float>(GuiSize.width) : windowW;
    const float guiH = GuiSize.height != -1 ? static_cast<float>(GuiSize.height) : windowH;
    const LetterboxRect box = GR_Window_Get_Letterbox();
    const float ox = box.x, oy = box.y;
    OverlayState saved;
    Overlay_BeginDraw(&saved);
    auto* v = static_cast<OverlayVertex*>(
        Graphics::AllocVerts(TRIANGLE_LIST, nullptr, sizeof(OverlayVertex), 6 * visible));
    // A failed allocation skips only the filling; Overlay_EndDraw must still run to restore the
    // states.
    if (v != nullptr)
        for (int n = 0; n < TableCount; ++n)
        {
            const VirtualKey& k = Table[n];
            if (!(k.flags & VIRTUAL_KEY_VISIBLE)) continue;
            // Scales from GUI units to the area between the letterbox bars. With guiW 320, windowW
            // 800 and ox 80, x1 = 160 becomes 160 / 320 * 640 + 80 = 400.
            const float sx = static_cast<float>(k.x1) / guiW * (windowW - 2 * ox) + ox;
            const float ex = static_cast<float>(k.x2) / guiW * (windowW - 2 * ox) + ox;
            const float sy = static_cast<float>(k.y1) / guiH * (windowH - 2 * oy) + oy;
            const float ey = static_cast<float>(k.y2) / guiH * (windowH - 2 * oy) + oy;
            // Two triangles that share the diagonal from the top left to the bottom right corner.
            const float corners[6][2] = {{sx, sy}, {ex, sy}, {ex, ey}, {ex, ey}, {sx, ey}, {sx, sy}};
            for (const auto& c : corners)
                *v++ = {c[0], c[1], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
        }
    Overlay_EndDraw(saved);
}

// Writes the tag, the slot count, then for each slot two 16-bit and ten 32-bit values. Free slots
// are written too, so positions survive. VirtualKey_ReadBlock depends on this exact order.
void VirtualKey_Save(IBuffer* buffer)
{
    if (buffer == nullptr) return;
    auto s32 = [buffer](double v) { buffer->Write(eBuffer_S32, &v); };
    auto s16 = [buffer](double v) { buffer->Write(eBuffer_S16, &v); };
    s32(SAVE_TAG);
    s32(TableCount);
    for (int i = 0; i < TableCount; ++i)
    {
        const VirtualKey& k = Table[i];
        s16(k.flags);
        s16(k.slot);
        for (int32_t v : {k.x1, k.y1, k.x2, k.y2, k.w, k.h, k.u, k.v, k.key, k.button})
            s32(v);
    }
}

namespace
{
// A typed read that fails, instead of reading past the end, when the value is not all there.
bool ReadInt(IBuffer* buffer, int type, int size, int32_t* out)
{
    const int64_t a = buffer->m_Alignment > 0 ? buffer->m_Alignment : 1;
    // Rounds the position up to the buffer's alignment: 5 with alignment 4 becomes 8. The end
    // check must use the rounded place, in 64 bits so that the sum cannot overflow.
    const int64_t at = (int64_t{buffer->m_Position} + a - 1) / a * a;
    if (buffer->m_Position < 0 || at + size > buffer->m_Size) return false;
    VMValue v{};
    const bool ok = buffer->Read(type, &v) == 0 && VMValue_IsNumber(&v);
    if (ok) *out = Real_ToInt32(VMValue_Number(&v));
    VMValue_Free(&v);
    return ok;
}
} // namespace

// Parses into the caller's block and leaves the live table alone, so a foreign or truncated buffer
// does no harm to it. The count is stored only on success; after a failure the block may be partly
// filled.
bool VirtualKey_ReadBlock(IBuffer* buffer, VirtualKeyBlock* block)
{
    if (buffer == nullptr || block == nullptr) return false;
    int32_t tag = 0, count = 0;
    if (!ReadInt(buffer, eBuffer_S32, 4, &tag) || tag != SAVE_TAG) return false;
    // The count comes from the buffer and bounds the writes into block->keys, so it is checked
    // before the loop.
    if (!ReadInt(buffer, eBuffer_S32, 4, &count) || count < 0 || count > VIRTUAL_KEY_SLOTS) return false;
    for (int i = 0; i < count; ++i)
    {
        VirtualKey& k = block->keys[i];
        int32_t flags = 0, slot = 0;
        if (!ReadInt(buffer, eBuffer_S16, 2, &flags) || !ReadInt(buffer, eBuffer_S16, 2, &slot)) return false;
        k.flags = static_cast<uint16_t>(flags);
        // The saved number is read only to move past it; the index replaces it, keeping each slot
        // number equal to its table position.
        k.slot = static_cast<uint16_t>(i);
        for (int32_t* f : {&k.x1, &k.y1, &k.x2, &k.y2, &k.w, &k.h, &k.u, &k.v, &k.key, &k.button})
            if (!ReadInt(buffer, eBuffer_S32, 4, f)) return false;
    }
    block->count = count;
    return true;
}

// Expects a block that VirtualKey_ReadBlock accepted, whose count fits the table. Slots beyond the
// count are freed, so no earlier key outlives the load.
void VirtualKey_ApplyBlock(const VirtualKeyBlock& block)
{
    if (Table == nullptr) return;
    std::memcpy(Table, block.keys, sizeof(VirtualKey) * static_cast<size_t>(block.count));
    for (int i = block.count; i < TableCount; ++i)
        Table[i].flags = 0;
}

bool VirtualKey_Load(IBuffer* buffer)
{
    if (Table == nullptr) return false;
    VirtualKeyBlock block;
    if (!VirtualKey_ReadBlock(buffer, &block)) return false;
    VirtualKey_ApplyBlock(block);
    return true;
}

void VirtualKey_SetGuiMatrix(GuiMatrixFn matrix)
{
    GuiMatrix = matrix != nullptr ? matrix : IdentityMatrix;
}

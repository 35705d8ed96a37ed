/*
 * Reads the shader records of the loaded game data into a table and hands each one on to be
 * compiled. Shader_Load empties the table, then walks the list; ReadRecord checks and fills one
 * entry at a time. The entries point into the game data, so that must stay loaded for as long as
 * the table is in use.
 */
#include "render/ShaderTable.h"
#include "render/Shader.h"

#include "data/package/GameImage.h"
#include "data/package/OffsetList.h"

#include <memory>

namespace
{
// Held by pointer so that an entry's address stays the same when the vector grows.
std::vector<std::unique_ptr<CShader>> Shaders;

constexpr uint32_t EXTENSION_BIT = 0x80000000u;
// A record lists its attributes inline; more than this would be no shader of a real game and
// is read as damage rather than walked.
constexpr uint32_t MAX_ATTRIBUTES = 4096;

// A text offset: 0 is none, anything else must name a terminated text inside the data.
bool TextAt(const CImageView& image, uint32_t offset, const char*& out)
{
    // A null out with a true return means no text; false means a bad offset.
    out = nullptr;
    if (offset == 0) return true;
    out = image.Text(offset);
    return out != nullptr;
}

// Returns null on success, else the damage message with its %u still to be filled in. The fixed
// part is 11 words: name, kind, eight texts and the attribute count.
const char* ReadRecord(const CImageView& image, uint32_t at, CShader& s)
{
    const char* damage = "The game file is damaged: shader %u does not fit the file.\n";
    uint32_t word[11];
    for (uint32_t i = 0; i < 11; ++i)
        if (!image.U32(at + 4ull * i, word[i])) return damage;
    const char* name;
    if (!TextAt(image, word[0], name)) return damage;
    s.name = name != nullptr ? name : "";
    s.kind = word[1] & ~EXTENSION_BIT;
    for (int t = 0; t < SHADER_TEXT_COUNT; ++t)
        if (!TextAt(image, word[2 + t], s.texts[t])) return damage;
    uint32_t n = word[10];
    if (n > MAX_ATTRIBUTES) return damage;
    // The attribute offsets start after the 44 fixed bytes, and the sum is 64-bit so it cannot
    // wrap. With n = 3 the cursor ends at at + 56, where the extension's version stands.
    uint64_t cursor = at + 44ull;
    s.attributes.resize(n);
    for (uint32_t i = 0; i < n; ++i, cursor += 4)
    {
        uint32_t offset;
        if (!image.U32(cursor, offset) || !TextAt(image, offset, s.attributes[i])) return damage;
    }
    if ((word[1] & EXTENSION_BIT) == 0) return nullptr;
    uint32_t version;
    if (!image.U32(cursor, version)) return damage;
    if (version < 1) return nullptr;
    for (int b = 0; b < 4; ++b)
    {
        uint32_t offset, length;
        if (!image.U32(cursor + 4 + 8ull * b, offset) || !image.U32(cursor + 8 + 8ull * b, length))
            return damage;
        if (offset != 0 && !image.Has(offset, length)) return damage;
        // A zero offset means no blob, and its length word is then ignored.
        s.blobs[b] = {offset != 0 ? image.base + offset : nullptr, offset != 0 ? length : 0};
    }
    if (version < 2) return nullptr;
    // The word between E and F is not read.
    uint32_t e, f;
    if (!image.U32(cursor + 36, e) || !image.U32(cursor + 44, f)) return damage;
    if (!TextAt(image, e, s.extraTexts[0]) || !TextAt(image, f, s.extraTexts[1])) return damage;
    return nullptr;
}
} // namespace

bool Shader_Load(uint32_t offset, uint32_t size)
{
    CImageView image = GameData_View();
    Shader_FreeAll();
    return OffsetList_Walk(
        image, offset, size,
        {.listDamage = "The game file is damaged: the shader list does not fit its chunk.\n",
         .discard = Shader_FreeAll},
        [&](uint32_t count) { Shaders.reserve(count); },
        [&](uint32_t, uint32_t at) -> const char*
        {
            auto s = std::make_unique<CShader>();
            if (const char* damage = ReadRecord(image, at, *s)) return damage;
            s->index = static_cast<int>(Shaders.size());
            Shaders.push_back(std::move(s));
            // The result is ignored on purpose: a failed shader keeps its place, so later indices
            // do not shift.
            Shader_Compile(Shaders.back().get());
            return nullptr;
        });
}

int Shader_Count()
{
    return static_cast<int>(Shaders.size());
}

CShader* Shader_Get(int index)
{
    return index >= 0 && index < Shader_Count() ? Shaders[static_cast<size_t>(index)].get() : nullptr;
}

void Shader_FreeAll()
{
    // Must come before the clear, so that the compiled state is released while the entries still
    // exist.
    Shader_ReleaseAll();
    Shaders.clear();
}

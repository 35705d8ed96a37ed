// The EXTN chunk: every integer little-endian 32-bit, every offset absolute in the image, a
// text offset pointing at a zero-terminated text (0: none).
//   chunk:    count N, N package offsets (0: an empty slot)
//   package:  folder name, name, third text, file count F, F file offsets (0: an empty file)
//   file:     file name, final name, init name, kind, function count C, C function offsets
//   function: name, id, calling convention, return kind, external name, argument count A,
//             A argument kinds (the first 16 kept)
#include "services/ext/Extension.h"

namespace
{
// Records may share offsets, so a damaged chunk could name the same long lists over and over:
// the records read stay below one per four bytes of the image, which a chunk of distinct
// records never reaches.
struct ReadBudget
{
    uint64_t left;
    bool Take(uint64_t n)
    {
        if (n > left) return false;
        left -= n;
        return true;
    }
};

// A text field: 0 is none; any other offset must name a text of the image.
bool ReadText(const CImageView& img, uint64_t at, std::string& out)
{
    uint32_t ref;
    if (!img.U32(at, ref)) return false;
    if (ref == 0) return true;
    const char* text = img.Text(ref);
    if (text == nullptr) return false;
    out = text;
    return true;
}

// A list of count offsets at at: it must lie inside the image.
bool ListFits(const CImageView& img, uint64_t at, uint32_t count)
{
    return img.Has(at, 4ull * count);
}

bool ReadFunction(const CImageView& img, uint32_t at, CExtensionFunction& f)
{
    int32_t count;
    if (!ReadText(img, at, f.name) || !img.I32(at + 4ull, f.id) || !img.I32(at + 8ull, f.callingConvention) ||
        !img.I32(at + 12ull, f.returnKind) || !ReadText(img, at + 16ull, f.externalName) ||
        !img.I32(at + 20ull, count))
        return false;
    f.argCount = count;
    if (count <= 0) return true;
    if (!ListFits(img, at + 24ull, static_cast<uint32_t>(count))) return false;
    for (int32_t i = 0; i < count && i < EXTENSION_MAX_ARGUMENT_KINDS; ++i)
        f.argKinds[i] = img.I32At(at + 24ull + 4ull * static_cast<uint32_t>(i));
    return true;
}

bool ReadFile(const CImageView& img, uint32_t at, CExtensionFile& file, ReadBudget& budget)
{
    uint32_t count;
    if (!ReadText(img, at, file.fileName) || !ReadText(img, at + 4ull, file.finalName) ||
        !ReadText(img, at + 8ull, file.initName) || !img.I32(at + 12ull, file.kind) ||
        !img.U32(at + 16ull, count) || !ListFits(img, at + 20ull, count) || !budget.Take(count))
        return false;
    file.functions.resize(count);
    for (uint32_t k = 0; k < count; ++k)
    {
        const uint32_t fn = img.U32At(at + 20ull + 4ull * k);
        if (fn == 0 || !ReadFunction(img, fn, file.functions[k])) return false;
    }
    return true;
}

bool ReadPackage(const CImageView& img, uint32_t at, CExtensionPackage& p, ReadBudget& budget)
{
    uint32_t count;
    if (!ReadText(img, at, p.folderName) || !ReadText(img, at + 4ull, p.name) ||
        !ReadText(img, at + 8ull, p.thirdText) || !img.U32(at + 12ull, count) ||
        !ListFits(img, at + 16ull, count) || !budget.Take(count))
        return false;
    p.files.resize(count);
    for (uint32_t j = 0; j < count; ++j)
    {
        const uint32_t file = img.U32At(at + 16ull + 4ull * j);
        if (file != 0 && !ReadFile(img, file, p.files[j], budget)) return false;
    }
    return true;
}
} // namespace

bool Extension_Load(const uint8_t* data, uint32_t size, const CImageView& img)
{
    Extension_Free();
    const uint64_t offset = img.OffsetOf(data);
    uint32_t count;
    if (!img.OffsetList(offset, size, count))
    {
        GameData_ReportDamage("The extension list of the game file is damaged.\n");
        return false;
    }
    ReadBudget budget{img.size / 4};
    ExtensionPackages.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t at = img.U32At(offset + 4 + 4ull * i);
        if (at == 0) continue;
        auto package = std::make_unique<CExtensionPackage>();
        if (!budget.Take(1) || !ReadPackage(img, at, *package, budget))
        {
            Extension_Free();
            GameData_ReportDamage("Extension package %u of the game file is damaged.\n", i);
            return false;
        }
        ExtensionPackages[i] = std::move(package);
    }
    return true;
}

bool Extension_LoadChunk(uint32_t offset, uint32_t size)
{
    return GameData_ReadChunk(offset, size, Extension_Load);
}

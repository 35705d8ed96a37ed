// Extension packages read from an EXTN chunk the package writer makes: lookups, binding to the
// tests' own library, the tool's own package, calls by id, constants and the init and final
// walks.
#include "app/GameData.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/file/GameFolders.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Constants.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"
#include "services/ext/Extension.h"

#include "support/FatalErrorCapture.h"
#include "support/PackageWriter.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Builds extension packages in memory, writes them into a game image and runs them through the
// extension table with a real native library. The usual path is to load the chunk, let preparation
// turn the packages into rows and bind them, and then look up names or call by id. Preparation has
// to come after loading, and edits to a loaded package count only if made before it. The packages,
// the game image and the program directory are global, so the fixture puts them back after each
// test.
PackageExtensionFunction Function(const char* name, const char* external, int id, std::vector<int> kinds = {},
                                  int returnKind = 2)
{
    PackageExtensionFunction f;
    f.name = name;
    f.externalName = external;
    f.id = id;
    f.argKinds = std::move(kinds);
    f.returnKind = returnKind;
    return f;
}

struct Extensions : ::testing::Test
{
    ScratchFolder folder;
    // Taken when the fixture is constructed, which is before SetUp replaces the directory.
    std::string savedProgramDirectory = ProgramDirectoryCache;
    bool savedCached = ProgramDirectoryCached;

    void SetUp() override
    {
        // The packages ask for native.dll, while the file placed here is native.so, so binding
        // depends on the runtime turning one name into the other.
        std::filesystem::copy_file(RUNNER_TEST_NATIVE_PATH, folder / "native.so");
        ProgramDirectoryCache = folder.Path() + "/";
        ProgramDirectoryCached = true;
    }
    void TearDown() override
    {
        // The packages go before the image they were loaded from, and the scratch folder, being a
        // member, is removed only after this has run.
        Extension_Free();
        GameData_Free();
        ProgramDirectoryCache = savedProgramDirectory;
        ProgramDirectoryCached = savedCached;
    }

    // Loads the packages as the loader's chunk walk would.
    bool Load(const std::vector<PackageExtension>& packages)
    {
        CPackageWriter w;
        // EXTN comes first so that its place is fixed: 8 bytes of file header, the chunk's tag at
        // 8, its size at 12 and its content at 16.
        w.chunks = {"EXTN", "STRG"};
        w.extensions = packages;
        std::vector<uint8_t> bytes = w.Build();
        // Allocated with the memory manager and not freed here, because the game data holds the
        // image once it is set and releases it in GameData_Free.
        uint8_t* image = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
        std::memcpy(image, bytes.data(), bytes.size());
        std::string error;
        if (!GameData_SetImage(image, static_cast<uint32_t>(bytes.size()), error)) return false;
        uint32_t size;
        std::memcpy(&size, image + 12, 4);
        return Extension_LoadChunk(16, size);
    }

    static PackageExtension Native()
    {
        // Argument kind 1 stands for a string and 2 for a real. Id 5 is left out on purpose to
        // make a gap inside the table, one function names an export the library lacks, and one
        // takes 20 arguments.
        PackageExtensionFile file;
        file.fileName = "native.dll";
        file.functions = {Function("ext_add", "nt_add", 0, {2, 2}),
                          Function("ext_concat", "nt_concat", 1, {1, 1}, 1),
                          Function("ext_sum16", "nt_sum16", 2, std::vector<int>(16, 2)),
                          Function("ext_missing", "nt_not_there", 3, {}),
                          Function("ext_twenty", "nt_sum16", 4, std::vector<int>(20, 2)),
                          Function("ext_calls", "nt_calls", 6, {})};
        return {"Native", "NativePackage", "", {file}};
    }

    static double CallReal(int id, std::vector<double> reals, bool* ok = nullptr)
    {
        std::vector<VMValue> args(reals.size());
        for (size_t i = 0; i < reals.size(); ++i)
            VMValue_SetReal(&args[i], reals[i]);
        VMValue result{};
        // The preset -7 tells a call that left the result alone from one that answered 0.
        VMValue_SetReal(&result, -7);
        const bool called = Extension_CallById(id, static_cast<int>(args.size()), args.data(), &result);
        if (ok) *ok = called;
        const double r = result.real;
        VMValue_Free(&result);
        return r;
    }
};
} // namespace

TEST_F(Extensions, NativeFunctionsAreFoundBoundAndCalled)
{
    ASSERT_TRUE(Load({Native()}));
    ASSERT_TRUE(Extension_Prepare());
    EXPECT_EQ(Extension_Find("ext_add"), 0);
    EXPECT_EQ(Extension_Find("ext_sum16"), 2);
    EXPECT_EQ(Extension_Find("EXT_ADD"), -1);
    EXPECT_EQ(Extension_GetArgCount(2), 16);
    // Id 5 lies inside the table but belongs to no function, and -100 is the answer for such a
    // row.
    EXPECT_EQ(Extension_GetArgCount(5), -100);
    EXPECT_STREQ(Extension_GetName(1), "ext_concat");

    // Through the runtime's lookup, as the compiler and the loader see it.
    Code_ExtensionFind = Extension_Find;
    Code_ExtensionArgCount = Extension_GetArgCount;
    int index = -1;
    EXPECT_TRUE(Code_FindFunction("ext_add", &index));
    // The runtime tells extension functions apart by adding a base to their id, so id 0 comes back
    // as the base itself.
    EXPECT_EQ(index, FUNCTION_INDEX_EXTENSION + 0);
    EXPECT_EQ(BuiltinFunction_ArgCount(FUNCTION_INDEX_EXTENSION + 2), 16);
    // The hooks are global and would otherwise stay set for later tests.
    Code_ExtensionFind = nullptr;
    Code_ExtensionArgCount = nullptr;

    EXPECT_EQ(CallReal(0, {40, 2}), 42);
    std::vector<double> sixteen(16, 1);
    // Sixteen ones give 136, which is 1+2+...+16 and not 16, so the answer has to come from the
    // library's own arithmetic.
    EXPECT_EQ(CallReal(2, sixteen), 136);
    VMValue texts[2] = {};
    VMValue_SetString(&texts[0], "ab");
    VMValue_SetString(&texts[1], "cd");
    VMValue result{};
    EXPECT_TRUE(Extension_CallById(1, 2, texts, &result));
    EXPECT_STREQ(VMValue_Text(&result), "abcd");
    VMValue_Free(&result);
    VMValue_Free(&texts[0]);
    VMValue_Free(&texts[1]);

    // A missing export, more than 16 arguments, an id no function uses: bound to nothing,
    // so the call answers real 0.
    bool ok = false;
    EXPECT_EQ(CallReal(3, {}, &ok), 0);
    EXPECT_TRUE(ok);
    // The declared count is still reported although a function with more than 16 arguments is not
    // bound.
    EXPECT_EQ(Extension_GetArgCount(4), 20);
    EXPECT_EQ(CallReal(4, std::vector<double>(20, 1)), 0);
    EXPECT_EQ(CallReal(5, {}), 0);
    // Outside the table the preset result stays and the call fails.
    EXPECT_EQ(CallReal(7, {}, &ok), -7);
    EXPECT_FALSE(ok);
    // The highest id is 6, so 7 is the first one past the table and -1 lies before it; both must
    // be turned down.
    EXPECT_EQ(CallReal(-1, {}, &ok), -7);
    EXPECT_FALSE(ok);
    // With one argument too few the library is never entered.
    const double before = CallReal(6, {});
    EXPECT_EQ(CallReal(0, {1}), 0);
    // The counter reads the same as before, so neither the short call nor the reading itself was
    // counted.
    EXPECT_EQ(CallReal(6, {}), before);
}

TEST_F(Extensions, AMissingLibraryPreparesAndCallsAnswerZero)
{
    PackageExtension p = Native();
    p.files[0].fileName = "absent.dll";
    ASSERT_TRUE(Load({p}));
    // Preparation reports success without the library; the names stay known and only the binding
    // is absent.
    EXPECT_TRUE(Extension_Prepare());
    EXPECT_EQ(Extension_Find("ext_add"), 0);
    EXPECT_EQ(CallReal(0, {1, 2}), 0);
}

TEST_F(Extensions, NoChunkMakesOneEmptyRow)
{
    // Nothing was loaded, yet preparation makes row 0, so id 0 can be called and id 1 is the first
    // one outside.
    EXPECT_TRUE(Extension_Prepare());
    EXPECT_EQ(Extension_Find("anything"), -1);
    EXPECT_EQ(Extension_GetKind(0), EXTENSION_ROW_NATIVE);
    bool ok = false;
    EXPECT_EQ(CallReal(0, {}, &ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Extension_GetKind(1), -1);
}

TEST_F(Extensions, TheToolsOwnPackageIsDroppedAndTheFirstOfTwoNamesWins)
{
    PackageExtensionFile toolFile;
    toolFile.fileName = "native.dll";
    toolFile.initName = "tool_init";
    toolFile.functions = {Function("shared_name", "nt_add", 0, {2, 2}), Function("tool_only", "nt_none", 1)};
    PackageExtension tool{"QuibGames", "Tool", "", {toolFile}};
    PackageExtension lower = tool;
    lower.folderName = "quibgames";
    // The copy would otherwise carry tool_init along, and the init walk at the end would look for
    // it.
    lower.files[0].initName.clear();
    lower.files[0].functions = {Function("shared_name", "nt_none", 2), Function("lower_only", "nt_none", 3)};
    PackageExtension later = lower;
    later.files[0].functions = {Function("shared_name", "nt_none", 4)};
    ASSERT_TRUE(Load({tool, lower, later}));
    EXPECT_EQ(Extension_Find("shared_name"), 0); // before preparation, the tool's package is there
    ASSERT_TRUE(Extension_Prepare());
    EXPECT_EQ(Extension_Find("tool_only"), -1);
    // The folder name is compared with its case: QuibGames is dropped and quibgames stays.
    EXPECT_EQ(Extension_Find("lower_only"), 3);
    // With id 0 gone, ids 2 and 4 share the name and the earlier package wins.
    EXPECT_EQ(Extension_Find("shared_name"), 2);
    // Its init function is gone with it.
    EXPECT_TRUE(Extension_RunInitFunctions(nullptr));
}

TEST_F(Extensions, OtherPlatformFunctionsLeaveTheResultAsPreset)
{
    PackageExtensionFile other;
    // A file of kind 4 becomes a row for another platform, whose calls succeed without touching
    // the result.
    other.kind = 4;
    other.functions = {Function("ext_other", "", 0, {2})};
    PackageExtensionFile script;
    script.kind = 2;
    script.functions = {Function("ext_script", "", 1)};
    ASSERT_TRUE(Load({{"Other", "Other", "", {other, script}}}));
    ASSERT_TRUE(Extension_Prepare());
    bool ok = false;
    EXPECT_EQ(CallReal(0, {1}, &ok), -7);
    // Success together with -7 is what sets this row apart from an id outside the table, which
    // leaves -7 but fails.
    EXPECT_TRUE(ok);
    EXPECT_EQ(Extension_GetKind(0), EXTENSION_ROW_OTHER);
    // A script function without source text keeps no code: bound to nothing.
    EXPECT_EQ(CallReal(1, {}, &ok), 0);
    EXPECT_EQ(Extension_GetKind(1), EXTENSION_ROW_NATIVE);
}

TEST_F(Extensions, ConstantsOfAFileAreRegisteredAsRealZero)
{
    ASSERT_TRUE(Load({Native()}));
    // Added to the loaded package directly, and before preparation, because that is when constants
    // are registered.
    ExtensionPackages[0]->files[0].constants = {{"EXT_LIMIT", "12"}};
    const int before = Constants_Count();
    ASSERT_TRUE(Extension_Prepare());
    VMValue value{};
    ASSERT_TRUE(ResolveIdentifier("EXT_LIMIT", &value));
    EXPECT_EQ(VMValue_Kind(&value), VALUE_REAL);
    // The text "12" is not evaluated; the constant exists with the value 0.
    EXPECT_EQ(value.real, 0);
    VMValue_Free(&value);
    EXPECT_EQ(Constants_Count(), before + 1);
    // Constants are global, so this one is removed before the next test counts them.
    Code_Constant_Free();
}

namespace
{
std::vector<std::string> ScriptsRun;
// Stands in for the script lookup with its three answers: -1 for no such script, 0 for one that
// failed and 1 for one that ran. Only names starting with script_ count as scripts, so other names
// fall through to the package's functions.
int FakeScripts(const char* name)
{
    const std::string n = name;
    if (n.rfind("script_", 0) != 0) return -1;
    ScriptsRun.push_back(n);
    if (n == "script_fails")
    {
        // The error text is an allocated string, so the old one is released before it is replaced.
        MEM_FREE(CodeErrorText);
        CodeErrorText = MEM_STRDUP("In script script_fails:\nboom");
        return 0;
    }
    return 1;
}
} // namespace

TEST_F(Extensions, InitAndFinalRunOnceEachInOrder)
{
    PackageExtension p = Native();
    p.files[0].functions.push_back(Function("ext_init", "nt_init", 7));
    p.files[0].functions.push_back(Function("ext_final", "nt_final", 8));
    // These two report how often the library's init and final functions have run.
    p.files[0].functions.push_back(Function("ext_inits", "nt_inits", 9));
    p.files[0].functions.push_back(Function("ext_finals", "nt_finals", 10));
    // A script of the same name wins over the package's function.
    p.files[0].functions.push_back(Function("script_start", "nt_init", 11));
    p.files[0].initName = "ext_init";
    p.files[0].finalName = "ext_final";
    PackageExtensionFile second;
    second.kind = 4;
    second.initName = "script_start";
    second.finalName = "script_end";
    p.files.push_back(second);
    ASSERT_TRUE(Load({p}));
    ASSERT_TRUE(Extension_Prepare());
    // The counts live in the library and are compared with these starting values, so earlier runs
    // in the same process do not matter.
    const double inits = CallReal(9, {}), finals = CallReal(10, {});
    ScriptsRun.clear();

    // Nothing to finalise before the game has started.
    EXPECT_TRUE(Extension_RunFinalFunctions(FakeScripts));
    EXPECT_EQ(CallReal(10, {}), finals);

    CConsoleCapture quiet(DebugConsole);
    EXPECT_TRUE(Extension_RunInitFunctions(FakeScripts));
    // Only ext_init reached the library. Had script_start gone to the package function of that
    // name, which is bound to nt_init too, the count would have risen by 2.
    EXPECT_EQ(CallReal(9, {}), inits + 1);
    EXPECT_TRUE(Extension_RunFinalFunctions(FakeScripts));
    EXPECT_TRUE(Extension_RunFinalFunctions(FakeScripts));
    // Three final walks add just one: the first came before the init walk and the third found the
    // work already done.
    EXPECT_EQ(CallReal(10, {}), finals + 1);
    EXPECT_EQ(ScriptsRun, (std::vector<std::string>{"script_start", "script_end"}));
}

TEST_F(Extensions, AMissingOrFailingInitStopsTheWalkWithItsMessage)
{
    PackageExtensionFile file;
    file.kind = 4;
    file.initName = "nowhere_init";
    file.finalName = "nowhere_final";
    PackageExtensionFile failing;
    failing.kind = 4;
    failing.initName = "script_fails";
    ASSERT_TRUE(Load({{"A", "A", "", {file}}, {"B", "B", "", {failing}}}));
    ASSERT_TRUE(Extension_Prepare());
    {
        CFatalErrorCapture capture;
        EXPECT_FALSE(Extension_RunInitFunctions(FakeScripts));
        EXPECT_EQ(capture.Messages(), "ERROR!!! :: Could not locate initialization function nowhere_init\n");
        // Clears the error state so that the next walk can report its own error.
        RuntimeError_Reset();
    }
    {
        CFatalErrorCapture capture;
        // The init walk failed, yet the final walk does run, so a failed start counts as started.
        EXPECT_FALSE(Extension_RunFinalFunctions(FakeScripts));
        EXPECT_EQ(capture.Messages(), "ERROR!!! :: Could not locate finalization function nowhere_final\n");
        RuntimeError_Reset();
    }
    // Leaves an empty slot in the list, which the walk has to step over to reach the second
    // package and its failing script.
    ExtensionPackages[0].reset();
    {
        CFatalErrorCapture capture;
        EXPECT_FALSE(Extension_RunInitFunctions(FakeScripts));
        EXPECT_NE(capture.Output().find("In script script_fails:\nboom"), std::string::npos)
            << capture.Output();
        RuntimeError_Reset();
    }
}

TEST_F(Extensions, DamagedChunksAreRefused)
{
    PackageExtension p = Native();
    ASSERT_TRUE(Load({p}));
    // A function offset of 0, a text outside the file, a file list past the end.
    const uint32_t chunk = 16;
    // Read anew at each use, because every Load puts another image in place. The offsets below
    // stay valid since the same package is written each time.
    auto image = [&]() { return GameImage; };
    uint32_t package;
    // The chunk starts with the package count, so the first package's offset is at 4.
    std::memcpy(&package, image() + chunk + 4, 4);
    uint32_t file;
    // A package's file count is at 12 and its first file's offset at 16.
    std::memcpy(&file, image() + package + 16, 4);
    uint32_t size;
    std::memcpy(&size, image() + 12, 4);

    const uint32_t zero = 0, far = 0x7fffffff;
    // Offset 20 in the file record holds the offset of its first function.
    std::memcpy(image() + file + 20, &zero, 4);
    EXPECT_FALSE(Extension_LoadChunk(chunk, size));
    // A refused chunk leaves no half-read packages behind.
    EXPECT_TRUE(ExtensionPackages.empty());
    EXPECT_NE(std::string(GameData_DamageText()).find("Extension package 0"), std::string::npos);

    ASSERT_TRUE(Load({p}));
    std::memcpy(image() + package + 4, &far, 4);
    EXPECT_FALSE(Extension_LoadChunk(chunk, size));

    ASSERT_TRUE(Load({p}));
    // This overwrites the file count, so the list would run far past the end of the image.
    std::memcpy(image() + package + 12, &far, 4);
    EXPECT_FALSE(Extension_LoadChunk(chunk, size));

    ASSERT_TRUE(Load({p}));
    // The same with the package count at the start of the chunk.
    std::memcpy(image() + chunk, &far, 4);
    EXPECT_FALSE(Extension_LoadChunk(chunk, size));
}

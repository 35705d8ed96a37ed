// Native calls through libffi: the tests' own library (tests/services/native/NativeTest.c)
// for every argument and result kind and the largest count, libm and libc as outside
// libraries, and the library search that never looks where the game can write.
#include "data/file/LoadSave.h"
#include "host/ProcessSettings.h"
#include "runtime/Value.h"
#include "services/ext/NativeCall.h"
#include "services/ext/NativeLibraryPath.h"

#include "support/BuiltinCall.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
const char* const Lib = RUNNER_TEST_NATIVE_PATH;

int Define(const char* library, const char* function, std::vector<int> kinds, bool stringResult = false)
{
    return DLLDefine(library, function, 0, static_cast<int>(kinds.size()), kinds.data(), stringResult);
}

CResult Call(int index, const std::vector<CArg>& args)
{
    std::vector<VMValue> values(args.size());
    for (size_t i = 0; i < args.size(); ++i)
        values[i] = args[i].Value();
    CResult result(0);
    DLLCall(index, static_cast<int>(values.size()), values.data(), &result.Value());
    return result;
}

double Calls()
{
    static const int index = Define(Lib, "nt_calls", {});
    return Call(index, {}).Real();
}

struct NativeLibraryFolders : ::testing::Test
{
    ScratchFolder save, program;
    void SetUp() override
    {
        LoadSave_SetSaveDirectory(save.Path().c_str());
        LoadSave_SetProgramDirectory(program.Path().c_str());
    }
    void TearDown() override
    {
        LoadSave_SetSaveDirectory("");
        LoadSave_SetProgramDirectory("");
    }
};
} // namespace

TEST(NativeCall, EveryArgumentAndResultKind)
{
    const int R = NATIVE_KIND_REAL, S = NATIVE_KIND_STRING;
    struct Case
    {
        const char* function;
        std::vector<int> kinds;
        bool stringResult;
        std::vector<CArg> args;
        double real;
        const char* text;
    } cases[] = {
        {"nt_none", {}, false, {}, 42, nullptr},
        {"nt_add", {R, R}, false, {2.5, 4}, 6.5, nullptr},
        {"nt_length", {S}, false, {"four"}, 4, nullptr},
        {"nt_mix4", {S, R, S, R}, false, {"abc", 4, "xy", 7}, 3000 + 400 + 20 + 7, nullptr},
        {"nt_concat", {S, S}, true, {"left", "right"}, 0, "leftright"},
        {"nt_repeat", {R}, true, {3}, 0, "ababab"},
        {"nt_null", {}, true, {}, 0, ""},
        // Integer kinds pass their number; a string bound as real passes 0, a real bound as
        // string the empty text, never its payload.
        {"nt_add", {R, R}, false, {CArg::Int32(3), CArg::Int64(4)}, 7, nullptr},
        {"nt_add", {R, R}, false, {"12", 1}, 1, nullptr},
        {"nt_length", {S}, false, {99}, 0, nullptr},
        {"nt_length", {S}, false, {CArg::NullString()}, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        const int index = Define(Lib, c.function, c.kinds, c.stringResult);
        ASSERT_GE(index, 0) << c.function;
        EXPECT_FALSE(DLL_IsStdcall(index));
        CResult r = Call(index, c.args);
        if (c.text != nullptr)
        {
            EXPECT_EQ(r.KindWord(), VALUE_STRING) << c.function;
            EXPECT_EQ(r.Text(), c.text) << c.function;
        }
        else
        {
            EXPECT_EQ(r.KindWord(), VALUE_REAL) << c.function;
            EXPECT_EQ(r.Real(), c.real) << c.function;
        }
    }
}

TEST(NativeCall, StringResultsAreCopiedAtOnce)
{
    const int concat = Define(Lib, "nt_concat", {1, 1}, true);
    CResult first = Call(concat, {"one", "two"});
    // The library writes its next answer into the same buffer.
    CResult second = Call(concat, {"three", "four"});
    EXPECT_EQ(first.Text(), "onetwo");
    EXPECT_EQ(second.Text(), "threefour");
}

TEST(NativeCall, SixteenRealsAreTheLargestCount)
{
    std::vector<int> reals(16, 0);
    const int index = Define(Lib, "nt_sum16", reals);
    ASSERT_GE(index, 0);
    std::vector<CArg> args;
    double expected = 0;
    for (int i = 1; i <= 16; ++i)
    {
        args.emplace_back(i * 0.5);
        expected += i * (i * 0.5);
    }
    EXPECT_EQ(Call(index, args).Real(), expected);

    std::vector<int> seventeen(17, 0);
    EXPECT_EQ(Define(Lib, "nt_sum16", seventeen), -1);
    // More than four arguments take reals only.
    std::vector<int> mixed = {0, 0, 0, 0, 1};
    EXPECT_EQ(Define(Lib, "nt_sum16", mixed), -1);
    EXPECT_GE(Define(Lib, "nt_mix4", {1, 0, 1, 0}), 0);
}

TEST(NativeCall, AWrongArgumentCountOrIndexNeverEntersTheLibrary)
{
    const int add = Define(Lib, "nt_add", {0, 0});
    const double before = Calls();
    EXPECT_EQ(Call(add, {1}).Real(), 0);
    EXPECT_EQ(Call(add, {1, 2, 3}).Real(), 0);
    EXPECT_EQ(Call(-1, {}).Real(), 0);
    EXPECT_EQ(Call(DLL_Count(), {}).Real(), 0);
    EXPECT_EQ(Calls(), before);
    EXPECT_EQ(Call(add, {1, 2}).Real(), 3);
    EXPECT_EQ(Calls(), before + 1);
}

TEST(NativeCall, MissingLibraryOrFunctionIsRefused)
{
    const int before = DLL_Count();
    EXPECT_EQ(Define("no_such_library_anywhere.dll", "f", {}), -1);
    EXPECT_EQ(Define(Lib, "no_such_function", {0}), -1);
    EXPECT_EQ(Define(nullptr, "nt_none", {}), -1);
    EXPECT_EQ(Define(Lib, nullptr, {}), -1);
    EXPECT_EQ(DLL_Count(), before);
    // A failed binding takes no index: the next one gets the place.
    EXPECT_EQ(Define(Lib, "nt_none", {}), before);
}

TEST(NativeCall, OutsideLibrariesOfTheSystem)
{
    const int cos = Define("libm.so.6", "cos", {0});
    const int pow = Define("libm.so.6", "pow", {0, 0});
    const int atof = Define("libc.so.6", "atof", {1});
    const int strstr = Define("libc.so.6", "strstr", {1, 1}, true);
    ASSERT_GE(cos, 0);
    EXPECT_EQ(Call(cos, {0}).Real(), 1);
    EXPECT_DOUBLE_EQ(Call(cos, {3.141592653589793}).Real(), -1);
    EXPECT_EQ(Call(pow, {2, 10}).Real(), 1024);
    EXPECT_EQ(Call(atof, {"12.25"}).Real(), 12.25);
    EXPECT_EQ(Call(strstr, {"haystack", "st"}).Text(), "stack");
    // Not found: the null pointer reads as the empty string.
    EXPECT_EQ(Call(strstr, {"haystack", "needle"}).Text(), "");
    EXPECT_EQ(Call(strstr, {"haystack", "needle"}).KindWord(), VALUE_STRING);
    // Both bindings share the one handle of the library.
    EXPECT_STREQ(DLL_LibraryPath(cos), "libm.so.6");
}

TEST(NativeCall, CallsDisabledReturnRealZero)
{
    const int none = Define(Lib, "nt_none", {});
    const int concat = Define(Lib, "nt_concat", {1, 1}, true);
    const double before = Calls();
    ExtensionCallsDisabled = true;
    CResult real = Call(none, {});
    CResult text = Call(concat, {"a", "b"});
    ExtensionCallsDisabled = false;
    EXPECT_EQ(real.KindWord(), VALUE_REAL);
    EXPECT_EQ(real.Real(), 0);
    EXPECT_EQ(text.KindWord(), VALUE_REAL);
    EXPECT_EQ(Calls(), before);
}

TEST_F(NativeLibraryFolders, AWindowsNameFindsItsSharedObjectInTheProgramFolder)
{
    std::filesystem::copy_file(Lib, program / "mylib.so");
    const int index = Define("mylib.dll", "nt_add", {0, 0});
    ASSERT_GE(index, 0);
    EXPECT_EQ(std::string(DLL_LibraryPath(index)), program / "mylib.so");
    EXPECT_EQ(Call(index, {20, 22}).Real(), 42);

    // Released, its entries do nothing; bound again, it works under a new index.
    DLLFree("mylib.dll");
    EXPECT_EQ(Call(index, {20, 22}).Real(), 0);
    const int again = Define("mylib.dll", "nt_add", {0, 0});
    EXPECT_GT(again, index);
    EXPECT_EQ(Call(again, {1, 2}).Real(), 3);
    DLLFree((program / "mylib.so").c_str());
    EXPECT_EQ(Call(again, {1, 2}).Real(), 0);
}

TEST_F(NativeLibraryFolders, NothingIsLoadedFromWhereTheGameCanWrite)
{
    std::filesystem::copy_file(Lib, save / "saved.so");
    EXPECT_EQ(Define("saved.dll", "nt_none", {}), -1);
    EXPECT_EQ(Define("saved.so", "nt_none", {}), -1);
    EXPECT_EQ(Define((save / "saved.so").c_str(), "nt_none", {}), -1);
    EXPECT_TRUE(NativeLibrary_Candidates((save / "saved.so").c_str()).empty());
    // Nor through a link from the program folder.
    std::filesystem::create_symlink(save / "saved.so", program / "linked.so");
    EXPECT_EQ(Define("linked.so", "nt_none", {}), -1);
    // A name with a folder is never taken relative to the current folder.
    EXPECT_TRUE(NativeLibrary_Candidates("sub/none.so").empty());
}

TEST(NativeCall, TheConventionAskedForIsNotConsultedAndOneLibraryIsSharedByItsEntries)
{
    const int kinds[2] = {0, 0};
    // Asked for stdcall, the plain export is found and called as the one convention there is.
    const int add = DLLDefine(Lib, "nt_add", 1, 2, kinds, false);
    ASSERT_GE(add, 0);
    EXPECT_FALSE(DLL_IsStdcall(add));
    const int none = Define(Lib, "nt_none", {});
    EXPECT_STREQ(DLL_LibraryPath(add), DLL_LibraryPath(none));
    EXPECT_EQ(Call(add, {2, 3}).Real(), 5);
    // One release stops every entry of the library.
    DLLFree(Lib);
    EXPECT_EQ(Call(add, {2, 3}).Real(), 0);
    EXPECT_EQ(Call(none, {}).Real(), 0);
    DLLFree(Lib); // a second release finds nothing loaded
    EXPECT_EQ(Call(Define(Lib, "nt_none", {}), {}).Real(), 42);
}

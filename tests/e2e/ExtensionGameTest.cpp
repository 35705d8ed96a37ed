// Games with an extension package whose library is the tests' own, beside the game file
// under its Windows name's ".so" form: its functions called from scripts on the VM and on
// the tree interpreter, the external built-ins, and init and final run once each.
#include "support/PackageWriter.h"
#include "support/RunnerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// Describes one library function to the package: name is what scripts call, external the symbol in
// the library, id its number within the file. In kinds and returnKind 1 marks a string and 2 a
// number, so ext_concat takes {1, 1} and returns 1, while ext_add takes {2, 2} and keeps the
// default return of 2.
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

// Each test gets its own fixture object, hence its own folder, game file and copy of the library.
// dir has to stay declared before game, whose initialiser reads it.
struct ExtensionGame : ::testing::Test
{
    std::string dir = MakeTempFolder();
    std::string game = dir + "/data.win";
    // The package names testext.dll while the file on disk is testext.so, so every call that
    // reaches the library also proves that the runner maps the name.
    void SetUp() override { std::filesystem::copy_file(RUNNER_TEST_NATIVE_PATH, dir + "/testext.so"); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Builds a game of one extension, one object and one room, whose single event runs the given
    // source. Tests that need something different change the returned writer before they write it.
    static CPackageWriter Package(const char* create)
    {
        CPackageWriter w;
        PackageExtensionFile file;
        file.fileName = "testext.dll";
        // Init and final are given by their script-side names, which have to match entries of the
        // function table below; the library's own symbols are nt_init and nt_final.
        file.initName = "ext_init";
        file.finalName = "ext_final";
        // ext_missing points at a symbol the library does not have: the game must still start, and
        // a call to it gives 0. ext_sum16 covers a long argument list, sixteen numbers.
        file.functions = {Function("ext_init", "nt_init", 0),
                          Function("ext_final", "nt_final", 1),
                          Function("ext_add", "nt_add", 2, {2, 2}),
                          Function("ext_concat", "nt_concat", 3, {1, 1}, 1),
                          Function("ext_sum16", "nt_sum16", 4, std::vector<int>(16, 2)),
                          Function("ext_missing", "nt_not_there", 5)};
        w.extensions = {{"TestExt", "TestExt", "", {file}}};
        PackageObject o;
        o.name = "obj_main";
        PackageEvent e;
        e.code.source = create;
        o.events = {e};
        w.objects = {o};
        PackageRoom r;
        r.name = "rm_main";
        r.instances = {PackageInstance{}};
        w.rooms = {r};
        return w;
    }
};

// The sum expected for the sixteen ones is 136, not 16: that is 1 + 2 + ... + 16, a total in which
// each argument position counts differently. The last two calls bind functions at run time, one
// from the extension's library by its Windows name and one from the system's maths library, where
// cos(0) is 1.
const char* const Calls = R"(
show_debug_message("add " + string(ext_add(40, 2)));
show_debug_message("concat " + ext_concat("ab", "cd"));
show_debug_message("sum " + string(ext_sum16(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)));
show_debug_message("missing " + string(ext_missing()));
f = external_define("testext.dll", "nt_add", dll_cdecl, ty_real, 2, ty_real, ty_real);
show_debug_message("defined " + string(external_call(f, 1, 2)));
c = external_define1("libm.so.6", "cos", ty_real, ty_real);
show_debug_message("cos " + string(external_call1(c, 0)));
game_end();
)";
} // namespace

TEST_F(ExtensionGame, FunctionsAndExternalCallsOnBothInterpreters)
{
    // One package serves both runs; only the -oldexec switch changes which interpreter executes
    // the script.
    ASSERT_TRUE(Package(Calls).WriteFile(game));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-game", game}, std::vector<std::string>{"-game", game, "-oldexec"}})
    {
        RunnerResult r = RunRunner(args);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        // Each search starts where the previous line was found, so the list also fixes the order:
        // init comes before the first call and final after the last.
        size_t at = 0;
        for (const char* line : {"native init 1\n", "add 42\n", "concat abcd\n", "sum 136\n", "missing 0\n",
                                 "defined 3\n", "cos 1\n", "native final 1\n"})
        {
            size_t found = r.out.find(line, at);
            ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << r.out;
            at = found;
        }
        EXPECT_EQ(r.out.find("native init 2"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("native final 2"), std::string::npos) << r.out;
    }
}

TEST_F(ExtensionGame, ExtSwitchKeepsCallsOutOfTheLibrary)
{
    // A string result is the real 0 too.
    ASSERT_TRUE(Package(R"(
show_debug_message("add " + string(ext_add(40, 2)));
show_debug_message("concat " + string(ext_concat("ab", "cd")));
c = external_define1("libm.so.6", "cos", ty_real, ty_real);
show_debug_message("cos " + string(external_call1(c, 0)));
game_end();
)")
                    .WriteFile(game));
    // With -ext the calls still return, but with 0. The arguments are chosen so that a real call
    // would show: ext_add would give 42 and cos(0) would give 1.
    RunnerResult r = RunRunner({"-game", game, "-ext"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("add 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("concat 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cos 0\n"), std::string::npos) << r.out;
    // Not even the init function may be entered under this switch.
    EXPECT_EQ(r.out.find("native init"), std::string::npos) << r.out;
}

TEST_F(ExtensionGame, AnInitFunctionNoneDeclaresStopsTheStart)
{
    CPackageWriter w = Package("show_debug_message(\"never\");");
    // The library file is present and intact; only the name of the init function matches no entry
    // in the function table.
    w.extensions[0].files[0].initName = "ext_nowhere";
    ASSERT_TRUE(w.WriteFile(game));
    RunnerResult r = RunRunner({"-game", game, "-noerrors"});
    EXPECT_FALSE(r.timedOut);
    EXPECT_NE(r.out.find("Could not locate initialization function ext_nowhere"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("never"), std::string::npos) << r.out;
}

TEST_F(ExtensionGame, ByteCodeThatNamesAnExtensionFunctionLoads)
{
    CPackageWriter w = Package("");
    w.objects.clear();
    w.rooms.clear();
    w.byteCode = true;
    // call ext_add with no arguments, its chain through the first word.
    w.code = {{"c", {0xDA020000u, 0}, {}, {{"ext_add", 0}}}};
    ASSERT_TRUE(w.WriteFile(game));
    // This game has no script that calls game_end, so the run is stopped from outside once the
    // main loop is reached.
    RunnerResult r = RunRunner({"-game", game}, "Entering main loop.", 0);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The same code words with an unknown name end the start with this message, as the byte code
    // test in GameTest.cpp shows; here the name must resolve through the extension's table.
    EXPECT_EQ(r.out.find("Unable to find function"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("native init 1\n"), std::string::npos) << r.out;
}

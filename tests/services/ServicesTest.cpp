// The service module: its constants, its utility built-ins, the Linux back ends and the
// secure map files bound to the machine identifier.

#include "base/Console.h"
#include "data/codec/Base64.h"
#include "data/ds/DsCommon.h"
#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"
#include "data/codec/Json.h"
#include "data/codec/SecureMap.h"
#include "runtime/Constants.h"
#include "services/ServicePlatform.h"
#include "services/Services.h"

#include "support/BuiltinCall.h"
#include "support/GameFolders.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>

namespace
{

// The service module, the JSON built-ins and the ds built-ins in a table of their own.
class ServicesTest : public ::testing::Test
{
  protected:
    // The table is set aside by plain struct copy and emptied first, so the three Init calls
    // register into a table holding nothing else. A test can then find the built-ins by name
    // without meeting the program's own entries.
    ServicesTest()
    {
        saved = BuiltinTable;
        BuiltinTable = {nullptr, 0, 0};
        InitQuibFunctions();
        InitJsonFunctions();
        InitDSFunctions();
    }
    // Order matters: the ds structures go first, then BuiltinFunction_FreeAll runs while
    // BuiltinTable is still the test's own. Copying saved back before that call would put the
    // program's table in reach of the free.
    ~ServicesTest() override
    {
        Ds_FreeAll();
        BuiltinFunction_FreeAll();
        BuiltinTable = saved;
        // SecureMapFiles installs OtherMachine as the identifier source. Clearing it here keeps
        // that source from staying in force for the tests that follow.
        SecureMap_SetMachineIdSource(nullptr);
    }
    BuiltinFunctionTable saved{};
};

// The module's constants end the table, so the compiler's lookup (and ds_exists) sees
// ds_type_map as 1 instead of an unset variable.
TEST_F(ServicesTest, ConstantsResolveAndDriveDsExists)
{
    // The table of constants may already hold entries, so the check is on growth by
    // QUIB_CONSTANT_COUNT and not on an absolute size.
    const int before = Constants_Count();
    InitQuibConstants();
    EXPECT_EQ(Constants_Count(), before + QUIB_CONSTANT_COUNT);
    const std::pair<const char*, double> expected[] = {
        {"os_linux", 6},
        {"os_llvm_winphone", 65543},
        {"device_emulator", 256},
        {"browser_ie_mobile", 10},
        {"achievement_challenge_launched", 1011},
        {"asset_timeline", 8},
        {"ds_type_map", 1},
        {"ds_type_list", 2},
        {"ds_type_priority", 6},
        {"fb_login_forcing_safari", 5},
        {"os_unknown", -1},
    };
    for (const auto& [name, value] : expected)
    {
        VMValue v{};
        // An unresolved name stops the test here, since v would then hold no value worth
        // comparing.
        ASSERT_TRUE(ResolveIdentifier(name, &v)) << name;
        EXPECT_EQ(v.real, value) << name;
        VMValue_Free(&v);
    }
    const int map = DsMap_Create();
    const int list = DsList_Create();
    VMValue type{};
    ResolveIdentifier("ds_type_map", &type);
    EXPECT_EQ(CallBuiltin("ds_exists", {map, CArg(type)}).Real(), 1);
    // The type is right but map + 7 lies beyond the one map made here, so ds_exists has to look
    // the id up and cannot answer from the type alone.
    EXPECT_EQ(CallBuiltin("ds_exists", {map + 7, CArg(type)}).Real(), 0);
    ResolveIdentifier("ds_type_list", &type);
    EXPECT_EQ(CallBuiltin("ds_exists", {list, CArg(type)}).Real(), 1);
    Code_Constant_Free();
}

struct TextCase
{
    const char* name;
    std::vector<CArg> args;
    const char* result;
};

TEST_F(ServicesTest, EncodingAndDigestBuiltins)
{
    // A wrong argument count, or a number where text is due, gives empty text. "YW-I" shows that
    // decoding ends at a character outside the alphabet: "YW" yields the byte 'a', whereas
    // skipping the '-' would have yielded "ab".
    const TextCase cases[] = {
        {"base64_encode", {"ab"}, "YWI="},
        {"base64_encode", {""}, ""},
        {"base64_decode", {"YWI="}, "ab"},
        {"base64_decode", {"YW-I"}, "a"},
        {"base64_decode", {"YQBi"}, "a"}, // "a\0b" stops at the zero byte
        {"md5_string_utf8", {"abc"}, "900150983cd24fb0d6963f7d28e17f72"},
        {"sha1_string_utf8", {"abc"}, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"md5_string_unicode", {"A"}, "8214d1003f68a7d9b0356c0cbd7eee1a"},
        {"md5_string_utf8", {"abc", "x"}, ""},
        {"sha1_string_utf8", {3}, ""},
        {"base64_encode", {}, ""},
        {"md5_file", {"no such file"}, ""},
        {"url_get_domain", {}, "localhost"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(CallBuiltin(c.name, c.args).Text(), c.result) << c.name;
}

TEST_F(ServicesTest, DeviceAndDisplayAnswers)
{
    EXPECT_EQ(CallBuiltin("display_get_dpi_x", {}).Real(), 96);
    EXPECT_EQ(CallBuiltin("display_get_dpi_y", {}).Real(), 96);
    EXPECT_EQ(CallBuiltin("os_get_info", {}).Real(), -1);
    EXPECT_EQ(CallBuiltin("window_has_focus", {}).Real(), 1);
    EXPECT_EQ(CallBuiltin("device_get_tilt_x", {}).Real(), 0);
    EXPECT_EQ(CallBuiltin("Quib_IsKeypadOpen", {}).Real(), 0);
    const double t1 = CallBuiltin("get_timer", {}).Real();
    // EXPECT_GT needs a strict increase, so the pause makes sure that the two readings cannot fall
    // on the same tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(CallBuiltin("get_timer", {}).Real(), t1);

    CConsoleCapture out(OutputConsole);
    CallBuiltin("device_get_tilt_y", {1});
    // With no argument url_open fails its count check, and with a number it fails its type check,
    // so neither call gets as far as opening anything.
    CallBuiltin("url_open", {});
    CallBuiltin("url_open", {5});
    EXPECT_NE(out.Text().find("Illegal argument count"), std::string::npos);
    EXPECT_NE(out.Text().find("Illegal argument type"), std::string::npos);

    // os_is_paused answers 1 for exactly the step after a pause event.
    CConsoleCapture log(DebugConsole);
    // Registering alone does not change the answer. The first Services_Step makes the pause
    // visible and the second takes it back, giving 0, 1, 0. The log is compared whole, so its
    // capture has to be open before this call.
    RegisterPauseEvent();
    EXPECT_EQ(CallBuiltin("os_is_paused", {}).Real(), 0);
    Services_Step();
    EXPECT_EQ(CallBuiltin("os_is_paused", {}).Real(), 1);
    Services_Step();
    EXPECT_EQ(CallBuiltin("os_is_paused", {}).Real(), 0);
    EXPECT_EQ(log.Text(),
              "Pause event has been registered for this frame\nPause event has been unregistered\n");
}

// Language and region come from the locale variables, in their order of precedence.
TEST_F(ServicesTest, LanguageAndRegionFromTheLocale)
{
    // A null field means that the variable is unset for that row. The first three fields follow
    // the order of vars below. The row "xx_YY" shows that an unknown language gives "--" without
    // losing its region, and "haw_US.UTF-8@x" that the encoding and modifier are cut off.
    struct Case
    {
        const char* all;
        const char* messages;
        const char* lang;
        const char* language;
        const char* region;
    } cases[] = {
        {nullptr, nullptr, "da_DK.UTF-8", "da", "DK"},     {nullptr, nullptr, "en_US", "en", "US"},
        {nullptr, nullptr, "haw_US.UTF-8@x", "haw", "US"}, {nullptr, nullptr, "C", "--", ""},
        {nullptr, nullptr, "xx_YY", "--", "YY"},           {nullptr, "fr_FR.UTF-8", "de_DE", "fr", "FR"},
        {"pt_BR", "fr_FR", "de_DE", "pt", "BR"},           {nullptr, nullptr, nullptr, "--", ""},
    };
    const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // The old values are copied into strings because setenv may invalidate what getenv returned.
    // The had flags keep an unset variable apart from one set to empty text, so each can be put
    // back as it was.
    std::string old[3];
    bool had[3];
    for (int i = 0; i < 3; ++i)
        if ((had[i] = std::getenv(vars[i]) != nullptr)) old[i] = std::getenv(vars[i]);
    for (const Case& c : cases)
    {
        const char* values[] = {c.all, c.messages, c.lang};
        for (int i = 0; i < 3; ++i)
            values[i] ? setenv(vars[i], values[i], 1) : unsetenv(vars[i]);
        EXPECT_EQ(CallBuiltin("os_get_language", {}).Text(), c.language) << (c.lang ? c.lang : "none");
        EXPECT_EQ(CallBuiltin("os_get_region", {}).Text(), c.region) << (c.lang ? c.lang : "none");
    }
    // The loop above uses EXPECT and not ASSERT, so a failing row still reaches this restore and
    // the locale does not leak into other tests.
    for (int i = 0; i < 3; ++i)
        had[i] ? setenv(vars[i], old[i].c_str(), 1) : unsetenv(vars[i]);

    utsname info;
    ASSERT_EQ(uname(&info), 0);
    const int version = ServicePlatform_GetOSVersion();
    // The major version sits above the low 16 bits. atoi stops at the first dot, so a release such
    // as "5.15.0" gives 5 to compare with version >> 16.
    EXPECT_EQ(version >> 16, std::atoi(info.release));
}

// The fallback identifier is random, made once per save area and kept there.
TEST_F(ServicesTest, RandomMachineIdIsKeptInTheSaveArea)
{
    // These outlive both blocks, because the identifiers are compared after their save areas are
    // gone.
    std::string first, again, other;
    {
        CGameFolders folders;
        ASSERT_TRUE(ServicePlatform_RandomMachineId(&first));
        ASSERT_TRUE(ServicePlatform_RandomMachineId(&again));
        EXPECT_EQ(ScratchFolder::Read(folders.root / (std::string("save/") + SERVICE_MACHINE_ID_FILE)),
                  first + "\n");
    }
    {
        // A second CGameFolders gives a fresh save area in the same process. An identifier
        // remembered in memory rather than read from the file would come out equal to first and
        // fail the last check.
        CGameFolders folders;
        ASSERT_TRUE(ServicePlatform_RandomMachineId(&other));
    }
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
}

// url_open hands web addresses alone to xdg-open, as one argument.
TEST_F(ServicesTest, UrlOpenPassesOnlyWebAddressesToXdgOpen)
{
    ScratchFolder bin;
    const std::string log = bin / "args.txt";
    // Each call writes its line at once: the calls may run at the same time.
    const std::string script =
        bin.Write("xdg-open", "#!/bin/sh\nline=\nfor a in \"$@\"; do line=\"$line[$a]\"; done\n"
                              "printf '%s\\n' \"$line\" >> '" +
                                  log + "'\n");
    // A search along PATH passes over files that are not executable, so without this the script
    // would not be run.
    chmod(script.c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The scratch folder goes in front, so the script is found before an installed xdg-open. The
    // old path stays behind it for the tools that the script itself may need.
    setenv("PATH", (bin.Path() + ":" + oldPath).c_str(), 1);

    // The list covers other schemes, a bare option, a space, a line break and a word with no
    // scheme.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "--help", "http://a b",
                                "ftp://x/", "http://x\n", "xdg-open"})
        CallBuiltin("url_open", {refused});
    // A shell would act on the & and the $(id). Finding them unchanged in the log shows that the
    // address arrived as plain text.
    CallBuiltin("url_open", {"https://example.com/x?a=1&b=$(id)"});
    // The scheme is matched without regard to case, the address is passed on as written, and the
    // "_blank" target does not reach xdg-open.
    CallBuiltin("url_open_ext", {"HTTP://Example.com/", "_blank"});
    auto lines = [&log]
    {
        const std::string text = ScratchFolder::Read(log);
        return std::count(text.begin(), text.end(), '\n');
    };
    // The launched script may still be running when url_open returns, so the log is polled for up
    // to 200 times 10 ms, about two seconds. PATH is put back after that wait.
    for (int i = 0; i < 200 && lines() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setenv("PATH", oldPath.c_str(), 1);
    const std::string seen = ScratchFolder::Read(log);
    EXPECT_NE(seen.find("[https://example.com/x?a=1&b=$(id)]\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("[HTTP://Example.com/]\n"), std::string::npos) << seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // a refused one would be late too
    EXPECT_EQ(lines(), 2) << seen;
}

// An identifier source with a fixed answer of 32 characters, the length that the random identifier
// has too. Installing it makes a file saved earlier look as if it came from elsewhere.
bool OtherMachine(std::string* out)
{
    *out = "0123456789abcdef0123456789abcdef";
    return true;
}

TEST_F(ServicesTest, SecureMapFiles)
{
    CGameFolders folders;
    ServicePlatform_Init();
    const int map =
        JsonToDsMap("{\"name\": \"Ann\", \"score\": 12.5, \"items\": [1, \"two\", {\"k\": 3}]}", -1);
    // This local hides the fixture's member of the same name. Here it is the JSON text of the map,
    // the reference for both the file's body and the reloaded map.
    std::string saved;
    DsMapToJson(map, &saved);
    EXPECT_EQ(CallBuiltin("ds_map_secure_save", {map, "slot/save.dat"}).Real(), 0);

    // 80 lowercase hexadecimal digits, then the Base64 of the JSON text and its zero byte.
    const std::string file = ScratchFolder::Read(folders.root / "save/slot/save.dat");
    ASSERT_GT(file.size(), 80u);
    EXPECT_EQ(file.substr(0, 80).find_first_not_of("0123456789abcdef"), std::string::npos);
    // The buffer is as long as the whole file, which is ample since decoding Base64 shrinks the
    // text. The zero byte is appended through std::string(1, '\0') because a literal would lose
    // it.
    std::string decoded(file.size(), '\0');
    const size_t n = Base64Decode(file.c_str() + 80, decoded.size(), &decoded[0], false);
    EXPECT_EQ(decoded.substr(0, n), saved + std::string(1, '\0'));

    const int loaded = int(CallBuiltin("ds_map_secure_load", {"slot/save.dat"}).Real());
    ASSERT_GE(loaded, 0);
    std::string again;
    DsMapToJson(loaded, &again);
    // The loaded map is a new one with its own id, so the two are compared through their JSON
    // text, nested list and map included.
    EXPECT_EQ(again, saved);

    // An empty map must come back as a valid map of size 0 and not as the -1 of a failed load.
    const int empty = DsMap_Create();
    CallBuiltin("ds_map_secure_save", {empty, "empty.dat"});
    const int emptyLoaded = int(CallBuiltin("ds_map_secure_load", {"empty.dat"}).Real());
    ASSERT_GE(emptyLoaded, 0);
    EXPECT_EQ(DsMap_Get(emptyLoaded)->Size(), 0);

    // Refused: a changed header, a short file, a missing one, one from another machine, a
    // body that is not a saved map. Each loads nothing.
    std::string tampered = file;
    // The first digit is swapped for another valid hexadecimal digit, so the load has to fail on
    // the header's value and not on its form.
    tampered[0] = tampered[0] == 'a' ? 'b' : 'a';
    folders.root.Write("save/tampered.dat", tampered);
    folders.root.Write("save/short.dat", file.substr(0, 40));
    // The header is genuine here and the body is not, so this file tests the step after the one
    // that tampered.dat tests.
    folders.root.Write("save/garbage.dat", file.substr(0, 80) + "!!!!");
    CConsoleCapture log(DebugConsole);
    for (const char* name : {"tampered.dat", "short.dat", "missing.dat", "garbage.dat", "/etc/passwd"})
        EXPECT_EQ(CallBuiltin("ds_map_secure_load", {name}).Real(), -1) << name;
    EXPECT_NE(log.Text().find("was not saved on this machine"), std::string::npos);
    SecureMap_SetMachineIdSource(OtherMachine);
    // The same file loaded earlier in this test. Nothing but the identifier source has changed, so
    // the refusal comes from the machine binding.
    EXPECT_EQ(CallBuiltin("ds_map_secure_load", {"slot/save.dat"}).Real(), -1);
}

} // namespace

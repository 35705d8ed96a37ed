// The layer order of docs/architecture.md, checked on what the engine's objects define and use
// rather than on what they include: a declaration can reach a higher layer without an include
// (an extern written by hand, a header of one layer whose definitions live in another). The
// objects are those of runner_core in this build, read with nm.
//
// - An object of a folder uses only symbols defined in its own folder or in folders it may
//   depend on; symbols defined outside runner_core (libraries, the generated sources) are not
//   checked, nor those every user compiles itself (inline functions, template instances and
//   inline variables: nm's W, V and u).
// - Engine objects use no symbol that only a binding object defines, but the start-up module
//   table.
// - A symbol defined in a folder is not declared in a header of a folder below it, even when
//   only higher folders use it yet: the lower layer's code could call it any day. Headers are
//   read as text (names in comments and strings blanked): a free function matches by name and
//   parameter count at namespace scope, a variable by an extern declaration, a member by the
//   class (or namespace) it belongs to. Debug information cannot answer this: GCC records a
//   free function's definition, not the header that declared it. Two free functions of one
//   name and parameter count in different layers would be taken for one; the Module_Verb
//   names keep that from happening.
#include "app/LayerRules.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace LayerRules;

namespace
{

struct ObjectFile
{
    fs::path source;    // relative to src/
    std::string folder; // top folder under src/
    bool binding = false;
    std::vector<std::string> defined; // global symbols it defines itself (mangled)
    std::vector<std::string> used;    // symbols it takes from other objects or libraries
};

std::string Demangle(const std::string& name)
{
    int status = 0;
    char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status != 0 || text == nullptr) return name;
    std::string out = text;
    std::free(text);
    // "CaptionScore[abi:cxx11]": the tag says nothing about where the name is declared.
    for (size_t at = out.find("[abi:"); at != std::string::npos; at = out.find("[abi:"))
        out.erase(at, out.find(']', at) + 1 - at);
    return out;
}

// Symbols the sanitizers add to every object; they are defined by their runtimes.
bool IsToolSymbol(const std::string& name)
{
    return name.rfind("__asan", 0) == 0 || name.rfind("__odr_asan", 0) == 0 ||
           name.rfind("__ubsan", 0) == 0 || name.rfind("__sanitizer", 0) == 0;
}

// Reads the objects of runner_core under objectRoot (mirroring src/) with one run of nm.
// Objects whose source no longer exists (left by an older tree) are skipped.
bool ReadObjects(const fs::path& objectRoot, const fs::path& src, std::vector<ObjectFile>& objects,
                 std::string& error)
{
    const std::map<fs::path, bool> binding = FindBindingFiles(src);
    std::map<std::string, size_t> byPath;
    std::string command = "nm -A -P";
    for (const auto& entry : fs::recursive_directory_iterator(objectRoot))
    {
        if (!entry.is_regular_file() || entry.path().extension() != ".o") continue;
        fs::path source = fs::relative(entry.path(), objectRoot);
        source.replace_extension(); // Room.cpp.o -> Room.cpp
        if (!fs::is_regular_file(src / source)) continue;
        ObjectFile object;
        object.source = source;
        object.folder = TopFolder(source);
        auto it = binding.find(source);
        object.binding = it != binding.end() && it->second;
        byPath[entry.path().string()] = objects.size();
        objects.push_back(object);
        command += " '" + entry.path().string() + "'";
    }
    if (objects.empty())
    {
        error = "no objects under " + objectRoot.string();
        return false;
    }
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        error = "cannot run nm";
        return false;
    }
    std::string output;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, got);
    const int status = pclose(pipe);
    if (status != 0)
    {
        error = "nm failed (binutils installed?): " + output.substr(0, 2000);
        return false;
    }
    // "path.o: name type [value size]"
    std::stringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        auto it = byPath.find(line.substr(0, colon));
        if (it == byPath.end()) continue;
        std::stringstream fields(line.substr(colon + 2));
        std::string name, type;
        if (!(fields >> name >> type) || type.size() != 1 || IsToolSymbol(name)) continue;
        ObjectFile& object = objects[it->second];
        const char t = type[0];
        if (t == 'U') object.used.push_back(name);
        // Strong global definitions only: lower case is local; W, V, u, w, v are the copies
        // each user compiles for itself.
        else if (std::isupper(static_cast<unsigned char>(t)) && t != 'W' && t != 'V' && t != 'N')
            object.defined.push_back(name);
    }
    return true;
}

std::vector<ObjectFile> s_objects;
std::string s_readError;

const std::vector<ObjectFile>& Objects(std::string& error)
{
    if (s_objects.empty() && s_readError.empty())
    {
        const fs::path root = fs::path(RUNNER_BUILD_DIR) / "CMakeFiles" / "runner_core.dir" / "src";
        ReadObjects(root, fs::path(RUNNER_SOURCE_DIR) / "src", s_objects, s_readError);
    }
    error = s_readError;
    return s_objects;
}

// The symbol's defining objects, by symbol.
std::map<std::string, std::vector<const ObjectFile*>> Definers(const std::vector<ObjectFile>& objects)
{
    std::map<std::string, std::vector<const ObjectFile*>> definers;
    for (const ObjectFile& object : objects)
        for (const std::string& name : object.defined)
            definers[name].push_back(&object);
    return definers;
}

std::string Describe(const std::string& name)
{
    const std::string text = Demangle(name);
    return text == name ? name : text + " (" + name + ")";
}

// --- declarations in headers -------------------------------------------------------------

// The parts of a demangled name: "A::B::f(int, char const*)" -> scope {A, B}, name f, 2
// parameters; a variable has parameters -1. False when the name is not a plain function or
// variable (special members such as vtables, operators, template instances).
struct DemangledName
{
    std::vector<std::string> scope;
    std::string name;
    int parameters = -1;
};

bool SplitDemangled(const std::string& text, DemangledName& out)
{
    if (text.find(' ') != std::string::npos && text.find('(') == std::string::npos)
        return false; // "vtable for X"
    if (text.find("operator") != std::string::npos || text.find('<') != std::string::npos) return false;
    if (text.find("(anonymous namespace)") != std::string::npos) return false;
    const size_t open = text.find('(');
    const std::string qualified = text.substr(0, open);
    if (qualified.find(' ') != std::string::npos) return false; // "guard variable for", thunks
    size_t start = 0;
    for (size_t at = qualified.find("::"); at != std::string::npos; at = qualified.find("::", start))
    {
        out.scope.push_back(qualified.substr(start, at - start));
        start = at + 2;
    }
    out.name = qualified.substr(start);
    if (open != std::string::npos)
    {
        const size_t close = text.rfind(')');
        const std::string list = text.substr(open + 1, close - open - 1);
        out.parameters = list.empty() ? 0 : 1;
        int depth = 0;
        for (char c : list)
        {
            if (c == '(' || c == '<')
                ++depth;
            else if (c == ')' || c == '>')
                --depth;
            else if (c == ',' && depth == 0)
                ++out.parameters;
        }
    }
    return !out.name.empty();
}

// The number of parameters of the list that opens at `open` ('('), -1 when unbalanced.
int CountParameters(const std::string& code, size_t open)
{
    int depth = 0;
    int commas = 0;
    bool any = false;
    for (size_t i = open + 1; i < code.size(); ++i)
    {
        const char c = code[i];
        if (c == '(' || c == '<' || c == '{' || c == '[')
            ++depth;
        else if ((c == ')' || c == '>' || c == '}' || c == ']') && depth > 0)
            --depth;
        else if (c == ')')
        {
            const std::string list = code.substr(open + 1, i - open - 1);
            if (!any || list.find_first_not_of(" \t\n") == std::string::npos) return 0;
            if (list.find_first_not_of(" \t\n") == list.find("void") &&
                list.find_last_not_of(" \t\n") == list.find("void") + 3)
                return 0;
            return commas + 1;
        }
        else if (c == ',' && depth == 0)
            ++commas;
        if (!std::isspace(static_cast<unsigned char>(c))) any = true;
    }
    return -1;
}

// Whether `at` lies outside every class body and function body: only namespace and
// extern "C" braces are open there.
bool AtNamespaceScope(const std::string& code, size_t at)
{
    std::vector<bool> open; // true: a namespace or linkage block
    size_t statement = 0;
    for (size_t i = 0; i < at; ++i)
    {
        const char c = code[i];
        if (c == '{')
        {
            const std::string head = code.substr(statement, i - statement);
            std::string first;
            size_t w = SkipSpaces(head, 0);
            while (w < head.size() && IsWordChar(head[w]))
                first += head[w++];
            open.push_back(first == "namespace" || first == "extern");
            statement = i + 1;
        }
        else if (c == '}')
        {
            if (!open.empty()) open.pop_back();
            statement = i + 1;
        }
        else if (c == ';')
            statement = i + 1;
    }
    for (bool block : open)
        if (!block) return false;
    return true;
}

// Whether `code` (a header through CodeOnly) declares the free function `name` with that
// many parameters, or the variable `name` (parameters -1) with extern. A call in an inline
// body is not a declaration: the word before a declared name is its type.
bool DeclaresFree(const std::string& code, const std::string& name, int parameters)
{
    return FindWord(
        code, name,
        [&](size_t at, size_t end)
        {
            const size_t next = SkipSpaces(code, end);
            if (at >= 2 && (code.compare(at - 2, 2, "::") == 0 || code.compare(at - 2, 2, "->") == 0))
                return false;
            if (at >= 1 && code[at - 1] == '.') return false;
            if (parameters >= 0)
            {
                if (code[next] != '(') return false;
                const std::string before = WordBefore(code, at);
                size_t prev = at;
                while (prev > 0 && std::isspace(static_cast<unsigned char>(code[prev - 1])))
                    --prev;
                const char c = prev > 0 ? code[prev - 1] : ';';
                const bool typed =
                    (!before.empty() && before != "return" && before != "case" && before != "else" &&
                     before != "new" && before != "delete" && before != "sizeof" && before != "throw") ||
                    c == '*' || c == '&' || c == '>';
                return typed && CountParameters(code, next) == parameters && AtNamespaceScope(code, at);
            }
            // A variable: the statement it ends in starts with extern.
            if (code[next] != ';' && code[next] != ',' && code[next] != '[' && code[next] != ')' &&
                code[next] != '=')
                return false;
            const size_t statement = code.find_last_of(";{}", at);
            const size_t from = statement == std::string::npos ? 0 : statement + 1;
            size_t word = SkipSpaces(code, from);
            return code.compare(word, 6, "extern") == 0 && !IsWordChar(code[word + 6]) &&
                   AtNamespaceScope(code, at);
        });
}

// Whether `code` defines the class, struct or union `name` (a body, not a forward
// declaration) or opens the namespace `name`.
bool DeclaresScope(const std::string& code, const std::string& name)
{
    return FindWord(code, name,
                    [&](size_t at, size_t end)
                    {
                        const std::string key = WordBefore(code, at);
                        if (key == "namespace") return true;
                        if (key != "class" && key != "struct" && key != "union") return false;
                        const size_t body = code.find_first_of(";{(", end);
                        return body != std::string::npos && code[body] == '{';
                    });
}

struct Header
{
    fs::path path; // relative to src/
    std::string folder;
    std::string code;
};

std::vector<Header> ReadHeaders(const fs::path& src)
{
    std::vector<Header> headers;
    for (const auto& entry : fs::recursive_directory_iterator(src))
    {
        if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
        const fs::path rel = fs::relative(entry.path(), src);
        headers.push_back({rel, TopFolder(rel), CodeOnly(ReadFile(entry.path()))});
    }
    return headers;
}

// The header of a folder below `folder` that declares the symbol, or empty.
fs::path LowerDeclaration(const LayerTable& table, const std::vector<Header>& headers,
                          const std::string& folder, const DemangledName& symbol)
{
    for (const Header& header : headers)
    {
        if (header.folder == folder || !LayerFault(table, folder, header.folder).empty()) continue;
        if (symbol.scope.empty())
        {
            if (DeclaresFree(header.code, symbol.name, symbol.parameters)) return header.path;
        }
        // A member of a class of the lower layer, or a name of a namespace the lower header
        // opens and declares it in.
        else if (DeclaresScope(header.code, symbol.scope.front()))
        {
            const bool isNamespace =
                FindWord(header.code, symbol.scope.front(),
                         [&](size_t at, size_t) { return WordBefore(header.code, at) == "namespace"; });
            if (!isNamespace || DeclaresFree(header.code, symbol.name, symbol.parameters)) return header.path;
        }
    }
    return {};
}

} // namespace

TEST(LinkLayers, EveryObjectUsesOnlyWhatItsLayerMayUse)
{
    const LayerTable table = ReadLayerTable();
    ASSERT_FALSE(table.line.empty()) << "docs/architecture.md has no line starting \"base -> host\"";
    std::string error;
    const std::vector<ObjectFile>& objects = Objects(error);
    ASSERT_TRUE(error.empty()) << error;
    const auto definers = Definers(objects);

    std::vector<std::string> faults;
    for (const ObjectFile& user : objects)
    {
        if (table.rank.count(user.folder) == 0)
        {
            faults.push_back(user.source.string() + ": folder \"" + user.folder +
                             "\" is not in the layer table");
            continue;
        }
        for (const std::string& name : user.used)
        {
            auto it = definers.find(name);
            if (it == definers.end()) continue; // a library's
            std::string fault;
            const ObjectFile* definer = nullptr;
            bool allowed = false;
            for (const ObjectFile* candidate : it->second)
            {
                const std::string f = LayerFault(table, user.folder, candidate->folder);
                if (f.empty())
                    allowed = true;
                else if (definer == nullptr)
                    definer = candidate, fault = f;
            }
            if (allowed) continue;
            faults.push_back(Describe(name) + ": used by " + user.source.string() + ", defined by " +
                             definer->source.string() + " (" + fault + ")");
        }
    }
    std::string all;
    for (const auto& f : faults)
        all += f + "\n";
    EXPECT_TRUE(faults.empty()) << "layer order: " << table.line << "\n" << all;
}

TEST(LinkLayers, EngineObjectsUseNoBindingObject)
{
    std::string error;
    const std::vector<ObjectFile>& objects = Objects(error);
    ASSERT_TRUE(error.empty()) << error;
    const auto definers = Definers(objects);
    std::vector<std::string> faults;
    for (const ObjectFile& user : objects)
    {
        if (user.binding || MayUseBindingFiles(user.source)) continue;
        for (const std::string& name : user.used)
        {
            auto it = definers.find(name);
            if (it == definers.end()) continue;
            bool engine = false;
            for (const ObjectFile* definer : it->second)
                engine = engine || !definer->binding;
            if (engine) continue;
            const std::string definer = it->second.front()->source.string();
            faults.push_back(Describe(name) + ": used by " + user.source.string() +
                             ", defined only by the binding file " + definer);
        }
    }
    std::string all;
    for (const auto& f : faults)
        all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
}

TEST(LinkLayers, NothingDeclaredInALowerLayerIsDefinedInAHigherOne)
{
    const LayerTable table = ReadLayerTable();
    ASSERT_FALSE(table.line.empty());
    std::string error;
    const std::vector<ObjectFile>& objects = Objects(error);
    ASSERT_TRUE(error.empty()) << error;
    const std::vector<Header> headers = ReadHeaders(fs::path(RUNNER_SOURCE_DIR) / "src");
    std::vector<std::string> faults;
    for (const ObjectFile& object : objects)
    {
        if (object.folder == "base" || table.rank.count(object.folder) == 0) continue;
        for (const std::string& name : object.defined)
        {
            DemangledName symbol;
            if (!SplitDemangled(Demangle(name), symbol)) continue;
            const fs::path header = LowerDeclaration(table, headers, object.folder, symbol);
            if (!header.empty())
                faults.push_back(Describe(name) + ": declared in " + header.string() + ", defined by " +
                                 object.source.string());
        }
    }
    std::string all;
    for (const auto& f : faults)
        all += f + "\n";
    EXPECT_TRUE(faults.empty()) << "layer order: " << table.line << "\n" << all;
}

// The declaration reader on the forms the headers use, and on what it must not take for one.
TEST(LinkLayers, HeaderDeclarationsAreReadByForm)
{
    struct Case
    {
        const char* code;
        const char* name;
        int parameters;
        bool declared;
    };
    const Case cases[] = {
        {"extern tagIConsole* DebugConsole;", "DebugConsole", -1, true},
        {"extern bool ShowScore, ShowLives, ShowHealth;", "ShowLives", -1, true},
        {"extern void (*Console_DebugCapture)(const char* text);", "Console_DebugCapture", -1, true},
        {"extern uint32_t HeaderWords[4];", "HeaderWords", -1, true},
        {"bool DebugConsole = true;", "DebugConsole", -1, false}, // a definition in a header is not this
        {"void Console_SetLogFile(int selector, const char* path);", "Console_SetLogFile", 2, true},
        {"void Console_SetLogFile(int selector, const char* path);", "Console_SetLogFile", 1, false},
        {"int Room_Count();", "Room_Count", 0, true},
        {"int Room_Count(void);", "Room_Count", 0, true},
        {"const char* Name(std::map<int, int> m, int (*f)(int, int));", "Name", 2, true},
        {"inline int Twice(int x) { return Helper(x) * 2; }", "Helper", 1, false}, // a call
        {"inline int Twice(int x) { return s.Helper(x); }", "Helper", 1, false},
        {"/* Room_Count() */", "Room_Count", 0, false},
        {"class CHost\n{\n  public:\n    virtual void Pump();\n};", "Pump", 0, false}, // a member
        {"namespace Graphics\n{\nvoid Flush();\n}", "Flush", 0, true},
        {"extern \"C\" {\nvoid Flush();\n}", "Flush", 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeclaresFree(CodeOnly(c.code), c.name, c.parameters), c.declared) << c.code;

    EXPECT_TRUE(DeclaresScope("class CRoom\n{\n};", "CRoom"));
    EXPECT_TRUE(DeclaresScope("struct CRoom : public Base {};", "CRoom"));
    EXPECT_TRUE(DeclaresScope("namespace Graphics\n{", "Graphics"));
    EXPECT_FALSE(DeclaresScope("class CRoom;", "CRoom"));
    EXPECT_FALSE(DeclaresScope("void Draw(struct CRoom* room);", "CRoom"));

    DemangledName symbol;
    ASSERT_TRUE(SplitDemangled("CRoom::Draw(int, char const*)", symbol));
    EXPECT_EQ(symbol.scope, std::vector<std::string>{"CRoom"});
    EXPECT_EQ(symbol.name, "Draw");
    EXPECT_EQ(symbol.parameters, 2);
    DemangledName none;
    EXPECT_FALSE(SplitDemangled("vtable for CRoom", none));
    EXPECT_FALSE(SplitDemangled("guard variable for Foo()::s", none));
}

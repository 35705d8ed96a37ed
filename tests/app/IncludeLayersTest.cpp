// Every include under src/ follows the layer order written in docs/architecture.md, in any
// form: "dir/X.h" and <dir/X.h> naming a project folder, and relative ones ("../dir/X.h",
// "X.h" beside the including file), each resolved the way the compiler does to the src/
// folder it lands in. Engine files include no binding file (a file that registers built-ins
// or built-in variables), except the start-up module table.
#include "app/LayerRules.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace LayerRules;

namespace
{

// The file an include names, relative to src/, or empty when it is not a file of src/ (a
// system or library header). Quoted names are looked up beside the including file first,
// then in src/, the project's include folder; angle-bracket names only in src/.
fs::path ResolveInclude(const fs::path& src, const fs::path& includer, const std::string& name, bool quoted,
                        bool& outsideSrc)
{
    outsideSrc = false;
    std::vector<fs::path> candidates;
    if (quoted) candidates.push_back(includer.parent_path() / name);
    candidates.push_back(src / name);
    for (const fs::path& candidate : candidates)
    {
        if (!fs::is_regular_file(candidate)) continue;
        const fs::path rel = fs::relative(fs::weakly_canonical(candidate), fs::weakly_canonical(src));
        if (rel.empty() || *rel.begin() == "..")
        {
            outsideSrc = true;
            return candidate;
        }
        return rel;
    }
    return {};
}

// A line holding an include directive (in the code view, so not in a comment).
bool IsInclude(const std::string& codeLine)
{
    size_t at = SkipSpaces(codeLine, 0);
    if (at >= codeLine.size() || codeLine[at] != '#') return false;
    at = SkipSpaces(codeLine, at + 1);
    return codeLine.compare(at, 7, "include") == 0;
}

} // namespace

TEST(IncludeLayers, EveryIncludeFollowsTheDocumentedOrder)
{
    const LayerTable table = ReadLayerTable();
    ASSERT_FALSE(table.line.empty()) << "docs/architecture.md has no line starting \"base -> host\"";
    ASSERT_EQ(table.rank.count("base"), 1u);
    ASSERT_EQ(table.rank.count("app"), 1u);

    const fs::path src = fs::path(RUNNER_SOURCE_DIR) / "src";
    const std::map<fs::path, bool> binding = FindBindingFiles(src);
    std::vector<std::string> faults;
    for (const auto& [rel, isBinding] : binding)
    {
        const std::string from = TopFolder(rel);
        if (table.rank.count(from) == 0)
        {
            faults.push_back(rel.string() + ": folder \"" + from + "\" is not in the layer table");
            continue;
        }
        // An include inside a comment is blanked in the code view and skipped; the names are
        // read from the original line, since the code view blanks quoted text too.
        std::stringstream original(ReadFile(src / rel));
        std::stringstream code(CodeOnly(original.str()));
        std::string text, codeLine;
        int lineNo = 0;
        while (std::getline(original, text) && std::getline(code, codeLine))
        {
            ++lineNo;
            if (!IsInclude(codeLine)) continue;
            const size_t open = text.find_first_of("\"<");
            const size_t close = open == std::string::npos ? open : text.find_first_of("\">", open + 1);
            if (close == std::string::npos) continue; // a computed include; none in the tree
            const bool quoted = text[open] == '"';
            const std::string name = text.substr(open + 1, close - open - 1);
            const std::string where = rel.string() + ":" + std::to_string(lineNo) + ": ";
            bool outsideSrc = false;
            const fs::path target = ResolveInclude(src, src / rel, name, quoted, outsideSrc);
            if (outsideSrc)
            {
                faults.push_back(where + "includes " + name + ", a file outside src/");
                continue;
            }
            if (target.empty()) continue; // a system or library header
            const std::string to = TopFolder(target);
            if (table.rank.count(to) == 0)
            {
                faults.push_back(where + "includes " + target.string() + " of unknown folder \"" + to + "\"");
                continue;
            }
            // Built-in files bind the engine to scripts; engine code never depends on them,
            // only the start-up module table that registers them does.
            auto it = binding.find(target);
            if (it != binding.end() && it->second && !isBinding && !MayUseBindingFiles(rel))
                faults.push_back(where + "engine code includes the binding file " + target.string());
            const std::string fault = LayerFault(table, from, to);
            if (!fault.empty()) faults.push_back(where + fault + " (includes " + target.string() + ")");
        }
    }
    std::string all;
    for (const auto& f : faults)
        all += f + "\n";
    EXPECT_TRUE(faults.empty()) << "layer order: " << table.line << "\n" << all;
}

// The binding-file rule goes by what a file does, not only by its name: the variable rows of
// the service module live in a file named after the service, and the platform rows are
// declared in a header of their own.
TEST(IncludeLayers, BindingFilesAreFoundByWhatTheyRegister)
{
    const fs::path src = fs::path(RUNNER_SOURCE_DIR) / "src";
    const std::map<fs::path, bool> binding = FindBindingFiles(src);
    struct Case
    {
        const char* file;
        bool isBinding;
    };
    const Case cases[] = {
        {"services/ServiceVariables.cpp", true}, // registers built-in variables
        {"input/PlatformRows.h", true},          // declares rows of built-ins
        {"world/Function_Date.h", true},         // a built-in file's header, by its name
        {"world/BuiltinVariablesGlobal.cpp", true},
        {"runtime/Function_Math.cpp", true},
        {"runtime/BuiltinFunction.h", false}, // the registry itself
        {"runtime/BuiltinFunction.cpp", false},
        {"runtime/BuiltinVariable.cpp", false},
        {"app/Runner.cpp", false}, // calls the modules' routines, registers nothing itself
        {"world/Instance.cpp", false},
    };
    for (const Case& c : cases)
    {
        auto it = binding.find(c.file);
        ASSERT_NE(it, binding.end()) << c.file << " is missing; update the case list";
        EXPECT_EQ(it->second, c.isBinding) << c.file;
    }
    EXPECT_TRUE(RegistersBuiltins(CodeOnly("static const BuiltinRow Rows[] = {{\"a\", F_A, 1}};")));
    EXPECT_TRUE(
        RegistersBuiltins(CodeOnly("void InitX() { BuiltinVariable_Register(\"x\", Get, nullptr); }")));
    EXPECT_FALSE(RegistersBuiltins(CodeOnly("// BuiltinVariable_Register(\"x\", Get, nullptr);")));
    EXPECT_FALSE(RegistersBuiltins(CodeOnly("const char* t = \"BuiltinFunction_Register(\";")));
}

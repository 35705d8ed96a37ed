// Every `#include "dir/..."` under src/ follows the layer order written in
// docs/architecture.md: the test reads the order from that document, so the document and
// the code cannot drift apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The layer line of the document: "base -> host -> runtime -> ... -> {a, b} -> world -> app".
// Folders in braces share a rank and may not include each other.
std::map<std::string, int> ReadLayerTable(std::string& line)
{
    std::ifstream doc(std::string(RUNNER_SOURCE_DIR) + "/docs/architecture.md");
    std::string text;
    while (std::getline(doc, text))
    {
        if (text.rfind("base -> host", 0) == 0)
        {
            line = text;
            break;
        }
    }
    std::map<std::string, int> rank;
    std::stringstream steps(line);
    std::string step;
    int level = 0;
    while (std::getline(steps, step, '>'))
    {
        std::string names;
        for (char c : step)
            if (c != '-' && c != '{' && c != '}' && c != ' ') names += c;
        std::stringstream parts(names);
        std::string name;
        while (std::getline(parts, name, ','))
            if (!name.empty()) rank[name] = level;
        ++level;
    }
    return rank;
}

std::string TopFolder(const fs::path& relative)
{
    auto it = relative.begin();
    if (std::next(it) == relative.end()) return "app"; // src/main.cpp is the process entry
    return it->string();
}

bool IsBindingFile(const fs::path& file)
{
    std::string name = file.filename().string();
    return name.rfind("Function_", 0) == 0 || name.rfind("BuiltinVariables", 0) == 0;
}

} // namespace

TEST(IncludeLayers, EveryIncludeFollowsTheDocumentedOrder)
{
    std::string line;
    std::map<std::string, int> rank = ReadLayerTable(line);
    ASSERT_FALSE(line.empty()) << "docs/architecture.md has no line starting \"base -> host\"";
    ASSERT_EQ(rank.count("base"), 1u);
    ASSERT_EQ(rank.count("app"), 1u);

    const fs::path src = fs::path(RUNNER_SOURCE_DIR) / "src";
    const std::regex include(R"re(^\s*#\s*include\s+"([a-z]+)/([^"]+)")re");
    std::vector<std::string> faults;
    for (const auto& entry : fs::recursive_directory_iterator(src))
    {
        if (!entry.is_regular_file()) continue;
        const fs::path rel = fs::relative(entry.path(), src);
        const std::string from = TopFolder(rel);
        if (rank.count(from) == 0)
        {
            faults.push_back(rel.string() + ": folder \"" + from + "\" is not in the layer table");
            continue;
        }
        std::ifstream in(entry.path());
        std::string text;
        int lineNo = 0;
        while (std::getline(in, text))
        {
            ++lineNo;
            std::smatch m;
            if (!std::regex_search(text, m, include)) continue;
            const std::string to = m[1].str();
            const std::string where = rel.string() + ":" + std::to_string(lineNo) + ": ";
            if (rank.count(to) == 0)
            {
                faults.push_back(where + "includes unknown folder \"" + to + "\"");
                continue;
            }
            // Built-in files bind the engine to scripts; engine code never depends on them,
            // only the start-up module table that registers them does.
            if (IsBindingFile(fs::path(m[2].str())) && !IsBindingFile(rel) && from != "app")
                faults.push_back(where + "engine code includes the built-in file " + to + "/" + m[2].str());
            if (to == from) continue;
            if (from == "base") faults.push_back(where + "base includes " + to);
            else if (to == "base" || to == "host") continue;
            else if (from == "host") faults.push_back(where + "host includes " + to);
            else if (rank[to] >= rank[from])
                faults.push_back(where + from + " includes " + to + ", which is not below it");
        }
    }
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << "layer order: " << line << "\n" << all;
}

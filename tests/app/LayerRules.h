// The layer order of docs/architecture.md and the binding-file rule, shared by the include
// check (IncludeLayersTest.cpp) and the link check (LinkLayersTest.cpp). The order is read
// from the document, so the document and the checks cannot drift apart.
#pragma once

#include <filesystem>
#include <fstream>
#include <cctype>
#include <map>
#include <sstream>
#include <string>

namespace LayerRules
{
namespace fs = std::filesystem;

struct LayerTable
{
    std::string line;                // the document's line, for messages; empty when missing
    std::map<std::string, int> rank; // folder -> level; folders in braces share a level
};

// The layer line of the document: "base -> host -> runtime -> ... -> {a, b} -> world -> app".
inline LayerTable ReadLayerTable()
{
    LayerTable table;
    std::ifstream doc(std::string(RUNNER_SOURCE_DIR) + "/docs/architecture.md");
    std::string text;
    while (std::getline(doc, text))
    {
        if (text.rfind("base -> host", 0) == 0)
        {
            table.line = text;
            break;
        }
    }
    std::stringstream steps(table.line);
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
            if (!name.empty()) table.rank[name] = level;
        ++level;
    }
    return table;
}

// The top folder of a path relative to src/; src/main.cpp is the process entry.
inline std::string TopFolder(const fs::path& relative)
{
    auto it = relative.begin();
    if (it == relative.end() || std::next(it) == relative.end()) return "app";
    return it->string();
}

// Empty when code of folder `from` may depend on folder `to`, else what is wrong. Both must
// be in the table.
inline std::string LayerFault(const LayerTable& table, const std::string& from, const std::string& to)
{
    if (to == from) return "";
    if (from == "base") return "base depends on " + to;
    if (to == "base" || to == "host") return "";
    if (from == "host") return "host depends on " + to;
    if (table.rank.at(to) >= table.rank.at(from))
        return from + " depends on " + to + ", which is not below it";
    return "";
}

// The text with comments, string and character literals blanked (line breaks kept), so a
// name in a comment or a message is not taken for code.
inline std::string CodeOnly(const std::string& text)
{
    std::string out = text;
    size_t i = 0;
    while (i < out.size())
    {
        if (out.compare(i, 2, "//") == 0)
        {
            while (i < out.size() && out[i] != '\n')
                out[i++] = ' ';
        }
        else if (out.compare(i, 2, "/*") == 0)
        {
            size_t end = out.find("*/", i + 2);
            end = end == std::string::npos ? out.size() : end + 2;
            for (; i < end; ++i)
                if (out[i] != '\n') out[i] = ' ';
        }
        else if (out.compare(i, 2, "R\"") == 0 &&
                 (i == 0 || !std::isalnum(static_cast<unsigned char>(out[i - 1]))))
        {
            size_t open = out.find('(', i);
            std::string close = ")" + out.substr(i + 2, open - i - 2) + "\"";
            size_t end = out.find(close, open);
            end = end == std::string::npos ? out.size() : end + close.size();
            for (; i < end; ++i)
                if (out[i] != '\n') out[i] = ' ';
        }
        else if (out[i] == '"' ||
                 (out[i] == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(out[i - 1])))))
        {
            // A quote after a hex digit is a digit separator (1'000), not a literal.
            const char quote = out[i];
            out[i++] = ' ';
            while (i < out.size() && out[i] != quote && out[i] != '\n')
            {
                if (out[i] == '\\' && i + 1 < out.size()) out[i++] = ' ';
                out[i++] = ' ';
            }
            if (i < out.size() && out[i] == quote) out[i++] = ' ';
        }
        else
            ++i;
    }
    return out;
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

inline bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Calls `found(start, end)` for every occurrence of the whole word `word` in `code`, until it
// answers true; answers whether one did. (Plain scanning: std::regex over whole files is too
// slow in the sanitizer build.)
template <typename Found> bool FindWord(const std::string& code, const std::string& word, Found found)
{
    for (size_t at = code.find(word); at != std::string::npos; at = code.find(word, at + 1))
    {
        const size_t end = at + word.size();
        if (at > 0 && IsWordChar(code[at - 1])) continue;
        if (end < code.size() && IsWordChar(code[end])) continue;
        if (found(at, end)) return true;
    }
    return false;
}

inline size_t SkipSpaces(const std::string& code, size_t at)
{
    while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at])))
        ++at;
    return at;
}

// The word that ends right before `at` (spaces skipped), or empty.
inline std::string WordBefore(const std::string& code, size_t at)
{
    while (at > 0 && std::isspace(static_cast<unsigned char>(code[at - 1])))
        --at;
    size_t start = at;
    while (start > 0 && IsWordChar(code[start - 1]))
        --start;
    return code.substr(start, at - start);
}

inline const char* const RegistrationRoutines[] = {"BuiltinFunction_Register", "BuiltinFunction_RegisterRows",
                                                   "BuiltinVariable_Register",
                                                   "BuiltinVariable_RegisterArgument"};

// The registry of built-ins itself (runtime/BuiltinFunction.*, runtime/BuiltinVariable.*)
// declares or defines the registration routines; it is engine code every binding file uses.
inline bool IsRegistry(const std::string& code)
{
    for (const char* routine : RegistrationRoutines)
        if (FindWord(code, routine,
                     [&](size_t at, size_t end)
                     {
                         const std::string type = WordBefore(code, at);
                         return (type == "void" || type == "int") && code[SkipSpaces(code, end)] == '(';
                     }))
            return true;
    return false;
}

// A binding file registers built-ins: it holds a table of BuiltinRow rows (or declares one
// for another binding file), or calls a registration routine of the function or variable
// table. `code` is the file's text through CodeOnly.
inline bool RegistersBuiltins(const std::string& code)
{
    if (IsRegistry(code)) return false;
    const bool rows = FindWord(code, "BuiltinRow",
                               [&](size_t, size_t end)
                               {
                                   size_t at = SkipSpaces(code, end);
                                   if (at >= code.size() || !IsWordChar(code[at])) return false;
                                   while (at < code.size() && IsWordChar(code[at]))
                                       ++at;
                                   return code[SkipSpaces(code, at)] == '[';
                               });
    if (rows) return true;
    for (const char* routine : RegistrationRoutines)
        if (FindWord(code, routine, [&](size_t, size_t end) { return code[SkipSpaces(code, end)] == '('; }))
            return true;
    return false;
}

// The built-in files and built-in variable files go by their names too, so a header that
// only declares a module's registration routine (Function_Date.h) counts with its file.
inline bool HasBindingName(const fs::path& file)
{
    const std::string name = file.filename().string();
    return name.rfind("Function_", 0) == 0 || name.rfind("BuiltinVariables", 0) == 0;
}

// Every binding file under src/ (paths relative to src/): those that register built-ins, those
// named as built-in files, and the header of a source that registers built-ins.
inline std::map<fs::path, bool> FindBindingFiles(const fs::path& src)
{
    std::map<fs::path, bool> binding;
    std::map<fs::path, bool> registers;
    for (const auto& entry : fs::recursive_directory_iterator(src))
    {
        if (!entry.is_regular_file()) continue;
        const fs::path rel = fs::relative(entry.path(), src);
        const std::string code = CodeOnly(ReadFile(entry.path()));
        registers[rel] = RegistersBuiltins(code);
        binding[rel] = (HasBindingName(rel) && !IsRegistry(code)) || registers[rel];
    }
    for (auto& [rel, isBinding] : binding)
    {
        if (rel.extension() != ".h" || isBinding) continue;
        fs::path source = rel;
        source.replace_extension(".cpp");
        auto it = registers.find(source);
        if (it != registers.end() && it->second) isBinding = true;
    }
    return binding;
}

// The one engine file that may depend on binding files: the start-up module table, which
// calls their registration routines.
inline bool MayUseBindingFiles(const fs::path& relative)
{
    return relative == fs::path("app/Runner.cpp");
}

} // namespace LayerRules

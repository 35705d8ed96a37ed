// Seeds in the forms this runner writes itself: stored values, variable lists and saved
// games from the saved-form writers, ds texts from the containers' writers, JSON texts.
// Written by the same code that reads them back, they pass every format check.
#include "Seeds.h"

#include "data/buffer/Buffer.h"
#include "data/buffer/BufferBlock.h"
#include "data/buffer/ValueSerialise.h"
#include "data/ds/DsCommon.h"
#include "data/ds/DsGrid.h"
#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"
#include "data/ds/DsPriority.h"
#include "data/ds/DsQueue.h"
#include "data/ds/DsStack.h"
#include "runtime/CodeVariable.h"
#include "runtime/Value.h"
#include "runtime/VariableList.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/SavedGame.h"

#include <cstring>
#include <string>

namespace
{
VMValue Real(double real)
{
    VMValue v{};
    VMValue_SetReal(&v, real);
    return v;
}

VMValue Text(const char* text)
{
    VMValue v{};
    VMValue_SetString(&v, text);
    return v;
}

// { 1.5, "two", { 3 } } over two rows: an array holding a string and a nested array.
VMValue Array()
{
    VMValue a{};
    VMValue one = Real(1.5), two = Text("two"), three = Real(3), inner{};
    VMValue_SetElement(&inner, &three, 0);
    VMValue_SetElement(&a, &one, 0);
    VMValue_SetElement(&a, &two, 1);
    VMValue_SetElement(&a, &inner, ARRAY_ROW_STRIDE);
    VMValue_Free(&two);
    VMValue_Free(&inner);
    return a;
}

SeedBytes Written(const IBuffer& buffer)
{
    return SeedBytes(buffer.m_pData, buffer.m_pData + buffer.m_Position);
}

// The names the fuzz targets know, so loaded values land in a list.
void AddNames(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (Code_Variable_Find(name) < 0) Code_Variable_Add(name);
}

SeedBytes Hex(const std::string& text)
{
    // The ds target reads its input as raw text and as bytes it writes out in hexadecimal;
    // this gives the second path the same stream as the first.
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    SeedBytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
    return bytes;
}

void AddText(SeedList& seeds, const std::string& name, const std::string& text)
{
    seeds.push_back({name + ".txt", SeedBytes(text.begin(), text.end())});
    // Only the hexadecimal forms have a byte stream behind them.
    if (text.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos)
        seeds.push_back({name + ".bin", Hex(text)});
}
} // namespace

SeedList Seeds_StoredValues()
{
    SeedList seeds;
    VMValue values[] = {Real(2.5), Text("stored"), Array(), {}};
    const char* names[] = {"real", "string", "array", "undefined"};
    values[3].kind = VALUE_UNDEFINED;
    for (size_t i = 0; i < std::size(values); ++i)
    {
        Buffer_Standard b(256, eBuffer_Grow, 1);
        VMValue_Serialise(&values[i], &b);
        seeds.push_back({names[i], Written(b)});
        VMValue_Free(&values[i]);
    }
    return seeds;
}

SeedList Seeds_VariableLists()
{
    AddNames({"a", "b", "score", "name"});
    CVariableList list;
    VMValue score = Real(12), name = Text("seed"), a = Array();
    list.Set(Code_Variable_Find("score"), ARRAY_INDEX_NONE, &score);
    list.Set(Code_Variable_Find("name"), ARRAY_INDEX_NONE, &name);
    list.Set(Code_Variable_Find("a"), ARRAY_INDEX_NONE, &a);
    list.Set(Code_Variable_Find("b"), 3, &score);
    Buffer_Standard b(256, eBuffer_Grow, 1);
    VariableList_Serialise(&list, &b);
    list.Clear();
    VMValue_Free(&name);
    VMValue_Free(&a);
    return {{"list", Written(b)}};
}

SeedList Seeds_SavedGames()
{
    // The fuzz target's world: the names, two objects and two rooms.
    AddNames({"a", "b", "hp", "name"});
    Object_Add();
    Object_Add();
    Room_Add();
    Room_Add();
    SeedList seeds;
    Variable_Global_Init();
    {
        IBuffer b(1024, eBuffer_Grow, 1);
        if (SavedGame_SaveToBuffer(&b)) seeds.push_back({"empty", Written(b)});
    }
    VMValue hp = Real(3), name = Text("saved");
    Variable_Global_Set(Code_Variable_Find("hp"), ARRAY_INDEX_NONE, &hp);
    Variable_Global_Set(Code_Variable_Find("name"), ARRAY_INDEX_NONE, &name);
    VMValue_Free(&name);
    {
        IBuffer b(1024, eBuffer_Grow, 1);
        if (SavedGame_SaveToBuffer(&b)) seeds.push_back({"globals", Written(b)});
    }
    Variable_Global_Init();
    return seeds;
}

SeedList Seeds_DsTexts()
{
    SeedList seeds;
    VMValue one = Real(1), two = Text("two"), three = Real(-3.25);
    {
        CDS_Stack s;
        s.Push(&one);
        s.Push(&two);
        std::string t;
        s.WriteText(&t);
        AddText(seeds, "stack", t);
    }
    {
        CDS_Queue q;
        q.Enqueue(&one);
        q.Enqueue(&two);
        q.Enqueue(&three);
        std::string t;
        q.WriteText(&t);
        AddText(seeds, "queue", t);
    }
    {
        CDS_List l;
        l.Add(&two);
        l.Add(&three);
        std::string t;
        l.WriteText(&t);
        AddText(seeds, "list", t);
    }
    {
        CDS_Priority p;
        p.Add(&two, &one);
        p.Add(&three, &three);
        std::string t;
        p.WriteText(&t);
        AddText(seeds, "priority", t);
    }
    {
        CDS_Grid g(2, 2);
        g.Set(0, 0, &one);
        g.Set(1, 1, &two);
        std::string t;
        g.WriteText(&t);
        AddText(seeds, "grid", t);
    }
    {
        CDS_Map m(16);
        m.Add(&two, &one);
        m.Add(&one, &three);
        std::string t;
        m.WriteText(&t);
        AddText(seeds, "map", t);
        m.Destroy();
    }
    VMValue_Free(&two);
    Ds_FreeAll();
    return seeds;
}

SeedList Seeds_JsonTexts()
{
    const char* texts[] = {
        R"({"name":"seed","score":12.5,"alive":true,"none":null})",
        R"({"list":[1,2,{"deep":[3,"four"]}],"escaped":"a\"b\\c\u00e9\n"})",
        R"({ "nested" : { "map" : { "empty" : {} , "array" : [] } }, "number" : -1.5e3 })",
    };
    SeedList seeds;
    for (size_t i = 0; i < std::size(texts); ++i)
        seeds.push_back({"json-" + std::to_string(i), SeedBytes(texts[i], texts[i] + std::strlen(texts[i]))});
    return seeds;
}

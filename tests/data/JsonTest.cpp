/*
 * Pins the exact text that encoding a map gives and the maps that decoding a text gives. Maps and
 * lists are known by integer ids, and one holds another as a real value carrying that id plus a
 * flag bit in its kind. Decoded maps are mostly checked by encoding them again, so a wrong encoder
 * shows up in the decoding tests too. Two entry points are covered: Json_Decode, which falls back
 * to a "default" member, and JsonToDsMap, which reports failure instead.
 */
#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"
#include "data/codec/Json.h"

#include "support/BuiltinCall.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class JsonTest : public ::testing::Test
{
  protected:
    // The tests create maps and lists without destroying them, so this cleanup keeps their ids
    // from carrying over into the next test, even after an ASSERT has ended one early.
    ~JsonTest() override { Ds_FreeAll(); }

    static std::string Encode(int id)
    {
        std::string text;
        EXPECT_TRUE(DsMapToJson(id, &text));
        return text;
    }
    static int Decode(const CArg& arg) { return Json_Decode(&arg.Value()); }
    static void Put(int map, const CArg& key, const CArg& value)
    {
        DsMap_Get(map)->Add(&key.Value(), &value.Value());
    }
    // Builds a container reference: the id as a number, with the flag added to its kind. Without
    // the flag the encoder would have no sign that the number names a map or list.
    static CArg Marked(int id, uint32_t flag)
    {
        CArg v(id);
        v.Value().kind |= flag;
        return v;
    }
};

// What json_encode writes: json-c's spaced form, reals in its double form, its escapes,
// keys in the map's order; values without a JSON form are null.
TEST_F(JsonTest, EncodeGoldenTexts)
{
    const int empty = DsMap_Create();
    EXPECT_EQ(Encode(empty), "{ }");

    const int one = DsMap_Create();
    Put(one, "a", 1);
    EXPECT_EQ(Encode(one), "{ \"a\": 1.0 }");

    const int kinds = DsMap_Create();
    Put(kinds, "real", 0.1);
    Put(kinds, "text", "q\"b\\s/\n\t\x01");
    Put(kinds, "int64", CArg::Int64(5));
    Put(kinds, "undefined", CArg::Undefined());
    Put(kinds, 3.7, -2.5e300);
    // No map 999 exists, so the reference has nothing to follow and comes out as null. The real
    // key 3.7 above is written as "3".
    Put(kinds, "gone", Marked(999, VALUE_FLAG_MAP));
    EXPECT_EQ(Encode(kinds),
              "{ \"gone\": null, \"real\": 0.10000000000000001, \"text\": \"q\\\"b\\\\s\\/\\n\\t\\u0001\", "
              "\"int64\": null, \"3\": -2.5000000000000001e+300, \"undefined\": null }");

    const int inner = DsMap_Create();
    Put(inner, "k", "v");
    const int list = DsList_Create();
    DsList_Get(list)->Add(&CArg(1).Value());
    DsList_Get(list)->Add(&Marked(inner, VALUE_FLAG_MAP).Value());
    const int outer = DsMap_Create();
    Put(outer, "list", Marked(list, VALUE_FLAG_LIST));
    EXPECT_EQ(Encode(outer), "{ \"list\": [ 1.0, { \"k\": \"v\" } ] }");

    // An unknown id gives false, and the text that was empty before the call is still empty after
    // it.
    std::string text;
    EXPECT_FALSE(DsMapToJson(12345, &text));
    EXPECT_EQ(text, "");
}

// A map that holds itself (directly or through a list) is written once; the inner
// reference is null, so encoding always ends.
TEST_F(JsonTest, ContainerHoldingItselfIsCutOff)
{
    const int map = DsMap_Create();
    const int list = DsList_Create();
    Put(map, "self", Marked(map, VALUE_FLAG_MAP));
    Put(map, "list", Marked(list, VALUE_FLAG_LIST));
    // By the time the list is written, both the map and the list are already being written, so
    // both of its items become null. The map's "list" member is the first meeting with the list
    // and is therefore written out.
    DsList_Get(list)->Add(&Marked(map, VALUE_FLAG_MAP).Value());
    DsList_Get(list)->Add(&Marked(list, VALUE_FLAG_LIST).Value());
    EXPECT_EQ(Encode(map), "{ \"self\": null, \"list\": [ null, null ] }");
}

struct DecodeCase
{
    const char* name;
    const char* text;
    const char* encoded; // json_encode of the map json_decode made
};

// Each text is decoded and encoded again, so the expected column shows the map's key order and
// numbers as reals. A null member is dropped, but a null array item becomes 0.0 because the later
// items must keep their places. 9999999999 is held at the 32-bit maximum, 2147483647. The row with
// hello", "x": "y would yield two members if the text were pasted between quotes unescaped; it
// must stay one string.
TEST_F(JsonTest, DecodeCases)
{
    const DecodeCase cases[] = {
        {"object", "{\"a\": 1, \"b\": [true, null], \"c\": \"x\"}",
         "{ \"b\": [ 1.0, 0.0 ], \"c\": \"x\", \"a\": 1.0 }"},
        {"null member left out", "{\"a\": null, \"b\": 2.5}", "{ \"b\": 2.5 }"},
        {"integer as 32 bits", "{\"big\": 9999999999, \"neg\": -3}",
         "{ \"neg\": -3.0, \"big\": 2147483647.0 }"},
        {"array kept under default", " [1, 2] ", "{ \"default\": [ 1.0, 2.0 ] }"},
        {"plain text", "hello", "{ \"default\": \"hello\" }"},
        {"text that looks like keys", "hello\", \"x\": \"y",
         "{ \"default\": \"hello\\\", \\\"x\\\": \\\"y\" }"},
        {"array with trailing keys", "[1], \"x\": [2]", "{ \"default\": \"[1], \\\"x\\\": [2]\" }"},
        {"bad object", "{ \"a\": }", "{ \"default\": \"{ \\\"a\\\": }\" }"},
        {"object with trailing text", "{\"a\": 1} {\"b\": 2}",
         "{ \"default\": \"{\\\"a\\\": 1} {\\\"b\\\": 2}\" }"},
        {"empty", "", "{ \"default\": \"\" }"},
        // json-c keeps the last of two equal keys of one object.
        {"duplicate keys", "{\"a\": 1, \"a\": 2}", "{ \"a\": 2.0 }"},
        {"nested objects", "{\"m\": {\"n\": {\"o\": []}}}", "{ \"m\": { \"n\": { \"o\": [ ] } } }"},
    };
    for (const DecodeCase& c : cases)
    {
        const int id = Decode(c.text);
        ASSERT_GE(id, 0) << c.name;
        EXPECT_EQ(Encode(id), c.encoded) << c.name;
    }
}

TEST_F(JsonTest, DecodeMarksNestedContainersAndTakesRealsAsText)
{
    const int id = Decode("{\"a\": 1, \"b\": [true, null], \"c\": \"x\"}");
    CDS_Map* map = DsMap_Get(id);
    const DsMapEntry* b = map->Find(&CArg("b").Value());
    ASSERT_NE(b, nullptr);
    // The kind must match exactly: a plain real with the list flag. The list's id is the real
    // itself, hence the cast back to int below.
    EXPECT_EQ(b->value.kind, VALUE_REAL | VALUE_FLAG_LIST);
    const CDS_List* list = DsList_Get(int(b->value.real));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Size(), 2);
    EXPECT_EQ(list->GetItem(0)->real, 1.0);
    EXPECT_EQ(list->GetItem(1)->real, 0.0);

    // A real argument is first turned into text with two decimals, and "2.00" is then kept as a
    // string, not read as the number 2.
    const int real = Decode(2);
    EXPECT_EQ(Encode(real), "{ \"default\": \"2.00\" }");
    EXPECT_EQ(Decode(CArg::Undefined()), -1);
}

// Deeper than the nesting limit is not JSON the runner reads: it stays a text.
TEST_F(JsonTest, TooDeepNestingStaysText)
{
    // The brackets balance, so depth is the one thing that keeps this text from being read as an
    // array.
    std::string deep = std::string(JSON_NESTING_LIMIT + 10, '[') + std::string(JSON_NESTING_LIMIT + 10, ']');
    const int id = Decode(deep.c_str());
    const DsMapEntry* entry = DsMap_Get(id)->Find(&CArg("default").Value());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(VMValue_Kind(&entry->value), VALUE_STRING);
}

// Compares the second encoding with the first, not with the source text, since key order and the
// spelling of escapes may change on the first pass. The numbers include negative zero and the
// largest and smallest positive doubles.
TEST_F(JsonTest, RoundTrip)
{
    const char* texts[] = {
        "{ \"a\": 0.1, \"b\": [ 1.0, \"two\", { \"c\": -0.0 } ], \"d\": \"\\u00e9\\\"\" }",
        "{ \"x\": 1.7976931348623157e+308, \"y\": 4.9406564584124654e-324 }",
    };
    for (const char* text : texts)
    {
        const int first = JsonToDsMap(text, -1);
        ASSERT_GE(first, 0) << text;
        const std::string once = Encode(first);
        const int second = JsonToDsMap(once.c_str(), -1);
        EXPECT_EQ(Encode(second), once) << text;
    }
}

TEST_F(JsonTest, IntoAnExistingMapKeepsItsKeys)
{
    const int map = DsMap_Create();
    Put(map, "a", "old");
    // With a target map given, -1 is also the answer on success, as no new map was made; the
    // contents show that "b" arrived and "a" was not replaced.
    EXPECT_EQ(JsonToDsMap("{\"a\": \"new\", \"b\": 1}", map), -1);
    EXPECT_EQ(Encode(map), "{ \"b\": 1.0, \"a\": \"old\" }");
    // Here -1 asks for a new map, so -1 back means failure: an array or broken text gets no
    // "default" member on this path.
    EXPECT_EQ(JsonToDsMap("[1]", -1), -1);
    EXPECT_EQ(JsonToDsMap("{", -1), -1);
}

} // namespace

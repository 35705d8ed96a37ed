/*
 * Checks the script value type end to end: making, copying, indexing, comparing, converting,
 * printing, storing and freeing it. Small helpers build values and read them back, and the tests
 * then look at both the visible result and the array record behind it, with its owner, reference
 * count and rows. An array is shared on copy and cloned when a value other than its owner writes
 * to it, so the address of a value matters as much as its contents. Several tests compare the
 * memory manager's block count before and after, which requires freeing what was built before the
 * final comparison. The stored-form tests write to a buffer, rewind it and read it back.
 */
#include "data/buffer/ValueSerialise.h"
#include "runtime/Value.h"

#include "data/buffer/BufferBlock.h"
#include "support/FatalErrorCapture.h"
#include "support/TestBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Starts from a zero-filled value so that the spare word and the flag bits are defined before the
// setter runs. A real needs no freeing, so results can be used as temporaries.
VMValue Real(double real)
{
    VMValue value{};
    VMValue_SetReal(&value, real);
    return value;
}

// The caller owns the text behind the result and must pass it to VMValue_Free once. Plain struct
// copies of it share the same pointer and must not be freed as well.
VMValue String(const char* text)
{
    VMValue value{};
    VMValue_SetString(&value, text);
    return value;
}

// Packs row and column into the single index the element calls take. Row 0 gives the column
// itself, so a bare -1 passed as an index means row 0, column -1.
int32_t At(int row, int column)
{
    return row * ARRAY_ROW_STRIDE + column;
}

// VMValue_ToString hands over an allocated text, so it is copied into a std::string and released
// here. Callers can then compare texts without upsetting the block counts.
std::string Text(const VMValue& value)
{
    char* text = VMValue_ToString(&value);
    std::string result = text;
    MEM_FREE(text);
    return result;
}

// Takes the array by non-const pointer because a read can change the record: an array without an
// owner is claimed by the value it is read through. The element is freed after its number is
// taken, in case it held a text or an array.
double ElementReal(VMValue* array, int row, int column)
{
    VMValue element{};
    EXPECT_TRUE(VMValue_GetElement(&element, array, At(row, column)));
    double real = element.real;
    VMValue_Free(&element);
    return real;
}

} // namespace

TEST(Value, ZeroFilledValueIsRealZeroAndSixteenBytes)
{
    VMValue value{};
    EXPECT_EQ(VMValue_Kind(&value), VALUE_REAL);
    EXPECT_EQ(value.real, 0.0);
    EXPECT_EQ(sizeof(VMValue), 16u);
}

TEST(Value, FreeReleasesAndLeavesUndefinedWithSpareWordUntouched)
{
    int64_t blocks = MemoryManager::BlocksInUse();
    VMValue value = String("hello");
    // A marker in the spare word shows whether freeing rewrites the whole value or just the kind
    // and payload.
    value.reserved = 0x1234;
    value.kind |= 0; // strings carry no flags
    VMValue_Free(&value);
    EXPECT_EQ(value.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
    EXPECT_EQ(value.reserved, 0x1234u);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);

    VMValue flagged = Real(3);
    // A flagged real owns no memory, but its kind must still become plain undefined, with the flag
    // bit gone too.
    flagged.kind |= VALUE_FLAG_MAP;
    VMValue_Free(&flagged);
    EXPECT_EQ(flagged.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST(Value, CopyDuplicatesTextsKeepsFlagsAndSharesArrays)
{
    VMValue text = String("abc");
    VMValue copy{};
    VMValue_Copy(&copy, &text);
    EXPECT_NE(copy.str, text.str);
    EXPECT_STREQ(copy.str, "abc");

    VMValue flagged = Real(7);
    flagged.kind |= VALUE_FLAG_LIST;
    // The same destination is reused for each kind, so every copy must also release or replace
    // what the previous one left there.
    VMValue_Copy(&copy, &flagged); // frees the copied text first
    EXPECT_EQ(copy.kind, VALUE_REAL | VALUE_FLAG_LIST);
    EXPECT_EQ(copy.real, 7.0);

    VMValue pointer{};
    pointer.kind = VALUE_PTR;
    pointer.ptr = reinterpret_cast<void*>(0x123456789abcULL);
    VMValue_Copy(&copy, &pointer);
    EXPECT_EQ(copy.ptr, pointer.ptr);

    // Arrays are the exception to duplication: both values point to one record and its count rises
    // to 2. Each holder therefore has to be freed once.
    VMValue array{};
    VMValue one = Real(1);
    VMValue_SetElement(&array, &one, At(0, 0));
    VMValue shared{};
    VMValue_Copy(&shared, &array);
    EXPECT_EQ(shared.arr, array.arr);
    EXPECT_EQ(array.arr->refCount, 2);

    VMValue_Free(&shared);
    VMValue_Free(&array);
    VMValue_Free(&text);
}

TEST(Value, CopyOnWriteClonesForNonOwnerAndWritesInPlaceForOwner)
{
    VMValue owner{};
    VMValue one = Real(1);
    VMValue_SetElement(&owner, &one, At(0, 0));
    // The record stores the address of the value that owns it. Moving or reusing that variable
    // would change how later writes behave.
    ASSERT_EQ(owner.arr->owner, &owner);

    VMValue copy{};
    VMValue_Copy(&copy, &owner);
    // Kept so that later checks can tell whether a write stayed in the same record or moved to a
    // clone.
    ValueArray* shared = owner.arr;

    // The owner writes in place; the copy sees it.
    VMValue two = Real(2);
    VMValue_SetElement(&owner, &two, At(0, 0));
    EXPECT_EQ(owner.arr, shared);
    EXPECT_EQ(ElementReal(&copy, 0, 0), 2.0);

    // The copy writes: it clones first and the owner keeps its value.
    VMValue three = Real(3);
    VMValue_SetElement(&copy, &three, At(0, 0));
    EXPECT_NE(copy.arr, shared);
    EXPECT_EQ(copy.arr->owner, &copy);
    // The clone takes the copy's reference away from the shared record, leaving the first owner's
    // reference alone.
    EXPECT_EQ(shared->refCount, 1);
    EXPECT_EQ(ElementReal(&owner, 0, 0), 2.0);
    EXPECT_EQ(ElementReal(&copy, 0, 0), 3.0);

    VMValue_Free(&copy);
    VMValue_Free(&owner);
}

TEST(Value, CopyOnWriteOfTwoDimensionalArrayKeepsEveryRow)
{
    VMValue grid{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
        {
            // Each cell encodes its position, 10 * row + column, so a row lost or swapped by the
            // clone shows in the text.
            VMValue cell = Real(i * 10 + j);
            VMValue_SetElement(&grid, &cell, At(i, j));
        }
    VMValue copy{};
    VMValue_Copy(&copy, &grid);
    VMValue changed = Real(-1);
    // One cell in the last row is changed through the non-owner. The clone must carry over all
    // three rows, not just the one being written.
    VMValue_SetElement(&copy, &changed, At(2, 1));

    // Rows are printed with no separator between them: 0,1 then 10,11 then 20,21 gives
    // 0,110,1120,21.
    EXPECT_EQ(Text(grid), "{ 0,110,1120,21 }");
    EXPECT_EQ(Text(copy), "{ 0,110,1120,-1 }");
    EXPECT_EQ(copy.arr->rowCount, 3);
    VMValue_Free(&copy);
    VMValue_Free(&grid);
}

TEST(Value, FreeingTheOwnerLetsTheNextUserOwn)
{
    VMValue owner{};
    VMValue one = Real(1);
    VMValue_SetElement(&owner, &one, At(0, 0));
    VMValue other{};
    VMValue_Copy(&other, &owner);
    // Reaches the record directly, as the value that led to it is freed next. It stays valid
    // because the other value still holds a reference.
    ValueArray* shared = owner.arr;

    VMValue_Free(&owner);
    EXPECT_EQ(shared->owner, nullptr);
    EXPECT_EQ(shared->refCount, 1);

    VMValue read{};
    // Even a read claims an array that has no owner, so a later write through this value can go in
    // place instead of cloning.
    VMValue_GetElement(&read, &other, At(0, 0));
    EXPECT_EQ(shared->owner, &other);
    VMValue_Free(&other);
}

TEST(Value, WritingPastTheEndGrowsRowsAndZeroFills)
{
    VMValue array{};
    VMValue five = Real(5);
    // Writing at row 2, column 5 into an empty value has to create three rows, of which just the
    // last gets elements: 0, 0 and 6 long.
    VMValue_SetElement(&array, &five, At(2, 5));
    ASSERT_EQ(array.arr->rowCount, 3);
    EXPECT_EQ(array.arr->rows[0].length, 0);
    EXPECT_EQ(array.arr->rows[1].length, 0);
    ASSERT_EQ(array.arr->rows[2].length, 6);
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(array.arr->rows[2].elements[j].kind, static_cast<uint32_t>(VALUE_REAL));
    // The two empty rows leave no trace in the text, so it looks the same as a single row of six.
    EXPECT_EQ(Text(array), "{ 0,0,0,0,0,5 }");
    VMValue_Free(&array);
}

// Appending element by element (and row by row) is what scripts do in loops: it must not
// move the block on every write, yet lengths stay exact and nothing leaks.
TEST(Value, AppendingOneAtATimeMovesTheBlocksOnlyNowAndThen)
{
    const int64_t blocksBefore = MemoryManager::BlocksInUse();
    VMValue array{};
    int moves = 0;
    // Starting from null makes the first allocation count as a move.
    const VMValue* last = nullptr;
    for (int j = 0; j < 2000; ++j)
    {
        VMValue value = Real(j);
        VMValue_SetElement(&array, &value, At(0, j));
        if (array.arr->rows[0].elements != last) ++moves;
        last = array.arr->rows[0].elements;
        // Fetched again after the write, since growing the array can move the row table and leave
        // an older reference dangling.
        const ArrayRow& row = array.arr->rows[0];
        ASSERT_EQ(row.length, j + 1);
        // The recorded capacity covers the row and never passes its block.
        ASSERT_GE(row.capacity, row.length);
        ASSERT_LE(size_t(row.capacity) * sizeof(VMValue), MemoryManager::GetSize(row.elements));
    }
    // Doubling from one element needs 12 blocks to pass 2000 (1, 2, 4 up to 2048), while growing
    // by a fixed small step would go far over this bound.
    EXPECT_LE(moves, 12);
    int rowMoves = 0;
    const ArrayRow* lastRows = nullptr;
    // Starts at 1 because row 0 already exists. Doubling from one row reaches 512 in 9 steps,
    // within the bound of 10 checked below.
    for (int i = 1; i < 300; ++i)
    {
        VMValue value = Real(i);
        VMValue_SetElement(&array, &value, At(i, 0));
        if (array.arr->rows != lastRows) ++rowMoves;
        lastRows = array.arr->rows;
        ASSERT_EQ(array.arr->rowCount, i + 1);
    }
    EXPECT_LE(rowMoves, 10);
    // Growing the row table must carry the long first row along intact.
    EXPECT_EQ(array.arr->rows[0].elements[1999].real, 1999);
    EXPECT_EQ(array.arr->rows[299].length, 1);
    VMValue copy{};
    VMValue_DeepCopy(&copy, &array);
    EXPECT_EQ(copy.arr->rowCount, 300);
    EXPECT_EQ(copy.arr->rows[0].length, 2000);
    EXPECT_LE(size_t(copy.arr->rows[0].capacity) * sizeof(VMValue),
              MemoryManager::GetSize(copy.arr->rows[0].elements));
    EXPECT_TRUE(VMValue_Equal(&copy.arr->rows[0].elements[1999], &array.arr->rows[0].elements[1999]));
    VMValue_Free(&copy);
    VMValue_Free(&array);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocksBefore);
}

// Each expected record lists the set flag, row, column, row count and row length. At(4, 0) names a
// row that does not exist, so its length is reported as -1, while At(0, 5) reports the real length
// 3.
TEST(Value, ReadOutsideTheArrayFillsTheIndexError)
{
    VMValue array{};
    VMValue x = Real(1);
    for (int j = 0; j < 3; ++j)
        VMValue_SetElement(&array, &x, At(0, j));

    struct Case
    {
        int32_t index;
        ArrayIndexErrorInfo expected;
    } cases[] = {
        {At(0, 5), {true, 0, 5, 1, 3}},
        {At(4, 0), {true, 4, 0, 1, -1}},
        {-1, {true, 0, -1, 1, 3}},
    };
    for (const Case& c : cases)
    {
        // The error record is global, so it is cleared for each case; otherwise an earlier failure
        // could satisfy the checks.
        ArrayIndexError = {};
        VMValue out = String("stale"); // overwritten, not freed: keep the text to free it
        char* stale = out.str;
        EXPECT_FALSE(VMValue_GetElement(&out, &array, c.index));
        EXPECT_EQ(out.kind, static_cast<uint32_t>(VALUE_REAL));
        EXPECT_EQ(out.real, 0.0);
        EXPECT_TRUE(ArrayIndexError.set);
        EXPECT_EQ(ArrayIndexError.row, c.expected.row);
        EXPECT_EQ(ArrayIndexError.column, c.expected.column);
        EXPECT_EQ(ArrayIndexError.rowCount, c.expected.rowCount);
        EXPECT_EQ(ArrayIndexError.rowLength, c.expected.rowLength);
        MEM_FREE(stale);
    }
    VMValue_Free(&array);
}

// A negative index cannot be met by growing the array, unlike one past the end. It must fail
// before anything is resized, so the row count and length are checked as well as the error.
TEST(Value, NegativeWriteIsRefusedAndLeavesTheArray)
{
    VMValue array{};
    VMValue x = Real(1);
    VMValue_SetElement(&array, &x, At(0, 0));
    ArrayIndexError = {};
    EXPECT_FALSE(VMValue_SetElement(&array, &x, -5));
    EXPECT_TRUE(ArrayIndexError.set);
    EXPECT_EQ(ArrayIndexError.column, -5);
    EXPECT_EQ(array.arr->rowCount, 1);
    EXPECT_EQ(array.arr->rows[0].length, 1);
    VMValue_Free(&array);
}

// The first element write replaces the text with a new array. The block count at the end shows
// that the old text was released and not just overwritten.
TEST(Value, ElementWriteTurnsAStringIntoAnArray)
{
    int64_t blocks = MemoryManager::BlocksInUse();
    VMValue value = String("old text");
    VMValue seven = Real(7);
    VMValue_SetElement(&value, &seven, At(0, 0));
    EXPECT_EQ(VMValue_Kind(&value), VALUE_ARRAY);
    EXPECT_EQ(Text(value), "{ 7 }");
    VMValue_Free(&value);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(Value, WholeAssignmentSurvivesSelfAndNestedSources)
{
    VMValue text = String("keep");
    // ARRAY_INDEX_NONE assigns the whole value. With source and target the same, releasing the
    // target first would destroy the text about to be copied.
    VMValue_SetElement(&text, &text, ARRAY_INDEX_NONE);
    EXPECT_STREQ(text.str, "keep");

    // Assigning an element of the array to the array itself.
    VMValue array{};
    VMValue_SetElement(&array, &text, At(0, 0));
    // The source lies inside the block that the assignment releases, so its text must be secured
    // before the array goes.
    VMValue_SetElement(&array, &array.arr->rows[0].elements[0], ARRAY_INDEX_NONE);
    EXPECT_EQ(VMValue_Kind(&array), VALUE_STRING);
    EXPECT_STREQ(array.str, "keep");
    VMValue_Free(&array);
    VMValue_Free(&text);
}

TEST(Value, IndexingANonArrayIsFatalAndReadsTheWholeValue)
{
    // Must exist before the indexing call, since it collects the exit code and message of the
    // fatal error checked below.
    CFatalErrorCapture fatal;
    VMValue number = Real(4);
    VMValue out{};
    // The read still reports success and ignores the index, handing back the number itself.
    EXPECT_TRUE(VMValue_GetElement(&out, &number, At(0, 1)));
    EXPECT_EQ(out.real, 4.0);
    EXPECT_EQ(fatal.ExitCode(), EXIT_CODE_FATAL_ERROR);
    EXPECT_THAT(fatal.Output(), testing::HasSubstr("trying to index variable that is not an array"));
}

TEST(Value, DeepCopyClonesArraysAndReusesTextBlocks)
{
    VMValue array{};
    VMValue x = Real(1);
    VMValue_SetElement(&array, &x, At(0, 0));
    VMValue clone{};
    VMValue_DeepCopy(&clone, &array);
    EXPECT_NE(clone.arr, array.arr);
    // A deep copy gets its own record, owned by the destination at once, and leaves the source's
    // count at 1.
    EXPECT_EQ(clone.arr->owner, &clone);
    EXPECT_EQ(array.arr->refCount, 1);

    VMValue target = String("a longer old text");
    // The old text needs 18 bytes with its terminator and the new one 6, so the block is large
    // enough to be kept.
    char* block = target.str;
    VMValue shortText = String("short");
    VMValue_DeepCopy(&target, &shortText);
    EXPECT_EQ(target.str, block);
    EXPECT_STREQ(target.str, "short");

    VMValue_Free(&target);
    VMValue_Free(&shortText);
    VMValue_Free(&clone);
    VMValue_Free(&array);
}

TEST(Value, Equality)
{
    VMValue a = String("abc");
    VMValue b = String("abc");
    VMValue c = String("abd");
    VMValue nullText{};
    nullText.kind = VALUE_STRING;
    VMValue undefinedA{}, undefinedB{};
    undefinedA.kind = undefinedB.kind = VALUE_UNDEFINED;
    VMValue int32A{}, int32B{};
    int32A.kind = int32B.kind = VALUE_INT32;
    int32A.v32 = int32B.v32 = 9;
    VMValue array{};
    VMValue x = Real(1);
    VMValue_SetElement(&array, &x, At(0, 0));
    VMValue flagged = Real(1);
    flagged.kind |= VALUE_FLAG_MAP;

    // The cases hold plain struct copies that share texts and the array with the variables above,
    // without extra references. Just the originals are freed afterwards.
    struct Case
    {
        const char* name;
        VMValue left;
        VMValue right;
        bool equal;
    } cases[] = {
        {"reals within epsilon", Real(1), Real(1.000001), true},
        {"epsilon is strict", Real(1), Real(1.00001), false},
        {"same text", a, b, true},
        {"different text", a, c, false},
        {"null and text", nullText, a, false},
        {"two nulls", nullText, nullText, true},
        {"undefined", undefinedA, undefinedB, true},
        {"int32", int32A, int32B, true},
        {"kinds differ", int32A, Real(9), false},
        {"array with itself", array, array, false},
        {"flags not compared", flagged, Real(1), true},
    };
    // The loop variable hides the text value of the same name until the loop ends; the last free
    // below refers to the text again.
    for (const Case& c : cases)
        EXPECT_EQ(VMValue_Equal(&c.left, &c.right), c.equal) << c.name;

    VMValue_Free(&array);
    VMValue_Free(&a);
    VMValue_Free(&b);
    VMValue_Free(&c);
}

TEST(Value, TextForm)
{
    VMValue int64{};
    int64.kind = VALUE_INT64;
    int64.v64 = -9000000000LL;
    VMValue int32{};
    int32.kind = VALUE_INT32;
    int32.v32 = -12;
    VMValue undefined{};
    undefined.kind = VALUE_UNDEFINED;
    VMValue nullText{};
    nullText.kind = VALUE_STRING;
    VMValue nullArray{};
    nullArray.kind = VALUE_ARRAY;
    VMValue vec3{};
    vec3.kind = VALUE_VEC3;
    VMValue text = String("hi");

    // Whole reals print without decimals, others with two. The double nearest -1.005 is slightly
    // closer to zero, so it rounds to -1.00, and 1e20, though whole, is beyond the int64 range and
    // prints with decimals. A null array shows just the opening and closing parts, hence two
    // spaces.
    struct Case
    {
        VMValue value;
        const char* expected;
    } cases[] = {
        {Real(3), "3"},
        {Real(-0.0), "0"},
        {Real(2.5), "2.50"},
        {Real(-1.005), "-1.00"},
        {Real(1e20), "100000000000000000000.00"},
        {Real(std::nan("")), "NaN"},
        {Real(std::numeric_limits<double>::infinity()), "inf"},
        {text, "hi"},
        {nullText, ""},
        {int64, "-9000000000"},
        {int32, "-12"},
        {undefined, "undefined"},
        {nullArray, "{  }"},
        {vec3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.value), c.expected);
    VMValue_Free(&text);
}

TEST(Value, TextFormOfArraysRunsRowsTogetherAndNests)
{
    VMValue grid{};
    const double values[2][2] = {{1, 2}, {3, 4}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
        {
            VMValue cell = Real(values[i][j]);
            VMValue_SetElement(&grid, &cell, At(i, j));
        }
    EXPECT_EQ(Text(grid), "{ 1,23,4 }");

    VMValue outer{};
    VMValue label = String("a");
    VMValue_SetElement(&outer, &label, At(0, 0));
    // The outer array takes a reference to the grid, so both are freed at the end.
    VMValue_SetElement(&outer, &grid, At(0, 1));
    EXPECT_EQ(Text(outer), "{ a,{ 1,23,4 } }");

    // Longer than the first 256-byte block: the text grows.
    VMValue longArray{};
    std::string expected = "{ ";
    // A hundred four-digit numbers, 99 commas and 4 characters of brackets and spaces make 503
    // characters.
    for (int j = 0; j < 100; ++j)
    {
        VMValue cell = Real(1000 + j);
        VMValue_SetElement(&longArray, &cell, At(0, j));
        expected += (j > 0 ? "," : "") + std::to_string(1000 + j);
    }
    expected += " }";
    EXPECT_EQ(Text(longArray), expected);

    VMValue_Free(&longArray);
    VMValue_Free(&label);
    VMValue_Free(&outer);
    VMValue_Free(&grid);
}

TEST(Value, ArrayHoldingItselfIsWrittenOnceInEveryForm)
{
    int64_t blocks = MemoryManager::BlocksInUse();
    VMValue a{};
    VMValue one = Real(1);
    VMValue_SetElement(&a, &one, At(0, 0));
    // The owner writes in place: a now holds itself, twice.
    VMValue_SetElement(&a, &a, At(0, 1));
    VMValue_SetElement(&a, &a, At(0, 2));
    ASSERT_EQ(a.arr->rows[0].elements[1].arr, a.arr);
    // An array met again while it is still being printed becomes { ... }, which keeps the walk
    // finite.
    EXPECT_EQ(Text(a), "{ 1,{ ... },{ ... } }");

    CTestBuffer stored;
    VMValue_Serialise(&a, &stored);
    stored.Rewind();
    VMValue back{};
    ASSERT_TRUE(VMValue_Deserialise(&back, &stored));
    // The stored form cannot express a cycle, so each inner reference to the array comes back as
    // undefined.
    EXPECT_EQ(Text(back), "{ 1,undefined,undefined }");
    VMValue_Free(&back);

    // Breaking the cycle lets the array go.
    VMValue zero = Real(0);
    // The array holds two references to itself besides the variable's. Freeing the variable alone
    // would leave the count at 2 and the blocks in use.
    VMValue_SetElement(&a, &zero, At(0, 1));
    VMValue_SetElement(&a, &zero, At(0, 2));
    VMValue_Free(&a);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(Value, LongChainOfNestedArraysIsWrittenToTheLimitAndFreed)
{
    int64_t blocks = MemoryManager::BlocksInUse();
    VMValue chain = Real(7);
    for (int i = 0; i < 200000; ++i)
    {
        VMValue next{};
        // The new array takes its own reference to the previous level, and freeing the variable
        // then leaves exactly one holder per level.
        VMValue_SetElement(&next, &chain, At(0, 0));
        VMValue_Free(&chain);
        // A plain assignment moves the reference without counting it, which is why next is not
        // freed.
        chain = next;
    }
    std::string expected;
    // The limit counts the levels written out in full; the next one is shortened. A limit of 2
    // would give { { { ... } } }, and the innermost 7 is never reached.
    for (int i = 0; i < VALUE_NESTING_LIMIT; ++i)
        expected += "{ ";
    expected += "{ ... }";
    for (int i = 0; i < VALUE_NESTING_LIMIT; ++i)
        expected += " }";
    EXPECT_EQ(Text(chain), expected);

    // What is stored stops where the reader stops, so it reads back.
    CTestBuffer stored;
    VMValue_Serialise(&chain, &stored);
    stored.Rewind();
    VMValue back{};
    EXPECT_TRUE(VMValue_Deserialise(&back, &stored));
    VMValue_Free(&back);

    // With 200000 levels, a release that called itself once per level could exhaust the stack.
    VMValue_Free(&chain);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

// Fractions are cut toward zero before the range is judged, so 2147483647.9 still fits in 32 bits
// but 2147483648.0 does not. Values out of range, NaN and infinities give the type's minimum,
// because a plain C++ cast is undefined for them.
TEST(Value, RealToIntegerConversionsAreDefinedEverywhere)
{
    struct Case
    {
        double real;
        int32_t as32;
        int64_t as64;
    } cases[] = {
        {-2.7, -2, -2},
        {2147483647.9, 2147483647, 2147483647},
        {-2147483648.9, INT32_MIN, -2147483648LL},
        {2147483648.0, INT32_MIN, 2147483648LL},
        {1e30, INT32_MIN, INT64_MIN},
        {std::nan(""), INT32_MIN, INT64_MIN},
        {-std::numeric_limits<double>::infinity(), INT32_MIN, INT64_MIN},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Real_ToInt32(c.real), c.as32) << c.real;
        EXPECT_EQ(Real_ToInt64(c.real), c.as64) << c.real;
    }
}

// Built-ins read arguments through these without a kind test: a payload of another kind
// must never be taken for a number or a text.
TEST(Value, UncheckedNumberAndTextReadingsNeverReadAnotherKindsPayload)
{
    VMValue listId = Real(3.0);
    listId.kind |= VALUE_FLAG_LIST;
    VMValue int32 = {};
    int32.kind = VALUE_INT32;
    int32.v32 = -7;
    VMValue int64 = {};
    int64.kind = VALUE_INT64;
    int64.v64 = int64_t(1) << 40;
    VMValue text = String("12");
    VMValue nullText = {};
    nullText.kind = VALUE_STRING;
    VMValue undefined = {};
    undefined.kind = VALUE_UNDEFINED;
    // A leftover payload that must not leak out: the value has to read as 0 and as no text.
    undefined.v64 = 99;

    struct Case
    {
        const VMValue* value;
        bool isNumber;
        double number;
        const char* text;
    } cases[] = {
        {&listId, true, 3.0, nullptr},
        {&int32, true, -7.0, nullptr},
        {&int64, true, 1099511627776.0, nullptr},
        {&text, false, 0.0, "12"},
        {&nullText, false, 0.0, ""},
        {&undefined, false, 0.0, nullptr},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(VMValue_IsNumber(c.value), c.isNumber) << c.value->kind;
        EXPECT_EQ(VMValue_Number(c.value), c.number) << c.value->kind;
        const char* got = VMValue_Text(c.value);
        // Keeps two outcomes apart: a non-text value gives a null pointer, while a string with no
        // text gives an empty one.
        if (c.text == nullptr)
            EXPECT_EQ(got, nullptr) << c.value->kind;
        else
            EXPECT_STREQ(got, c.text) << c.value->kind;
    }
    VMValue_Free(&text);
}

TEST(ValueStoredForm, RoundTripsEveryKindWithItsPayload)
{
    VMValue int32{};
    int32.kind = VALUE_INT32;
    int32.v32 = -77;
    VMValue int64{};
    int64.kind = VALUE_INT64;
    int64.v64 = 0x123456789abcdefLL;
    VMValue mapId = Real(3);
    mapId.kind |= VALUE_FLAG_MAP;
    VMValue nullText{};
    nullText.kind = VALUE_STRING;
    VMValue undefined{};
    undefined.kind = VALUE_UNDEFINED;
    VMValue text = String("saved");
    VMValue grid{};
    VMValue_SetElement(&grid, &text, At(0, 0));
    // Rows of different lengths, with column 2 of row 1 written directly, also send zero-filled
    // gaps through the stored form.
    VMValue_SetElement(&grid, &int32, At(1, 2));
    VMValue nested{};
    VMValue_SetElement(&nested, &grid, At(0, 0));

    const VMValue* values[] = {&int32, &int64, &mapId, &nullText, &undefined, &text, &grid, &nested};
    for (const VMValue* original : values)
    {
        CTestBuffer buffer;
        VMValue_Serialise(original, &buffer);
        buffer.Rewind();
        VMValue back{};
        ASSERT_TRUE(VMValue_Deserialise(&back, &buffer)) << Text(*original);
        EXPECT_EQ(back.kind, original->kind);
        EXPECT_EQ(Text(back), Text(*original));
        // Texts and arrays hold pointers, which differ after reading. For other kinds the whole
        // 64-bit payload is compared, so an int32 must leave the unused half as zero.
        if (VMValue_Kind(original) != VALUE_ARRAY && VMValue_Kind(original) != VALUE_STRING)
        {
            EXPECT_EQ(back.v64, original->v64);
        }
        if (VMValue_Kind(&back) == VALUE_ARRAY)
        {
            // The reader must make the destination the owner, or its first write would clone the
            // array.
            EXPECT_EQ(back.arr->owner, &back);
        }
        // Leftover bytes would throw off whatever is read next from the same buffer.
        EXPECT_EQ(buffer.Remaining(), 0);
        VMValue_Free(&back);
    }
    VMValue_Free(&nested);
    VMValue_Free(&grid);
    VMValue_Free(&text);
}

TEST(ValueStoredForm, NullTextIsTheByte04AndArrayWithoutRecordHasNoRows)
{
    VMValue nullText{};
    nullText.kind = VALUE_STRING;
    CTestBuffer buffer;
    VMValue_Serialise(&nullText, &buffer);
    EXPECT_EQ(buffer.Length(), 6u); // kind, 0x04, NUL

    VMValue nullArray{};
    nullArray.kind = VALUE_ARRAY;
    CTestBuffer arrayBuffer;
    VMValue_Serialise(&nullArray, &arrayBuffer);
    EXPECT_EQ(arrayBuffer.Length(), 8u); // kind, row count 0
}

// Array words run kind, row count, then each row's length and elements. In the element cut short,
// a row of two holds a complete int32 5 and then a kind with no payload, so the part already built
// must be released. Huge counts have to be refused against the data that remains.
TEST(ValueStoredForm, BadStoredDataIsRefusedWithoutLeaks)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> words;
    } cases[] = {
        {"unknown kind", {9}},
        {"stray kind bits", {0x01000000}},
        {"negative row count", {VALUE_ARRAY, -1}},
        {"row count beyond the data", {VALUE_ARRAY, 1000000}},
        {"row length beyond the data", {VALUE_ARRAY, 1, 1000000}},
        {"element cut short", {VALUE_ARRAY, 1, 2, VALUE_INT32, 5, VALUE_INT32}},
        {"int64 cut short", {VALUE_INT64, 1}},
        {"empty", {}},
    };
    for (const Case& c : cases)
    {
        int64_t blocks = MemoryManager::BlocksInUse();
        CTestBuffer buffer;
        for (int32_t word : c.words)
            buffer.Append({word});
        buffer.Rewind();
        VMValue value{};
        EXPECT_FALSE(VMValue_Deserialise(&value, &buffer)) << c.name;
        EXPECT_EQ(value.kind, static_cast<uint32_t>(VALUE_UNDEFINED)) << c.name;
        EXPECT_EQ(MemoryManager::BlocksInUse(), blocks) << c.name;
    }

    // Nesting deeper than any game builds.
    CTestBuffer deep;
    // Each step adds an array of one row with one element, and the final undefined closes the
    // chain. The data is well formed, so depth is the sole reason to refuse it.
    for (int i = 0; i < 1000; ++i)
        deep.Append({VALUE_ARRAY, 1, 1});
    deep.Append({VALUE_UNDEFINED});
    deep.Rewind();
    int64_t blocks = MemoryManager::BlocksInUse();
    VMValue value{};
    EXPECT_FALSE(VMValue_Deserialise(&value, &deep));
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

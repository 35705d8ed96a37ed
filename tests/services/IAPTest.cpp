// In-app purchases with no store behind them.

#include "base/Console.h"
#include "data/ds/DsCommon.h"
#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"
#include "services/iap/IAP.h"

#include "support/BuiltinCall.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

// One string per event, in the order the events ran. It is a global because RecordEvent gets no
// argument through which it could reach a fixture.
std::vector<std::string> SeenEvents;

// What a handler of other-event 66 would see in iap_data, its keys in sorted order.
void RecordEvent()
{
    // The map is looked up while the event is running; once IAP_ProcessEvents returns,
    // DsMap_Get(IAPDataMap) gives null, so the fields have to be copied out here.
    CDS_Map* map = DsMap_Get(IAPDataMap);
    std::map<std::string, std::string> fields;
    for (const DsMapNode* node = map->FirstNode(); node; node = map->NextNode(node))
    {
        // A null text marks a value that is not a string. Such a value is written as a whole
        // number, so a status of -1 becomes "-1".
        const char* text = VMValue_Text(&node->entry->value);
        fields[VMValue_Text(&node->entry->key)] = text ? text : std::to_string(int(node->entry->value.real));
    }
    std::string seen;
    // Walking the std::map gives key order whatever order DsMap keeps, so a status event reads
    // "status=-1;type=0;" each time.
    for (const auto& [key, value] : fields)
        seen += key + "=" + value + ";";
    SeenEvents.push_back(seen);
}

// Runs each test on an empty builtin table and with RecordEvent as the event runner. Builtin
// functions, data structures and IAP state are globals, so the destructor has to undo what a test
// leaves behind or the next one would start from it.
class IAPTest : public ::testing::Test
{
  protected:
    IAPTest()
    {
        saved = BuiltinTable;
        BuiltinTable = {nullptr, 0, 0};
        InitIAPFunctions();
        IAP_SetEventRunner(RecordEvent);
        SeenEvents.clear();
    }
    ~IAPTest() override
    {
        IAP_SetEventRunner(nullptr);
        IAP_FreeAll();
        Ds_FreeAll();
        BuiltinFunction_FreeAll();
        // The saved table goes back last, so that BuiltinFunction_FreeAll above meets the table
        // this test filled and not the earlier one.
        BuiltinTable = saved;
    }
    BuiltinFunctionTable saved{};

    // Builds a list of two product maps and returns its id. The order matters: "gold" becomes
    // product 0 and "gems" product 1, which later tests expect as indexes. Each map goes into the
    // list as its plain id number, and each call makes a new list with new maps.
    int ProductList()
    {
        const int list = DsList_Create();
        for (const char* id : {"gold", "gems"})
        {
            const int map = DsMap_Create();
            DsMap_AddString(map, "id", id);
            DsMap_AddString(map, "title", "Title");
            DsMap_AddReal(map, "price", 1.5);
            VMValue v{};
            VMValue_SetReal(&v, map);
            DsList_Get(list)->Add(&v);
        }
        return list;
    }
};

// Checks the count and the first, ninth and last entries. The fixture emptied the table
// beforehand, so index 0 is the first name InitIAPFunctions adds.
TEST_F(IAPTest, RegistersTheFourteenNamesInOrder)
{
    ASSERT_EQ(BuiltinTable.count, 14);
    EXPECT_STREQ(BuiltinTable.items[0].name, "iap_activate");
    EXPECT_STREQ(BuiltinTable.items[8].name, "iap_purchase_details");
    EXPECT_STREQ(BuiltinTable.items[13].name, "iap_files_purchased");
}

// Follows one activation from status -2 (not activated) through 0 (waiting) to the store's answer
// of -1, then tries the product and purchase calls against that unavailable store.
TEST_F(IAPTest, ActivationReportsTheStoreUnavailableAfterOneStep)
{
    EXPECT_EQ(CallBuiltin("iap_status", {}).Real(), -2);
    CallBuiltin("iap_activate", {ProductList()});
    EXPECT_EQ(CallBuiltin("iap_status", {}).Real(), 0);
    // Activation only queues the answer; the event runs inside IAP_ProcessEvents, not inside the
    // builtin call.
    EXPECT_TRUE(SeenEvents.empty());
    IAP_ProcessEvents();
    EXPECT_EQ(CallBuiltin("iap_store_status", {}).Real(), -1);
    EXPECT_EQ(SeenEvents, (std::vector<std::string>{"status=-1;type=0;"}));
    EXPECT_EQ(DsMap_Get(IAPDataMap), nullptr); // the event's map is gone after its event
    // The answer has left the queue, so a second pass must not report it again.
    IAP_ProcessEvents();
    EXPECT_EQ(SeenEvents.size(), 1u);

    // The products answer what is known of them, unverified.
    const int details = DsMap_Create();
    EXPECT_EQ(CallBuiltin("iap_product_details", {"gems", details}).Real(), 1);
    VMValue key{};
    VMValue_SetString(&key, "price");
    // The list held the price as the real 1.5; the details map gives it back as text with two
    // decimals.
    EXPECT_STREQ(VMValue_Text(&DsMap_Get(details)->Find(&key)->value), "1.50");
    VMValue_Free(&key);
    // A number in place of the product id finds nothing and answers 0.
    EXPECT_EQ(CallBuiltin("iap_product_details", {5, details}).Real(), 0);

    // A purchase is refused by the unavailable store but keeps its slot.
    CConsoleCapture out(OutputConsole);
    // The result is the slot index, so 0 here is the first slot and not a failure. The unknown
    // product below gives -1 and takes no slot, which is why slot 1 has no details afterwards.
    EXPECT_EQ(CallBuiltin("iap_acquire", {"gold", "payload"}).Real(), 0);
    EXPECT_NE(out.Text().find("BILLING: Request ignored; Store is not available\n"), std::string::npos);
    EXPECT_EQ(CallBuiltin("iap_acquire", {"silver", ""}).Real(), -1);
    EXPECT_NE(out.Text().find("BILLING(R): Error, product silver does not exist\n"), std::string::npos);
    EXPECT_EQ(CallBuiltin("iap_purchase_details", {0, details}).Real(), 1);
    EXPECT_EQ(CallBuiltin("iap_purchase_details", {1, details}).Real(), 0);
    CallBuiltin("iap_acquire", {3, ""});
    EXPECT_NE(out.Text().find("Illegal argument to iap_acquire() - product_id must be a string"),
              std::string::npos);

    // Activating again appends the list again.
    CallBuiltin("iap_activate", {ProductList()});
    const int ids = DsList_Create();
    CallBuiltin("iap_enumerate_products", {ids});
    // Two products from each of the two activations make 4; repeated ids are not merged.
    EXPECT_EQ(DsList_Get(ids)->Size(), 4);
}

// Covers the queue of deferred requests: a consume made before the store has answered is held
// back, survives an "unavailable" answer and runs after a result arrives.
TEST_F(IAPTest, RequestsWhileActivatingWaitForTheStore)
{
    // Activation also takes JSON text, an object whose keys are the product ids. The product can
    // be read at once, before IAP_ProcessEvents has run.
    CallBuiltin("iap_activate", {"{\"gold\": {\"title\": \"Gold\"}}"});
    ASSERT_EQ(IAP_ProductCount(), 1);
    EXPECT_EQ(*IAP_Product(0)->id, "gold");
    EXPECT_EQ(*IAP_Product(0)->title, "Gold");
    CConsoleCapture out(OutputConsole);
    CallBuiltin("iap_consume", {"gold"});
    EXPECT_NE(out.Text().find("BILLING: Request deferred, store isn't available right now\n"),
              std::string::npos);
    // An unavailable store leaves the deferred request waiting; a restore result frees it.
    IAP_ProcessEvents();
    EXPECT_EQ(IAP_State(), IAP_UNAVAILABLE);
    IAP_PostResult(0);
    IAP_ProcessEvents();
    EXPECT_NE(out.Text().find("BILLING: Executing deferred request=2\n"), std::string::npos);
    // The freed consume is now under way with no consume data posted for it, so the state is busy
    // and not ready.
    EXPECT_EQ(IAP_State(), IAP_BUSY);
    EXPECT_EQ(SeenEvents.back(), "result=0;type=4;");
}

// A store that answered activation: ready, with the two products of the list.
class IAPStoreTest : public IAPTest
{
  protected:
    // Status 0 is posted after the platform's own -1 has been processed, so it is the last word
    // and leaves the state at IAP_READY. The clear then drops the set-up events, and tests compare
    // only their own.
    IAPStoreTest()
    {
        CallBuiltin("iap_activate", {ProductList()});
        IAP_ProcessEvents(); // this platform's own "unavailable"
        IAP_PostStoreStatus(0);
        IAP_ProcessEvents();
        SeenEvents.clear();
    }

    // Reads one field of a map as text, with "(none)" for a missing key. Numbers go through
    // int64_t, so a time that had not been clamped, such as 1.7e12, would show up as itself.
    std::string Field(int mapId, const char* key)
    {
        VMValue k{};
        VMValue_SetString(&k, key);
        const DsMapEntry* entry = DsMap_Get(mapId)->Find(&k);
        VMValue_Free(&k);
        if (!entry) return "(none)";
        const char* text = VMValue_Text(&entry->value);
        return text ? text : std::to_string(int64_t(entry->value.real));
    }
};

TEST_F(IAPStoreTest, ProductDataVerifiesOrAddsTheProduct)
{
    ASSERT_EQ(IAP_State(), IAP_READY);
    EXPECT_TRUE(IAP_PostProductData(R"({"productId": "gems", "title": "Gems", "price": "$2",
        "description": "Shiny", "type": "inapp", "price_currency_code": "USD", "extra": 7})"));
    EXPECT_TRUE(IAP_PostProductData(R"({"productId": "ruby", "title": 5})"));
    // Posting checks only that the report is a well-formed object. The missing id shows up later,
    // as index -1 in the event.
    EXPECT_TRUE(IAP_PostProductData(R"({"title": "no id"})"));
    EXPECT_TRUE(SeenEvents.empty()); // posting only queues
    IAP_ProcessEvents();
    // "gems" is already product 1 and keeps that index, "ruby" is unknown and is appended as 2,
    // and the report without an id adds nothing, so the count below is 3.
    EXPECT_EQ(SeenEvents,
              (std::vector<std::string>{"index=1;product=gems;type=1;", "index=2;product=ruby;type=1;",
                                        "index=-1;product=0;type=1;"}));
    const int details = DsMap_Create();
    ASSERT_EQ(CallBuiltin("iap_product_details", {"gems", details}).Real(), 1);
    EXPECT_EQ(Field(details, "title"), "Gems");
    EXPECT_EQ(Field(details, "price"), "$2");
    EXPECT_EQ(Field(details, "description"), "Shiny");
    EXPECT_EQ(Field(details, "type"), "inapp");
    EXPECT_EQ(Field(details, "verified"), "1");
    ASSERT_EQ(IAP_ProductCount(), 3);
    EXPECT_FALSE(IAP_Product(2)->title); // a number is not a title
    EXPECT_TRUE(IAP_Product(2)->verified);
    EXPECT_FALSE(IAP_Product(0)->verified);
}

// Takes a purchase from acquire to its report, then checks how reports that name no usable slot
// find one.
TEST_F(IAPStoreTest, PurchaseDataFillsTheSlotAndFreesTheStore)
{
    ASSERT_EQ(CallBuiltin("iap_acquire", {"gold", "p"}).Real(), 0);
    EXPECT_EQ(IAP_State(), IAP_BUSY);
    CConsoleCapture out(OutputConsole);
    CallBuiltin("iap_consume", {"gems"}); // waits for the purchase to end
    EXPECT_NE(out.Text().find("BILLING: Request deferred"), std::string::npos);

    // The acquire's slot is kept though the case differs; the time is clamped into int32.
    EXPECT_TRUE(IAP_PostPurchaseData(R"({"orderId": "o1", "productId": "GOLD", "purchaseToken": "t1",
        "developerPayload": "p", "receipt": "r", "purchaseState": 0, "response": 7,
        "purchaseTime": 1.7e12, "purchaseIndex": 0})"));
    IAP_ProcessEvents();
    // The response code is handed on to the event as it came; the cases below show 0 when the
    // report has none.
    EXPECT_EQ(SeenEvents, (std::vector<std::string>{"index=0;response=7;type=2;"}));
    EXPECT_NE(out.Text().find("BILLING: Executing deferred request=2\n"), std::string::npos);
    EXPECT_EQ(IAP_State(), IAP_BUSY); // the consume now runs

    const int details = DsMap_Create();
    // A purchase can be looked up by its order id as well as by its slot index.
    ASSERT_EQ(CallBuiltin("iap_purchase_details", {"o1", details}).Real(), 1);
    EXPECT_EQ(Field(details, "product"), "GOLD");
    EXPECT_EQ(Field(details, "token"), "t1");
    EXPECT_EQ(Field(details, "payload"), "p");
    EXPECT_EQ(Field(details, "receipt"), "r");
    EXPECT_EQ(Field(details, "status"), "0");
    EXPECT_EQ(Field(details, "time"), "2147483647");

    // Without a matching slot: the order id, then a purchased one of the product, then a new slot.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"orderId": "o1", "productId": "gold", "purchaseState": 0, "purchaseIndex": 9})",
         "index=0;response=0;type=2;"},
        {R"({"productId": "gold", "purchaseState": 0})", "index=0;response=0;type=2;"},
        {R"({"productId": "gems", "orderId": "o2"})", "index=1;response=0;type=2;"},
        {R"({"purchaseIndex": 40, "response": 3})", "index=-1;response=3;type=2;"},
    };
    // Each case builds on the slots left by those before it. Index 9 matches nothing, so "o1"
    // leads to slot 0; the second finds the purchased gold there; "gems" has no purchase yet and
    // opens slot 1; the last names no product and gets -1.
    for (const auto& [json, seen] : cases)
    {
        SeenEvents.clear();
        EXPECT_TRUE(IAP_PostPurchaseData(json));
        IAP_ProcessEvents();
        EXPECT_EQ(SeenEvents, std::vector<std::string>{seen}) << json;
    }
    // Slot 2 must not exist, as the report without a product opened none.
    EXPECT_EQ(CallBuiltin("iap_purchase_details", {2, details}).Real(), 0);
}

TEST_F(IAPStoreTest, ConsumeDataInvalidatesThePurchasesWithItsToken)
{
    for (const char* token : {"t1", "t2"})
    {
        const int slot = int(CallBuiltin("iap_acquire", {"gold", ""}).Real());
        // The slot from acquire goes into the report as purchaseIndex. Without it the second
        // report would match the purchased gold already in slot 0, and slot 1 would never get
        // "t2".
        IAP_PostPurchaseData((R"({"productId": "gold", "purchaseState": 0, "purchaseIndex": )" +
                              std::to_string(slot) + R"(, "purchaseToken": ")" + token + "\"}")
                                 .c_str());
        // Processing the report ends the purchase, so the next acquire starts with a store that is
        // not busy.
        IAP_ProcessEvents();
    }
    ASSERT_NE(IAP_Purchase(1), nullptr);
    SeenEvents.clear();
    CConsoleCapture out(OutputConsole);
    CallBuiltin("iap_consume", {"gold"});
    EXPECT_EQ(IAP_State(), IAP_BUSY);
    IAP_PostConsumeData(R"({"productId": "gold", "consumed": true})"); // no token names no purchase
    IAP_PostConsumeData(R"({"productId": "gold", "token": "t1", "consumed": "TRUE"})");
    // The text "TRUE" counts as consumed and "no" does not, so "t2" keeps its purchase although
    // its token matches.
    IAP_PostConsumeData(R"({"productId": "gold", "token": "t2", "consumed": "no"})");
    IAP_ProcessEvents();
    EXPECT_EQ(SeenEvents,
              (std::vector<std::string>{"consumed=1;product=gold;type=3;", "consumed=1;product=gold;type=3;",
                                        "consumed=0;product=gold;type=3;"}));
    EXPECT_NE(out.Text().find("BILLING(R): Product gold has been consumed\n"), std::string::npos);
    EXPECT_NE(out.Text().find("BILLING(R): Invalidating purchase 0\n"), std::string::npos);
    // Both purchases are of gold, so this shows that the token picks the purchase and not the
    // product.
    EXPECT_EQ(out.Text().find("Invalidating purchase 1"), std::string::npos);
    EXPECT_EQ(IAP_Purchase(0), nullptr);
    EXPECT_NE(IAP_Purchase(1), nullptr);
    EXPECT_EQ(IAP_State(), IAP_READY);
    EXPECT_EQ(CallBuiltin("iap_acquire", {"gems", ""}).Real(), 0); // the emptied slot is reused
}

TEST_F(IAPStoreTest, DamagedReportsAreRefusedAndPostNothing)
{
    // The nesting is one level too deep but the braces balance, so depth is the sole reason to
    // refuse it.
    std::string deep;
    for (int i = 0; i < IAP_REPORT_DEPTH + 1; ++i)
        deep += R"({"a":)";
    deep += "1" + std::string(IAP_REPORT_DEPTH + 1, '}');
    // One whole object, one byte over the limit.
    const std::string prefix = R"({"productId": ")";
    // The 2 stands for the closing quote and brace: prefix, filling and those two add up to
    // IAP_REPORT_LIMIT + 1 bytes.
    const std::string huge = prefix + std::string(IAP_REPORT_LIMIT + 1 - prefix.size() - 2, 'x') + "\"}";
    const char* reports[] = {"",
                             "not json",
                             R"({"productId": "gold")",
                             R"(["productId", "gold"])",
                             R"("gold")",
                             R"({"productId": "gold"} {"x": 1})",
                             deep.c_str(),
                             huge.c_str(),
                             nullptr};
    bool (*posts[])(const char*) = {IAP_PostProductData, IAP_PostPurchaseData, IAP_PostConsumeData};
    const char* lines[] = {"BILLING: FATAL ERROR Product details data malformed ",
                           "BILLING: FATAL ERROR Purchase data malformed ",
                           "BILLING: FATAL ERROR Consume data malformed "};
    // The two arrays run in parallel: lines[p] is how the log line of posts[p] must begin.
    for (int p = 0; p < 3; ++p)
        for (const char* report : reports)
        {
            CConsoleCapture out(OutputConsole);
            EXPECT_FALSE(posts[p](report))
                << p << ": " << std::string(report ? report : "null").substr(0, 40);
            // rfind with position 0 can match only at the start, so this is a "starts with" test.
            EXPECT_EQ(out.Text().rfind(lines[p], 0), 0u) << out.Text().substr(0, 80);
            EXPECT_LT(out.Text().size(), 1024u); // a huge report is cut short in the log
        }
    {
        CConsoleCapture out(OutputConsole);
        IAP_PostPurchaseData("oops");
        // A short report is logged whole, after the fixed text and before the newline.
        EXPECT_EQ(out.Text(), "BILLING: FATAL ERROR Purchase data malformed oops\n");
    }
    // Had a refused report been queued after all, its event would run here.
    IAP_ProcessEvents();
    EXPECT_TRUE(SeenEvents.empty());
    EXPECT_EQ(IAP_ProductCount(), 2);
    EXPECT_EQ(IAP_State(), IAP_READY);
    // Trailing white space is still one document.
    EXPECT_TRUE(IAP_PostProductData("{\"productId\": \"gold\"} \n"));
}

} // namespace

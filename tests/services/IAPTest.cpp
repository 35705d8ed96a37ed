// In-app purchases with no store behind them.

#include "base/Console.h"
#include "data/ds/DsCommon.h"
#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"
#include "services/iap/IAP.h"

#include "support/BuiltinCall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<std::string> SeenEvents;

// What a handler of other-event 66 would see in iap_data.
void RecordEvent()
{
    CDS_Map* map = DsMap_Get(IAPDataMap);
    std::string fields;
    for (const DsMapNode* node = map->FirstNode(); node; node = map->NextNode(node))
        fields += std::string(VMValue_Text(&node->entry->key)) + "=" +
                  std::to_string(int(node->entry->value.real)) + ";";
    SeenEvents.push_back(fields);
}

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
        BuiltinTable = saved;
    }
    BuiltinFunctionTable saved{};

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

TEST_F(IAPTest, RegistersTheFourteenNamesInOrder)
{
    ASSERT_EQ(BuiltinTable.count, 14);
    EXPECT_STREQ(BuiltinTable.items[0].name, "iap_activate");
    EXPECT_STREQ(BuiltinTable.items[8].name, "iap_purchase_details");
    EXPECT_STREQ(BuiltinTable.items[13].name, "iap_files_purchased");
}

TEST_F(IAPTest, ActivationReportsTheStoreUnavailableAfterOneStep)
{
    EXPECT_EQ(CallBuiltin("iap_status", {}).Real(), -2);
    CallBuiltin("iap_activate", {ProductList()});
    EXPECT_EQ(CallBuiltin("iap_status", {}).Real(), 0);
    EXPECT_TRUE(SeenEvents.empty());
    IAP_ProcessEvents();
    EXPECT_EQ(CallBuiltin("iap_store_status", {}).Real(), -1);
    EXPECT_EQ(SeenEvents, (std::vector<std::string>{"type=0;status=-1;"}));
    EXPECT_EQ(DsMap_Get(IAPDataMap), nullptr); // the event's map is gone after its event
    IAP_ProcessEvents();
    EXPECT_EQ(SeenEvents.size(), 1u);

    // The products answer what is known of them, unverified.
    const int details = DsMap_Create();
    EXPECT_EQ(CallBuiltin("iap_product_details", {"gems", details}).Real(), 1);
    VMValue key{};
    VMValue_SetString(&key, "price");
    EXPECT_STREQ(VMValue_Text(&DsMap_Get(details)->Find(&key)->value), "1.50");
    VMValue_Free(&key);
    EXPECT_EQ(CallBuiltin("iap_product_details", {5, details}).Real(), 0);

    // A purchase is refused by the unavailable store but keeps its slot.
    CConsoleCapture out(OutputConsole);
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
    EXPECT_EQ(DsList_Get(ids)->Size(), 4);
}

TEST_F(IAPTest, RequestsWhileActivatingWaitForTheStore)
{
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
    EXPECT_EQ(IAP_State(), IAP_BUSY);
    EXPECT_EQ(SeenEvents.back(), "type=4;result=0;");
}

} // namespace

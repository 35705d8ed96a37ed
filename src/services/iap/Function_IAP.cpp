// The in-app purchase built-ins.

#include "data/codec/Json.h"
#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "services/iap/IAP.h"

#include "base/Console.h"

#include <iterator>
#include <mutex>

namespace
{
// The rows that use this are registered with ANY, so the exact count is settled here. On false the
// error has been reported, and the caller returns with its result untouched.
bool CountIs(int argc, int count)
{
    if (argc == count) return true;
    ReportRuntimeError("Illegal argument count");
    return false;
}

// Takes each real item from 0 up as the id of a ds_map describing one product. A list of 3, "x",
// -1 and 7 therefore adds two products, from maps 3 and 7; a missing list adds none.
void LoadProductsFromList(int listId)
{
    const CDS_List* list = DsList_Get(listId);
    if (!list) return;
    for (int i = 0; i < list->Size(); ++i)
    {
        const VMValue* item = list->GetItem(i);
        if (!item || (item->kind & VALUE_KIND_MASK) != VALUE_REAL || item->real < 0) continue;
        IAP_AddProduct()->FromMap(static_cast<int>(item->real));
    }
}

// Reads the text as one map keyed by product id, with the id of a detail map as value: key "gem"
// with the real 5 adds product "gem" and fills it from map 5. A value of another kind still adds
// the product, with only its id.
void LoadProductsFromJson(const VMValue* text)
{
    const int mapId = Json_Decode(text);
    CDS_Map* map = DsMap_Get(mapId);
    if (!map) return;
    for (const DsMapNode* node = map->FirstNode(); node; node = map->NextNode(node))
    {
        IAPProduct* product = IAP_AddProduct();
        // The key goes in first, so a text "id" inside the detail map replaces it.
        if (const char* key = VMValue_Text(&node->entry->key)) product->id = std::string(key);
        const VMValue& value = node->entry->value;
        if ((value.kind & VALUE_KIND_MASK) == VALUE_REAL && value.real >= 0)
            product->FromMap(static_cast<int>(value.real));
    }
    // FromMap has copied the texts into the products, so nothing here needs the decoded map any
    // more.
    map->Clear();
    DsMap_DestroyId(mapId);
}

void F_IapActivate(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc < 1) return;
    if (VMValue_Text(&args[0]))
        LoadProductsFromJson(&args[0]);
    else
        LoadProductsFromList(Arg_GetInt32(args, 0));
    // Products are in the table before the request goes out, whatever the store state then does
    // with it.
    IAP_SubmitRequest({IAP_REQUEST_ACTIVATE, std::nullopt, std::nullopt, -1});
}

void F_IapStatus(VMValue* result, CInstance*, CInstance*, int argc, VMValue*)
{
    if (CountIs(argc, 0)) VMValue_SetReal(result, IAP_State());
}

void F_IapAcquire(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CountIs(argc, 2)) return;
    const char* id = VMValue_Text(&args[0]);
    if (!id)
    {
        ReportRuntimeError("Illegal argument to iap_acquire() - product_id must be a string");
        return;
    }
    if (IAP_FindProduct(id) < 0)
    {
        OutputConsole->Output("BILLING(R): Error, product %s does not exist\n", id);
        VMValue_SetReal(result, -1);
        return;
    }
    // The slot exists before the request so that a later purchase report can name it by
    // "purchaseIndex". Until then its state is -2, and the game already holds its number.
    const int slot = IAP_NewPurchase();
    IAP_Purchase(slot)->product = std::string(id);
    IAPRequest request{IAP_REQUEST_ACQUIRE, std::string(id), std::nullopt, slot};
    if (const char* payload = VMValue_Text(&args[1])) request.payload = std::string(payload);
    IAP_SubmitRequest(request);
    VMValue_SetReal(result, slot);
}

void F_IapConsume(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CountIs(argc, 1)) return;
    const char* id = VMValue_Text(&args[0]);
    if (!id)
    {
        ReportRuntimeError("Illegal argument to iap_consume() - product_id must be a string");
        return;
    }
    if (IAP_FindProduct(id) < 0)
    {
        OutputConsole->Output("BILLING(R): Error, product %s does not exist\n", id);
        return;
    }
    // Nothing leaves the purchase table here; OnConsumeData empties the slot once a report
    // confirms the product and token.
    IAP_SubmitRequest({IAP_REQUEST_CONSUME, std::string(id), std::nullopt, -1});
}

void F_IapEnumerateProducts(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CountIs(argc, 1)) return;
    CDS_List* list = DsList_Get(Arg_GetInt32(args, 0));
    if (!list)
    {
        ReportRuntimeError("Data structure with index does not exist.");
        return;
    }
    for (int i = 0; i < IAP_ProductCount(); ++i)
    {
        VMValue id{};
        // A product without an id is added as an empty text, so that in a list that started empty
        // each position equals the product's index.
        const IAPText& text = IAP_Product(i)->id;
        VMValue_SetString(&id, text ? text->c_str() : "");
        list->Add(&id);
        VMValue_Free(&id);
    }
}

void F_IapRestoreAll(VMValue*, CInstance*, CInstance*, int argc, VMValue*)
{
    if (CountIs(argc, 0)) IAP_SubmitRequest({IAP_REQUEST_RESTORE, std::nullopt, std::nullopt, -1});
}

// A real names an index, a text the first product (or order id) equal to it.
void F_IapProductDetails(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CountIs(argc, 2)) return;
    const char* id = VMValue_Text(&args[0]);
    // An unknown text gives -1, for which IAP_Product answers null, so it ends like an index out
    // of range: result and map stay as they are.
    const int index = id ? IAP_FindProduct(id) : Arg_GetInt32(args, 0);
    IAPProduct* product = IAP_Product(index);
    if (!product) return;
    // Details can only arrive with a later event, so the map below is filled with what is known
    // now and "verified" 0.
    if (!product->verified) IAP_SubmitRequest({IAP_REQUEST_PRODUCT_DETAILS, product->id, std::nullopt, -1});
    product->ToMap(Arg_GetInt32(args, 1));
    VMValue_SetReal(result, 1);
}

void F_IapPurchaseDetails(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CountIs(argc, 2)) return;
    const char* order = VMValue_Text(&args[0]);
    const IAPPurchase* purchase =
        IAP_Purchase(order ? IAP_FindPurchaseByOrder(order) : Arg_GetInt32(args, 0));
    if (!purchase) return;
    purchase->ToMap(Arg_GetInt32(args, 1));
    VMValue_SetReal(result, 1);
}

void F_IapDeprecated(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    ShowError("IAP routine has been deprecated", true);
}

constexpr int ANY = BUILTIN_ARGC_ANY;

const BuiltinRow IAPRows[] = {
    {"iap_activate", F_IapActivate, ANY},
    {"iap_status", F_IapStatus, ANY},
    {"iap_store_status", F_IapStatus, ANY},
    {"iap_acquire", F_IapAcquire, ANY},
    {"iap_consume", F_IapConsume, ANY},
    {"iap_enumerate_products", F_IapEnumerateProducts, ANY},
    {"iap_restore_all", F_IapRestoreAll, ANY},
    {"iap_product_details", F_IapProductDetails, ANY},
    {"iap_purchase_details", F_IapPurchaseDetails, ANY},
    {"iap_event_queue", F_IapDeprecated, 0},
    {"iap_product_status", F_IapDeprecated, 1},
    {"iap_is_downloaded", F_IapDeprecated, 1},
    {"iap_product_files", F_IapDeprecated, 2},
    {"iap_files_purchased", F_IapDeprecated, 0},
};
// A row added or removed stops the build until this number is changed with it.
static_assert(std::size(IAPRows) == 14);
} // namespace

void InitIAPFunctions()
{
    BuiltinFunction_RegisterRows(IAPRows);
}

// In-app purchases: the product and purchase tables, the store state, the requests a store
// back end executes and the events it reports, which reach the game as other-event 66 with
// the event's ds_map in iap_data. No store exists on this platform: activation reports the
// store unavailable and every other operation does nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct json_object;

enum IAPStoreState : int32_t
{
    IAP_NEVER_ACTIVATED = -2,
    IAP_UNAVAILABLE = -1,
    IAP_ACTIVATING = 0,
    IAP_READY = 1,
    IAP_BUSY = 2,
    IAP_RESTORING = 3,
};

enum IAPRequestType
{
    IAP_REQUEST_ACTIVATE = 0,
    IAP_REQUEST_ACQUIRE = 1,
    IAP_REQUEST_CONSUME = 2,
    IAP_REQUEST_PRODUCT_DETAILS = 3,
    IAP_REQUEST_RESTORE = 4,
};

using IAPText = std::optional<std::string>;

struct IAPProduct
{
    IAPText id, title, description, price, type;
    bool verified = false;

    // "id", "title", "description", "price" (a real written with two decimals), "type" or,
    // without it, "itemType"; missing keys leave fields as they are.
    void FromMap(int mapId);
    // Clears the map, then "id", the other texts present, and "verified".
    void ToMap(int mapId) const;
    // The store's form: the string members "productId", "title", "price", "description" and
    // "type"; members of other kinds and all other names are ignored.
    void FromJson(const json_object* object);
};

struct IAPPurchase
{
    IAPText order, product, receipt, token, payload;
    int32_t response = 0;
    int32_t time = 0;
    int32_t state = -2; // -2 new, 0 purchased

    // Clears the map, then "product", "order", "receipt", "payload", "token", "status",
    // "time" and "response".
    void ToMap(int mapId) const;
    // The store's form: the strings "orderId", "productId", "purchaseToken",
    // "developerPayload" and "receipt", the integers "purchaseState" and "response", the
    // number "purchaseTime" (clamped to int32). Answers "purchaseIndex", -1 without one.
    int FromJson(const json_object* object);
};

struct IAPRequest
{
    int type = IAP_REQUEST_ACTIVATE;
    IAPText product;
    IAPText payload;
    int purchaseIndex = -1;
};

// The other-event subtype of purchase events.
constexpr int IAP_EVENT_SUBTYPE = 66;

// The map id of the last event dispatched (iap_data), -1 before the first.
extern int32_t IAPDataMap;

void InitIAPFunctions();

IAPStoreState IAP_State();
int IAP_ProductCount();
IAPProduct* IAP_Product(int index);
int IAP_FindProduct(const char* id); // -1 for none
// Appends an empty product and answers it.
IAPProduct* IAP_AddProduct();
IAPPurchase* IAP_Purchase(int index); // null for an index out of range or an emptied slot
int IAP_FindPurchaseByOrder(const char* order);
// The first empty slot, else a new one at the end.
int IAP_NewPurchase();

// By the store state: deferred, ignored, executed or dropped.
void IAP_SubmitRequest(const IAPRequest& request);

// The back end's reports (any thread).
void IAP_PostStoreStatus(int status);
void IAP_PostResult(int result);

// The longest report a store may send, and how deep its JSON may nest; the records are flat.
constexpr size_t IAP_REPORT_LIMIT = 1 << 20;
constexpr int IAP_REPORT_DEPTH = 16;

// The store's product, purchase and consume reports, each one JSON object text. A report that
// is longer than the limit, nests deeper, or is not one whole JSON object is refused with a
// "BILLING: FATAL ERROR ..." console line and posts nothing; false then.
bool IAP_PostProductData(const char* json);
bool IAP_PostPurchaseData(const char* json);
bool IAP_PostConsumeData(const char* json);

// First in the asynchronous-event pump: dispatches every queued event.
void IAP_ProcessEvents();
// Runs other-event 66 on every instance that handles it; installed by the world.
void IAP_SetEventRunner(void (*run)());

// Empties the tables and queues and returns to never activated (shutdown, tests).
void IAP_FreeAll();

/*
 * Keeps the store state machine and the product and purchase tables between the built-ins and a
 * store back end. IAP_SubmitRequest looks at State and runs, defers, ignores or drops a request;
 * ExecuteRequest marks the store as taken and calls the back end. Answers come back through the
 * IAP_Post functions, which queue them as events. IAP_ProcessEvents later takes that queue, lets
 * HandleEvent update tables and state, and calls the runner with the event's map. Only the event
 * queue is locked, so the tables, State and Deferred must stay on the thread that pumps events.
 */
#include "services/iap/IAP.h"

#include "base/Console.h"
#include "data/ds/DsMap.h"

#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

int32_t IAPDataMap = -1;

namespace
{
IAPStoreState State = IAP_NEVER_ACTIVATED;
// Holds no null entries, which IAP_FindProduct relies on. Products sit behind pointers, so a
// pointer answered earlier survives the growth of the vector.
std::vector<std::unique_ptr<IAPProduct>> Products;
// A null entry is a consumed purchase. It is kept as a gap because the game holds slot numbers,
// which must not shift.
std::vector<std::unique_ptr<IAPPurchase>> Purchases;
std::deque<IAPRequest> Deferred;

// An event as the back end posts it; the map is made when the event is dispatched.
struct IAPEventField
{
    std::string key;
    double real;
    IAPText text;
};
struct JsonRelease
{
    void operator()(json_object* object) const { json_object_put(object); }
};
using JsonPtr = std::unique_ptr<json_object, JsonRelease>;
struct IAPEvent
{
    std::vector<IAPEventField> fields;
    JsonPtr json; // a store report's parsed object; only the handler reads it
};

// Guards Events alone and is not held while an event is handled, so a handler, or a back end
// called from one, can post without locking the mutex twice.
std::mutex EventLock; // "comsiapevents"
std::deque<IAPEvent> Events;
void (*EventRunner)() = nullptr;

// The store back end of this platform: there is no store.
void StorePlatform_Activate()
{
    // Posted and not applied at once: State stays activating until the next IAP_ProcessEvents
    // reads the -1 and makes it unavailable.
    IAP_PostStoreStatus(-1);
}
// A back end that fills these in has to end each request with a report that reaches Tail;
// otherwise State does not return to ready.
void StorePlatform_Acquire(const IAPText&, const IAPText&, int) {}
void StorePlatform_Consume(const IAPText&) {}
void StorePlatform_ProductDetails(const IAPText&) {}
void StorePlatform_Restore() {}

void Post(IAPEvent event)
{
    std::lock_guard<std::mutex> hold(EventLock);
    Events.push_back(std::move(event));
}

// State changes before the back end is called, so the store already counts as taken during the
// call. Apart from an unknown type, the way back to ready leads through Tail.
void ExecuteRequest(const IAPRequest& request)
{
    switch (request.type)
    {
    case IAP_REQUEST_ACTIVATE:
        State = IAP_ACTIVATING;
        StorePlatform_Activate();
        break;
    case IAP_REQUEST_ACQUIRE:
        State = IAP_BUSY;
        StorePlatform_Acquire(request.product, request.payload, request.purchaseIndex);
        break;
    case IAP_REQUEST_CONSUME:
        State = IAP_BUSY;
        StorePlatform_Consume(request.product);
        break;
    case IAP_REQUEST_PRODUCT_DETAILS:
        State = IAP_BUSY;
        StorePlatform_ProductDetails(request.product);
        break;
    case IAP_REQUEST_RESTORE:
        State = IAP_RESTORING;
        StorePlatform_Restore();
        break;
    default:
        State = IAP_READY;
        break;
    }
}

// The store is free again: the oldest deferred request runs.
void Tail()
{
    // Ready is only a passing value when something is queued, as ExecuteRequest sets its own
    // state. One request runs per call: with a consume and a restore waiting, the consume runs now
    // and the restore waits for the next Tail.
    State = IAP_READY;
    if (Deferred.empty()) return;
    const IAPRequest request = Deferred.front();
    Deferred.pop_front();
    OutputConsole->Output("BILLING: Executing deferred request=%d\n", request.type);
    ExecuteRequest(request);
}

bool ReadReal(CDS_Map* map, const char* key, double* out)
{
    VMValue k{};
    VMValue_SetString(&k, key);
    const DsMapEntry* entry = map->Find(&k);
    VMValue_Free(&k);
    if (!entry || (entry->value.kind & VALUE_KIND_MASK) != VALUE_REAL) return false;
    *out = entry->value.real;
    return true;
}

void RemoveKey(CDS_Map* map, const char* key)
{
    VMValue k{};
    VMValue_SetString(&k, key);
    map->Delete(&k);
    VMValue_Free(&k);
}

// Folds only A to Z, free of the locale: "Gem_1" equals "gem_1", while bytes outside ASCII must
// match exactly.
bool SameTextIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

const char* JsonString(const json_object* object, const char* key)
{
    json_object* member = nullptr;
    if (!object || !json_object_object_get_ex(object, key, &member)) return nullptr;
    return json_object_is_type(member, json_type_string) ? json_object_get_string(member) : nullptr;
}

void JsonText(const json_object* object, const char* key, IAPText* field)
{
    if (const char* text = JsonString(object, key)) *field = std::string(text);
}

// A number member clamped into int32; fractions are cut off.
bool JsonInt(const json_object* object, const char* key, bool integerOnly, int32_t* out)
{
    json_object* member = nullptr;
    if (!object || !json_object_object_get_ex(object, key, &member)) return false;
    double value = 0;
    if (json_object_is_type(member, json_type_int))
        value = double(json_object_get_int64(member));
    else if (!integerOnly && json_object_is_type(member, json_type_double))
        value = json_object_get_double(member);
    else
        return false;
    // A NaN would slip past both range tests below and reach the cast, which is undefined for it.
    if (!std::isfinite(value)) return false;
    // With fractions allowed, -2.7 becomes -2. A time of 1700000000000 lies above INT32_MAX and
    // becomes 2147483647.
    value = std::trunc(value);
    *out = value <= INT32_MIN ? INT32_MIN : value >= INT32_MAX ? INT32_MAX : int32_t(value);
    return true;
}

// Product data: the product it names is made or updated and verified.
void OnProductData(CDS_Map* map, const json_object* json)
{
    IAPProduct data;
    data.FromJson(json);
    int index = -1;
    if (data.id)
    {
        index = IAP_FindProduct(data.id->c_str());
        IAPProduct* product = index >= 0 ? IAP_Product(index) : nullptr;
        if (!product)
        {
            product = IAP_AddProduct();
            index = IAP_ProductCount() - 1;
        }
        // The report replaces all five texts, so one it leaves out becomes unset even if the game
        // had supplied it.
        product->id = data.id;
        product->title = data.title;
        product->description = data.description;
        product->price = data.price;
        product->type = data.type;
        product->verified = true;
    }
    map->AddKeyValue("product", 0, data.id ? data.id->c_str() : nullptr);
    map->AddKeyValue("index", index, nullptr);
}

// A purchase: matched to the slot the acquire made, else by order id, else to a purchased
// one of the same product, else given a new slot.
void OnPurchaseData(CDS_Map* map, const json_object* json)
{
    IAPPurchase data;
    int index = data.FromJson(json);
    if (data.product)
    {
        // The reported index counts only if that slot holds the same product, ignoring case. If it
        // says 2 while slot 2 holds another product, the search starts anew by order id.
        const IAPPurchase* named = IAP_Purchase(index);
        if (!named || !named->product || !SameTextIgnoringCase(*named->product, *data.product))
        {
            index = data.order ? IAP_FindPurchaseByOrder(data.order->c_str()) : -1;
            // Skipped when the order id was found, as index is then no longer negative. The
            // product text must match exactly here.
            for (int i = 0; index < 0 && i < int(Purchases.size()); ++i)
                if (Purchases[size_t(i)] && Purchases[size_t(i)]->product == data.product &&
                    Purchases[size_t(i)]->state == 0)
                    index = i;
            // Every way here leaves index at a live slot, which the assignment below needs. The
            // record is replaced whole, so values missing from the report return to their
            // defaults.
            if (index < 0) index = IAP_NewPurchase();
        }
        *IAP_Purchase(index) = data;
    }
    else if (!IAP_Purchase(index))
        index = -1; // a report naming neither a product nor a live slot names no purchase
    map->AddKeyValue("index", index, nullptr);
    map->AddKeyValue("response", data.response, nullptr);
}

// A consume: the purchases of that product holding that token are gone.
void OnConsumeData(CDS_Map* map, const json_object* json)
{
    const char* product = JsonString(json, "productId");
    const char* token = JsonString(json, "token");
    bool consumed = false;
    json_object* member = nullptr;
    if (json && json_object_object_get_ex(json, "consumed", &member))
    {
        if (json_object_is_type(member, json_type_boolean))
            consumed = json_object_get_boolean(member) != 0;
        else if (json_object_is_type(member, json_type_string))
            consumed = SameTextIgnoringCase(json_object_get_string(member), "true");
    }
    if (product && consumed)
    {
        OutputConsole->Output("BILLING(R): Product %s has been consumed\n", product);
        // Without a token the report names no purchase, so none is lost on its word.
        for (size_t i = 0; token && i < Purchases.size(); ++i)
        {
            const IAPPurchase* purchase = Purchases[i].get();
            if (purchase && purchase->product && *purchase->product == product && purchase->token &&
                *purchase->token == token)
            {
                OutputConsole->Output("BILLING(R): Invalidating purchase %d\n", int(i));
                // Emptied, not erased: with slots 0, 1 and 2, consuming 1 leaves 2 where it is,
                // and IAP_NewPurchase can fill 1 again.
                Purchases[i].reset();
            }
        }
    }
    map->AddKeyValue("product", 0, product);
    map->AddKeyValue("consumed", consumed ? 1 : 0, nullptr);
}

// Applies one event by the type its poster wrote: 0 store status, 1 product, 2 purchase, 3
// consume, 4 result. It runs before the game sees the map, so the keys added here, such as
// "index", are there for the handler.
void HandleEvent(int mapId, const json_object* json)
{
    CDS_Map* map = DsMap_Get(mapId);
    double type = 0;
    if (!map || !ReadReal(map, "type", &type)) return;
    switch (static_cast<int>(type))
    {
    case 0:
    {
        double status = 0;
        ReadReal(map, "status", &status);
        if (status != 0)
        {
            State = IAP_UNAVAILABLE; // deferred requests stay queued
            return;
        }
        Tail();
        return;
    }
    case 1:
        OnProductData(map, json);
        RemoveKey(map, "json");
        // Product data that comes in during activation does not end it, so no deferred request
        // starts before the store has reported its status.
        if (State != IAP_ACTIVATING) Tail();
        return;
    case 2:
        OnPurchaseData(map, json);
        RemoveKey(map, "json");
        // A restore can bring several purchases, so one of them must not free the store; a result
        // event, for one, ends it.
        if (State != IAP_ACTIVATING && State != IAP_RESTORING) Tail();
        return;
    case 3:
        OnConsumeData(map, json);
        RemoveKey(map, "json");
        Tail();
        return;
    case 4:
        Tail();
        return;
    default:
        return;
    }
}

// One whole JSON object within the report bounds, or null.
JsonPtr ParseReport(const char* text)
{
    if (!text) return nullptr;
    // Stops counting one past the limit, enough to tell a report that is too long without walking
    // all of it.
    const size_t length = strnlen(text, IAP_REPORT_LIMIT + 1);
    if (length > IAP_REPORT_LIMIT) return nullptr;
    json_tokener* tokener = json_tokener_new_ex(IAP_REPORT_DEPTH);
    if (!tokener) return nullptr;
    // Text that breaks off, such as {"a":1, gives null here: the tokener is still waiting for
    // more.
    JsonPtr parsed(json_tokener_parse_ex(tokener, text, int(length)));
    const bool whole = parsed && json_tokener_get_error(tokener) == json_tokener_success;
    size_t end = whole ? json_tokener_get_parse_end(tokener) : 0;
    json_tokener_free(tokener);
    if (!whole || !json_object_is_type(parsed.get(), json_type_object)) return nullptr;
    // The tokener stops after the first value, so the rest is checked by hand: a trailing line
    // break passes, a second object does not.
    for (; end < length; ++end)
        if (!std::strchr(" \t\r\n", text[end])) return nullptr;
    return parsed;
}

// Parses on the caller's thread, so a refusal is answered at once and the event carries a finished
// tree. The malformed text is a format with one %s.
bool PostReport(int type, const char* text, const char* malformed)
{
    JsonPtr parsed = ParseReport(text);
    if (!parsed)
    {
        // The report is shown as sent, cut short so a flood cannot fill the log.
        constexpr size_t shown = 512;
        // Takes one character more than is shown: 512 characters print whole, while 513 or more
        // print as 512 and "...".
        std::string sent = text ? std::string(text, strnlen(text, shown + 1)) : std::string();
        if (sent.size() > shown) sent.replace(shown, std::string::npos, "...");
        OutputConsole->Output(malformed, sent.c_str());
        return false;
    }
    IAPEvent event;
    event.fields = {{"type", double(type), std::nullopt}};
    event.json = std::move(parsed);
    Post(std::move(event));
    return true;
}

const VMValue* ValueAt(CDS_Map* map, const char* key)
{
    VMValue k{};
    VMValue_SetString(&k, key);
    const DsMapEntry* entry = map->Find(&k);
    VMValue_Free(&k);
    return entry ? &entry->value : nullptr;
}

// Copies a text value into the field; answers whether the key is there at all.
bool TextField(CDS_Map* map, const char* key, IAPText* field)
{
    const VMValue* value = ValueAt(map, key);
    if (!value) return false;
    if (const char* text = VMValue_Text(value)) *field = std::string(text);
    return true;
}
} // namespace

void IAPProduct::FromMap(int mapId)
{
    CDS_Map* map = DsMap_Get(mapId);
    if (!map) return;
    TextField(map, "id", &id);
    TextField(map, "title", &title);
    TextField(map, "description", &description);
    if (const VMValue* value = ValueAt(map, "price"))
    {
        if (const char* text = VMValue_Text(value))
            price = std::string(text);
        else if ((value->kind & VALUE_KIND_MASK) == VALUE_REAL)
        {
            char buffer[64];
            // 4.5 becomes "4.50". A very large real is cut to the 63 characters that fit.
            std::snprintf(buffer, sizeof(buffer), "%.2f", value->real);
            price = std::string(buffer);
        }
    }
    // The fallback asks whether the key exists, not whether it is text: a number under "type"
    // keeps "itemType" from being read.
    if (!TextField(map, "type", &type)) TextField(map, "itemType", &type);
}

void IAPProduct::ToMap(int mapId) const
{
    CDS_Map* map = DsMap_Get(mapId);
    if (!map) return;
    map->Clear();
    map->AddKeyValue("id", 0, id ? id->c_str() : "");
    const std::pair<const char*, const IAPText*> fields[] = {
        {"title", &title}, {"description", &description}, {"price", &price}, {"type", &type}};
    for (const auto& [key, field] : fields)
        if (*field) map->AddKeyValue(key, 0, (*field)->c_str());
    map->AddKeyValue("verified", verified ? 1 : 0, nullptr);
}

void IAPPurchase::ToMap(int mapId) const
{
    CDS_Map* map = DsMap_Get(mapId);
    if (!map) return;
    map->Clear();
    const std::pair<const char*, const IAPText*> fields[] = {{"product", &product},
                                                             {"order", &order},
                                                             {"receipt", &receipt},
                                                             {"payload", &payload},
                                                             {"token", &token}};
    for (const auto& [key, field] : fields)
        map->AddKeyValue(key, 0, *field ? (*field)->c_str() : "");
    map->AddKeyValue("status", state, nullptr);
    map->AddKeyValue("time", time, nullptr);
    map->AddKeyValue("response", response, nullptr);
}

void IAPProduct::FromJson(const json_object* object)
{
    JsonText(object, "productId", &id);
    JsonText(object, "title", &title);
    JsonText(object, "price", &price);
    JsonText(object, "description", &description);
    JsonText(object, "type", &type);
}

int IAPPurchase::FromJson(const json_object* object)
{
    JsonText(object, "orderId", &order);
    JsonText(object, "productId", &product);
    JsonText(object, "purchaseToken", &token);
    JsonText(object, "developerPayload", &payload);
    JsonText(object, "receipt", &receipt);
    JsonInt(object, "purchaseState", true, &state);
    JsonInt(object, "response", true, &response);
    JsonInt(object, "purchaseTime", false, &time);
    int32_t index = -1;
    // Not kept in the purchase: it is a hint for OnPurchaseData, which checks it against the
    // slot's product.
    JsonInt(object, "purchaseIndex", true, &index);
    return index;
}

IAPStoreState IAP_State()
{
    return State;
}

int IAP_ProductCount()
{
    return static_cast<int>(Products.size());
}

IAPProduct* IAP_Product(int index)
{
    return index >= 0 && index < IAP_ProductCount() ? Products[size_t(index)].get() : nullptr;
}

int IAP_FindProduct(const char* id)
{
    for (size_t i = 0; i < Products.size(); ++i)
        if (Products[i]->id && *Products[i]->id == id) return static_cast<int>(i);
    return -1;
}

IAPProduct* IAP_AddProduct()
{
    Products.push_back(std::make_unique<IAPProduct>());
    return Products.back().get();
}

IAPPurchase* IAP_Purchase(int index)
{
    return index >= 0 && index < static_cast<int>(Purchases.size()) ? Purchases[size_t(index)].get()
                                                                    : nullptr;
}

int IAP_FindPurchaseByOrder(const char* order)
{
    for (size_t i = 0; i < Purchases.size(); ++i)
        if (Purchases[i] && Purchases[i]->order && *Purchases[i]->order == order) return static_cast<int>(i);
    return -1;
}

// Filling gaps first means a consumed purchase's number can later stand for another one: with slot
// 1 of three empty the answer is 1, with none empty it is 3.
int IAP_NewPurchase()
{
    for (size_t i = 0; i < Purchases.size(); ++i)
        if (!Purchases[i])
        {
            Purchases[i] = std::make_unique<IAPPurchase>();
            return static_cast<int>(i);
        }
    Purchases.push_back(std::make_unique<IAPPurchase>());
    return static_cast<int>(Purchases.size()) - 1;
}

void IAP_SubmitRequest(const IAPRequest& request)
{
    const bool activate = request.type == IAP_REQUEST_ACTIVATE;
    switch (State)
    {
    // An activate waits here too. Deferred requests run one by one from Tail in the order they
    // came.
    case IAP_ACTIVATING:
    case IAP_BUSY:
        OutputConsole->Output("BILLING: Request deferred, store isn't available right now\n");
        Deferred.push_back(request);
        return;
    case IAP_READY:
        if (activate)
            OutputConsole->Output("BILLING: Activate request ignored; Store has already loaded\n");
        else
            ExecuteRequest(request);
        return;
    case IAP_NEVER_ACTIVATED:
    case IAP_UNAVAILABLE:
        if (activate)
            ExecuteRequest(request);
        else
            OutputConsole->Output("BILLING: Request ignored; Store is not available\n");
        return;
    case IAP_RESTORING:
        return;
    }
}

void IAP_PostStoreStatus(int status)
{
    Post({{{"type", 0, std::nullopt}, {"status", double(status), std::nullopt}}, nullptr});
}

void IAP_PostResult(int result)
{
    Post({{{"type", 4, std::nullopt}, {"result", double(result), std::nullopt}}, nullptr});
}

bool IAP_PostProductData(const char* json)
{
    return PostReport(1, json, "BILLING: FATAL ERROR Product details data malformed %s\n");
}

bool IAP_PostPurchaseData(const char* json)
{
    return PostReport(2, json, "BILLING: FATAL ERROR Purchase data malformed %s\n");
}

bool IAP_PostConsumeData(const char* json)
{
    return PostReport(3, json, "BILLING: FATAL ERROR Consume data malformed %s\n");
}

void IAP_ProcessEvents()
{
    // Called every frame: an empty queue must cost no allocation (a deque allocates when made).
    {
        std::lock_guard<std::mutex> hold(EventLock);
        if (Events.empty()) return;
    }
    std::deque<IAPEvent> taken;
    {
        std::lock_guard<std::mutex> hold(EventLock);
        // Takes the whole queue at once. Events posted while these are handled wait for the next
        // call, so a handler that posts cannot keep this loop going.
        taken.swap(Events);
    }
    for (IAPEvent& event : taken)
    {
        const int id = DsMap_Create();
        CDS_Map* map = DsMap_Get(id);
        // An id alone may come to name another map during the runner; the serial tells the two
        // apart.
        const uint64_t serial = map->Serial();
        for (const IAPEventField& f : event.fields)
            map->AddKeyValue(f.key.c_str(), f.real, f.text ? f.text->c_str() : nullptr);
        // State and tables are updated before the runner, so a handler that calls the built-ins
        // sees the event's effect.
        HandleEvent(id, event.json.get());
        IAPDataMap = id;
        if (EventRunner) EventRunner();
        // A handler that destroyed the map and made one of its own keeps that one.
        DsMap_DestroySerial(id, serial);
    }
}

void IAP_SetEventRunner(void (*run)())
{
    EventRunner = run;
}

void IAP_FreeAll()
{
    State = IAP_NEVER_ACTIVATED;
    Products.clear();
    Purchases.clear();
    Deferred.clear();
    // Other threads may still be posting. The tables above are cleared without the lock, so this
    // has to be called from the pumping thread.
    std::lock_guard<std::mutex> hold(EventLock);
    Events.clear();
    IAPDataMap = -1;
}

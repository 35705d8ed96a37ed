#include "services/iap/IAP.h"

#include "base/Console.h"
#include "data/ds/DsMap.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

int32_t IAPDataMap = -1;

namespace
{
IAPStoreState State = IAP_NEVER_ACTIVATED;
std::vector<std::unique_ptr<IAPProduct>> Products;
std::vector<std::unique_ptr<IAPPurchase>> Purchases;
std::deque<IAPRequest> Deferred;

// An event as the back end posts it; the map is made when the event is dispatched.
struct IAPEventField
{
    std::string key;
    double real;
    IAPText text;
};
using IAPEvent = std::vector<IAPEventField>;

std::mutex EventLock; // "comsiapevents"
std::deque<IAPEvent> Events;
void (*EventRunner)() = nullptr;

// The store back end of this platform: there is no store.
void StorePlatform_Activate()
{
    IAP_PostStoreStatus(-1);
}
void StorePlatform_Acquire(const IAPText&, const IAPText&, int) {}
void StorePlatform_Consume(const IAPText&) {}
void StorePlatform_ProductDetails(const IAPText&) {}
void StorePlatform_Restore() {}

void Post(IAPEvent event)
{
    std::lock_guard<std::mutex> hold(EventLock);
    Events.push_back(std::move(event));
}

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

void HandleEvent(int mapId)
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
    case 2:
        // Product and purchase data come only from a store, which this platform lacks.
        RemoveKey(map, "json");
        if (State != IAP_ACTIVATING && !(type == 2 && State == IAP_RESTORING)) Tail();
        return;
    case 3:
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
            std::snprintf(buffer, sizeof(buffer), "%.2f", value->real);
            price = std::string(buffer);
        }
    }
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
    Post({{"type", 0, std::nullopt}, {"status", double(status), std::nullopt}});
}

void IAP_PostResult(int result)
{
    Post({{"type", 4, std::nullopt}, {"result", double(result), std::nullopt}});
}

void IAP_ProcessEvents()
{
    std::deque<IAPEvent> taken;
    {
        std::lock_guard<std::mutex> hold(EventLock);
        taken.swap(Events);
    }
    for (const IAPEvent& event : taken)
    {
        const int id = DsMap_Create();
        CDS_Map* map = DsMap_Get(id);
        const uint64_t serial = map->Serial();
        for (const IAPEventField& f : event)
            map->AddKeyValue(f.key.c_str(), f.real, f.text ? f.text->c_str() : nullptr);
        HandleEvent(id);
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
    std::lock_guard<std::mutex> hold(EventLock);
    Events.clear();
    IAPDataMap = -1;
}

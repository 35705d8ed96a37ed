/*
 * Converts between json-c trees and the script's ds containers. Reading parses a whole text into a
 * tree, then ObjectToMap, ArrayToList and JsonToValue call each other down it, giving each nested
 * container an id of its own. Writing runs the other way through MapToObject, ListToArray,
 * ArrayValueToJson and ValueToJson, which pass one EncodePath along to stop cycles and excessive
 * depth. The entry points own the json-c tree and release it with json_object_put after the walk.
 */
#include "data/codec/Json.h"

#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"
#include "runtime/Math.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// ---- JSON to ds ----

int ObjectToMap(json_object* object, int mapId, int depth);
int ArrayToList(json_object* array, int depth);

// A JSON value as a script value; nested objects and arrays become new containers whose
// ids are stored marked. Null is left to the caller.
void JsonToValue(json_object* item, VMValue* out, int depth)
{
    switch (json_object_get_type(item))
    {
    case json_type_object:
        // The id is stored as a number first and marked afterwards. ValueToJson relies on the mark
        // to write the container instead of its id.
        VMValue_SetReal(out, ObjectToMap(item, -1, depth + 1));
        out->kind |= VALUE_FLAG_MAP;
        break;
    case json_type_array:
        VMValue_SetReal(out, ArrayToList(item, depth + 1));
        out->kind |= VALUE_FLAG_LIST;
        break;
    // Script values get no separate boolean here: true is stored as 1 and is written back as a
    // number.
    case json_type_boolean:
        VMValue_SetReal(out, json_object_get_boolean(item) ? 1.0 : 0.0);
        break;
    case json_type_double:
        VMValue_SetReal(out, json_object_get_double(item));
        break;
    case json_type_int:
        VMValue_SetReal(out, double(json_object_get_int(item)));
        break;
    case json_type_string:
        VMValue_SetString(out, json_object_get_string(item));
        break;
    // Only array elements get here as null, and they become 0 so that later ones keep their index:
    // [1,null,3] gives 1, 0, 3.
    case json_type_null:
    default:
        VMValue_SetReal(out, 0.0);
        break;
    }
}

int ObjectToMap(json_object* object, int mapId, int depth)
{
    const int id = mapId >= 0 ? mapId : DsMap_Create();
    // The pointer is still used after nested calls have created more maps, so creating a map must
    // leave existing ones where they are.
    CDS_Map* map = DsMap_Get(id);
    json_object_object_foreach(object, key, item)
    {
        // A null member makes no entry: {"a":null,"b":1} gives a map with only b.
        if (item == nullptr || json_object_get_type(item) == json_type_null) continue;
        VMValue k{};
        VMValue_SetString(&k, key);
        // Looked up before the value is converted, so a member that is not stored leaves no nested
        // containers behind that nothing refers to.
        if (map->Find(&k) == nullptr)
        {
            VMValue v{};
            JsonToValue(item, &v, depth);
            map->Add(&k, &v);
            VMValue_Free(&v);
        }
        VMValue_Free(&k);
    }
    return id;
}

int ArrayToList(json_object* array, int depth)
{
    const int id = DsList_Create();
    CDS_List* list = DsList_Get(id);
    const size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i)
    {
        VMValue v{};
        JsonToValue(json_object_array_get_idx(array, i), &v, depth);
        list->Add(&v);
        VMValue_Free(&v);
    }
    return id;
}

// One whole JSON document: white space may follow it, nothing else.
json_object* ParseWhole(const char* text)
{
    // The depth limit sits in the tokener, so a text nested too deeply fails to parse and no
    // container is made from it.
    json_tokener* tokener = json_tokener_new_ex(JSON_NESTING_LIMIT);
    if (!tokener) return nullptr;
    const size_t length = std::strlen(text);
    // json-c takes the length as an int, hence the clamp; the scan below still runs over the full
    // length.
    json_object* parsed = json_tokener_parse_ex(tokener, text, int(length > INT32_MAX ? INT32_MAX : length));
    if (parsed && json_tokener_get_error(tokener) == json_tokener_success)
    {
        // Starts where the parser stopped: "{} " is accepted, "{} {}" is refused although its
        // first half is a complete object.
        for (size_t i = json_tokener_get_parse_end(tokener); i < length; ++i)
            if (!(text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            {
                json_object_put(parsed);
                parsed = nullptr;
                break;
            }
    }
    else if (parsed)
    {
        json_object_put(parsed);
        parsed = nullptr;
    }
    json_tokener_free(tokener);
    return parsed;
}

// ---- ds to JSON ----

// The containers the walk is inside, so a container met again below itself is cut off.
struct EncodePath
{
    // Outermost container first. The root counts as well, so with a limit of 256 the 256th level
    // is still written and the 257th becomes null.
    std::vector<const void*> open;
    // Each true needs one Leave once the container is written. After false nothing was pushed, so
    // Leave must not be called.
    bool Enter(const void* container)
    {
        if (open.size() >= size_t(JSON_NESTING_LIMIT)) return false;
        // Only containers still open are compared, so a list stored under two sibling keys is
        // written out twice, not cut off.
        for (const void* c : open)
            if (c == container) return false;
        open.push_back(container);
        return true;
    }
    void Leave() { open.pop_back(); }
};

json_object* MapToObject(const CDS_Map* map, EncodePath* path);
json_object* ValueToJson(const VMValue* value, EncodePath* path);

// The caller has already entered the list on the path. An element that yields null is still added,
// which keeps the positions of the others.
json_object* ListToArray(const CDS_List* list, EncodePath* path)
{
    json_object* array = json_object_new_array();
    for (int i = 0; i < list->Size(); ++i)
        json_object_array_add(array, ValueToJson(list->GetItem(i), path));
    return array;
}

// Rows are joined into one flat array, so rows of 2 and 3 elements give 5 elements with no trace
// of the row break. Null values give an empty array.
json_object* ArrayValueToJson(const ValueArray* values, EncodePath* path)
{
    json_object* array = json_object_new_array();
    for (int r = 0; values && r < values->rowCount; ++r)
        for (int c = 0; c < values->rows[r].length; ++c)
            json_object_array_add(array, ValueToJson(&values->rows[r].elements[c], path));
    return array;
}

json_object* ValueToJson(const VMValue* value, EncodePath* path)
{
    // Comes before the switch on kind because a nested container is held as a number, and that
    // number must not be written in its place.
    if (DsIsNestedRef(*value))
    {
        const int id = DsTruncToInt(value->real);
        if (value->kind & VALUE_FLAG_MAP)
        {
            const CDS_Map* map = DsMap_Get(id);
            // A null pointer is json-c's null, so a container that no longer exists is written the
            // same way as one cut off by the path.
            if (!map || !path->Enter(map)) return nullptr;
            json_object* object = MapToObject(map, path);
            path->Leave();
            return object;
        }
        const CDS_List* list = DsList_Get(id);
        if (!list || !path->Enter(list)) return nullptr;
        json_object* array = ListToArray(list, path);
        path->Leave();
        return array;
    }
    switch (VMValue_Kind(value))
    {
    case VALUE_REAL:
        return json_object_new_double(value->real);
    case VALUE_STRING:
        return json_object_new_string(value->str ? value->str : "");
    case VALUE_ARRAY:
    {
        if (!path->Enter(value->arr)) return nullptr;
        json_object* array = ArrayValueToJson(value->arr, path);
        path->Leave();
        return array;
    }
    default:
        return nullptr; // null
    }
}

// On success out points either at the key's own text or into buf, so both must outlive its use.
// False means the key has no text form.
bool KeyText(const VMValue* key, char* buf, size_t size, const char** out)
{
    switch (VMValue_Kind(key))
    {
    case VALUE_STRING:
        *out = key->str ? key->str : "";
        return true;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
        // JSON keys are text, so a number is written as its whole part: 3.7 becomes "3".
        std::snprintf(buf, size, "%" PRId64, Math_TruncInt64(VMValue_Number(key)));
        *out = buf;
        return true;
    default:
        return false;
    }
}

json_object* MapToObject(const CDS_Map* map, EncodePath* path)
{
    json_object* object = json_object_new_object();
    for (const DsMapNode* node = map->FirstNode(); node; node = map->NextNode(node))
    {
        // A 64-bit integer takes at most 20 characters and a terminator. json-c copies the key, so
        // the buffer can be used anew for each entry.
        char buf[32];
        const char* key = nullptr;
        if (!KeyText(&node->entry->key, buf, sizeof buf, &key)) continue;
        json_object_object_add(object, key, ValueToJson(&node->entry->value, path));
    }
    return object;
}

int WrapAsString(const char* text)
{
    const int id = DsMap_Create();
    DsMap_AddString(id, "default", text);
    return id;
}

} // namespace

int JsonToDsMap(const char* text, int mapId)
{
    if (!text) return -1;
    // Checked before parsing because ObjectToMap uses the map it looks up without testing it.
    if (mapId >= 0 && !DsMap_Get(mapId)) return -1;
    json_object* parsed = ParseWhole(text);
    if (!parsed) return -1;
    int answer = -1;
    if (json_object_get_type(parsed) == json_type_object)
    {
        const int id = ObjectToMap(parsed, mapId, 0);
        answer = mapId >= 0 ? -1 : id;
    }
    json_object_put(parsed);
    return answer;
}

bool DsMapToJson(int mapId, std::string* out)
{
    out->clear();
    const CDS_Map* map = DsMap_Get(mapId);
    if (!map) return false;
    EncodePath path;
    // MapToObject expects its caller to have entered the map. Without this, a map holding itself
    // would be written once more inside itself before the cut.
    path.Enter(map);
    json_object* object = MapToObject(map, &path);
    // The text belongs to the object, so it has to be copied before json_object_put releases both.
    const char* text = json_object_to_json_string(object);
    const bool ok = text != nullptr;
    if (ok) out->assign(text);
    json_object_put(object);
    return ok;
}

int Json_Decode(const VMValue* value)
{
    if (VMValue_IsNumber(value))
    {
        // The largest double has 309 digits before the point; with sign, point, two decimals and
        // terminator that makes 314 characters.
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.2f", VMValue_Number(value));
        return WrapAsString(buf);
    }
    if (!VMValue_IsString(value)) return -1;
    const char* text = VMValue_Text(value);
    if (!text) text = "";

    // The shape test looks at the text without its surrounding white space.
    const char* first = text;
    // Control characters count as blanks too. The unsigned cast keeps UTF-8 bytes above 0x7F from
    // comparing as negative and being skipped.
    while (*first && (unsigned char)*first <= ' ')
        ++first;
    const char* last = first + std::strlen(first);
    while (last > first && (unsigned char)last[-1] <= ' ')
        --last;
    // The length is tested first because a blank text leaves last equal to first, with no last
    // character to look at. "  [1,2] " passes as an array, while "12" is kept as a string.
    const bool object = last - first >= 2 && *first == '{' && last[-1] == '}';
    const bool array = last - first >= 2 && *first == '[' && last[-1] == ']';
    if (!object && !array) return WrapAsString(text);

    json_object* parsed = ParseWhole(text);
    if (!parsed) return WrapAsString(text);
    int id = -1;
    if (object && json_object_get_type(parsed) == json_type_object)
        id = ObjectToMap(parsed, -1, 0);
    else if (array && json_object_get_type(parsed) == json_type_array)
    {
        id = DsMap_Create();
        VMValue key{};
        VMValue_SetString(&key, "default");
        VMValue list{};
        // Marked like any nested list, so encoding this map again writes the array under "default"
        // and not the list's id.
        VMValue_SetReal(&list, ArrayToList(parsed, 1));
        list.kind |= VALUE_FLAG_LIST;
        DsMap_Get(id)->Add(&key, &list);
        VMValue_Free(&key);
    }
    else
        id = WrapAsString(text);
    json_object_put(parsed);
    return id;
}

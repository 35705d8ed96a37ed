// JSON goes through json-c (`data/codec/Json.h`): `JsonToDsMap`, `DsMapToJson` and
// `Json_Decode`. The texts are json-c's spaced form; keys follow the map's iteration order.
// Encoding keeps the containers it is inside on a path: a map or list met again below itself,
// and anything nested deeper than `JSON_NESTING_LIMIT` (256, also the parser's depth), is
// written as null.
//
// json_decode never splices the game's text into a JSON source: an object text is parsed as it
// is, an array text is parsed and kept under "default", and anything else (or a text that does
// not parse as one whole document) is stored as the string under "default", so a text cannot add
// keys. json-c keeps the last of two equal keys of one object.
#pragma once

// JSON text to ds containers and back, through json-c. A JSON object becomes a ds_map,
// an array a ds_list; nested ones are stored as marked ids, so destroying the outer map
// destroys them too. Map keys keep the map's iteration order in the text.

#include "runtime/Limits.h" // JSON_NESTING_LIMIT
#include "runtime/Value.h"

#include <string>

// Parses text as a JSON object. With mapId below 0 a new ds_map is made and its id
// answered; otherwise the entries are added to that map (an existing key keeps its
// value) and the answer is -1. A text that is not one JSON object answers -1 and makes
// nothing.
int JsonToDsMap(const char* text, int mapId);

// The JSON text of the map (json-c's spaced form). False, with out emptied, when the id
// names no map. A container met again inside itself, or nested deeper than
// JSON_NESTING_LIMIT, is written as null.
bool DsMapToJson(int mapId, std::string* out);

// json_decode: a text or a real to a new ds_map id. An object text is parsed as it is; an
// array text is parsed and kept under "default"; anything else (and any text that does not
// parse) is kept as the string under "default"; a real as its text with two decimals.
// The game's text is never spliced into a JSON source, so it cannot add keys of its own.
// Answers -1 only for a value that is neither a text nor a number.
int Json_Decode(const VMValue* value);

// The JSON and zip built-ins of the file module.
void InitJsonFunctions();

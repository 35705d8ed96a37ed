// The JSON and zip built-ins of the file module (json_encode, json_decode, zip_unzip,
// parameter_count, parameter_string, environment_get_variable), registered right after the
// file built-ins.

#include "data/file/ZipArchive.h"
#include "data/codec/Json.h"
#include "host/ProcessSettings.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"

#include <cstdlib>
#include <iterator>
#include <string>

namespace
{

void F_JsonEncode(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // DsMapToJson leaves the text empty when the id names no map, so the script then gets an empty
    // string.
    std::string text;
    DsMapToJson(Arg_GetRoundInt32(args, 0), &text);
    VMValue_SetString(result, text.c_str());
}

void F_JsonDecode(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The argument goes over unconverted, because Json_Decode treats a number and a text
    // differently.
    VMValue_SetReal(result, Json_Decode(&args[0]));
}

void F_ZipUnzip(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Tested before any argument is read, since args[1] exists only when two were passed.
    if (argc != 2)
    {
        ShowError("Wrong number of arguments to function or script.", false);
        return;
    }
    const char* archive = Arg_ReadText(args, 0);
    const char* folder = Arg_ReadText(args, 1);
    if (archive == nullptr || folder == nullptr)
    {
        ShowError("Wrong type of arguments to zip_unzip()", false);
        return;
    }
    VMValue_SetReal(result, ZipArchive_Unzip(archive, folder, 0, 0, nullptr));
}

void F_ParameterCount(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, static_cast<double>(ParameterList.size()));
}

void F_ParameterString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int32_t index = Arg_GetClampedInt32(args, 0);
    // With three parameters only 0 to 2 are inside; a negative index or one equal to the count
    // gives an empty string.
    const bool inside = index >= 0 && static_cast<size_t>(index) < ParameterList.size();
    VMValue_SetString(result, inside ? ParameterList[static_cast<size_t>(index)].c_str() : "");
}

void F_EnvironmentGetVariable(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = Arg_ReadText(args, 0);
    // A null or empty name is not looked up. The script gets the same empty string for an unset
    // variable as for one set to nothing.
    const char* value = name && *name ? std::getenv(name) : nullptr;
    VMValue_SetString(result, value ? value : "");
}

// The last column must agree with what the handler reads: F_ZipUnzip alone checks argc, the others
// with an argument read it outright.
const BuiltinRow JsonRows[] = {
    {"json_encode", F_JsonEncode, 1},
    {"json_decode", F_JsonDecode, 1},
    {"zip_unzip", F_ZipUnzip, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
};
// A new row needs this number raised as well.
static_assert(std::size(JsonRows) == 6);

} // namespace

void InitJsonFunctions()
{
    BuiltinFunction_RegisterRows(JsonRows);
}

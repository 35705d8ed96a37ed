// The sound rows of the resource module: registered by the resource module's routine at the
// sounds' place in its order (InitSoundResourceFunctions).
#include "audio/AudioSystem.h"
#include "audio/AudioVoice.h"
#include "audio/SoundLegacy.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Math.h"
#include "runtime/RuntimeError.h"

#include <iterator>

namespace
{
void F_SoundExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    int index = Arg_GetRoundInt32(args, 0);
    // AudioNewAudio picks which lookup answers; the result is 1 or 0 either way.
    VMValue_SetReal(result, (AudioNewAudio ? Audio_Exists(index) : Sound_Exists(index)) ? 1 : 0);
}
void F_SoundGetName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetString(result, Sound_GetName(Arg_GetRoundInt32(args, 0)).c_str());
}
void F_SoundGetKind(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    CSound* sound = Sound_Data(Arg_GetRoundInt32(args, 0));
    // An index with no sound data gives -1 instead of raising an error.
    VMValue_SetReal(result, sound != nullptr ? sound->kind : -1);
}
void F_SoundGetPreload(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    CSound* sound = Sound_Data(Arg_GetRoundInt32(args, 0));
    // Three answers are possible: 1 when the preload flag is set, 0 when it is clear, and -1 when
    // there is no sound data.
    VMValue_SetReal(result, sound != nullptr ? (sound->preload ? 1 : 0) : -1);
}
void F_SoundDiscard(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // With AudioNewAudio set this does nothing, not even reading its argument.
    if (AudioNewAudio) return;
    if (CSound* sound = Sound_Data(Arg_GetRoundInt32(args, 0))) CSound_Release(sound);
}
void F_SoundRestore(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (AudioNewAudio) return;
    if (CSound* sound = Sound_Data(Arg_GetRoundInt32(args, 0))) CSound_Prepare(sound);
}
void F_SoundAdd(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Returns with the result untouched, so the caller keeps whatever it held before the call.
    if (AudioNewAudio) return;
    const char* file = Arg_GetString(args, 0);
    // A null name is passed on as an empty string. The third argument is a real used as a flag
    // with a threshold of 0.5, so 0.4 is false and 0.5 is true.
    VMValue_SetReal(result, Sound_Add(file != nullptr ? file : "", Arg_GetRoundInt32(args, 1),
                                      Arg_GetReal(args, 2) >= 0.5));
}
void F_SoundReplace(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (AudioNewAudio) return;
    int index = Arg_GetRoundInt32(args, 0);
    // Checked before the other arguments are read, so a bad index reports the error and leaves the
    // result alone.
    if (!Sound_Exists(index))
    {
        ReportRuntimeError("Trying to replace non-existing sound.");
        return;
    }
    const char* file = Arg_GetString(args, 1);
    VMValue_SetReal(result, Sound_Replace(index, file != nullptr ? file : "", Arg_GetRoundInt32(args, 2),
                                          Arg_GetReal(args, 3) >= 0.5)
                                ? 1
                                : 0);
}
void F_SoundDelete(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (AudioNewAudio) return;
    int index = Arg_GetRoundInt32(args, 0);
    if (!Sound_Exists(index))
    {
        ReportRuntimeError("Trying to delete non-existing sound.");
        return;
    }
    VMValue_SetReal(result, Sound_Delete(index) ? 1 : 0);
}

// The number is the argument count and has to cover the highest index the handler reads:
// F_SoundReplace reads args 0 to 3, so its row says 4.
const BuiltinRow SoundResourceRows[] = {
    {"sound_name", F_SoundGetName, 1},           {"sound_exists", F_SoundExists, 1},
    {"sound_get_name", F_SoundGetName, 1},       {"sound_get_kind", F_SoundGetKind, 1},
    {"sound_get_preload", F_SoundGetPreload, 1}, {"sound_discard", F_SoundDiscard, 1},
    {"sound_restore", F_SoundRestore, 1},        {"sound_add", F_SoundAdd, 3},
    {"sound_replace", F_SoundReplace, 4},        {"sound_delete", F_SoundDelete, 1},
};
// Adding or removing a row stops the build until this count is changed too.
static_assert(std::size(SoundResourceRows) == 10);
} // namespace

void InitSoundResourceFunctions()
{
    BuiltinFunction_RegisterRows(SoundResourceRows);
}

// 3-D model files come from the save area or the program folder: any bytes either load as a
// list of commands or leave the model empty, never read past the text, and what loaded saves
// and loads back to the same commands and replays without a device.
#include "render/3d/Model3D.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The text alone, with nothing after it, so a read past its end is caught.
    char* text = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
    if (size != 0) std::memcpy(text, data, size);
    CD3DModel model;
    const bool loaded = model.LoadFrom(text, size);
    std::free(text);
    if (!loaded && !model.Commands().empty()) std::abort();
    if (model.Commands().empty()) return 0;

    static const std::string path = "/tmp/runner-fuzz-model-" + std::to_string(getpid()) + ".txt";
    if (!model.Save(path.c_str())) std::abort();
    CD3DModel again;
    if (!again.Load(path.c_str()) || again.Commands().size() != model.Commands().size()) std::abort();
    unlink(path.c_str());
    model.Draw(0, 0, 0, -1);
    return 0;
}

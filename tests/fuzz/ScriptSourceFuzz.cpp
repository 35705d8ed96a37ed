// libFuzzer entry point for script source text (games may carry their code as text): the
// bytes are compiled as a program and as an expression, in byte-code mode and in tree mode.

#include "runtime/Code.h"
#include "runtime/CodeExecute.h"
#include "runtime/compiler/Compiler.h"
#include "runtime/Constants.h"
#include "runtime/RuntimeError.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = false;
    if (!ready)
    {
        Compiler_Install();
        Code_Constant_Init();
        ready = true;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    for (bool byteCode : {true, false})
    {
        Code_ByteCodeMode = byteCode;
        for (bool expression : {false, true})
        {
            CCode code(text.c_str(), expression);
            code.Compile("fuzz");
            CodeErrorFlag = false;
        }
    }
    Code_ByteCodeMode = true;
    return 0;
}

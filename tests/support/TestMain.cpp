#include "runtime/RuntimeError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

namespace
{
// An error reported by one test (an abort, say) must not silence the reports of the next.
class CFreshErrorState : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { RuntimeError_Reset(); }
};
} // namespace

int main(int argc, char** argv)
{
    // Headless by default: a real GL context on the offscreen driver, no sound card.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    // The software rasteriser draws on the calling thread: no eight worker threads per GL
    // context while ctest runs tests side by side.
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("RUNNER_BINARY", RUNNER_BINARY_PATH, 0);
    // Mesa's EGL and its software driver keep blocks (each display opened, per-process
    // set-up) until the process ends, but stopping the video system unloads the GL
    // libraries and with them the only pointers to those blocks. Kept loaded, the blocks
    // stay reachable and leak checking stays quiet about the driver. Without Mesa there is
    // nothing to keep; a failed open is harmless.
    dlopen("libEGL_mesa.so.0", RTLD_LAZY | RTLD_NODELETE);
    dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_NODELETE);
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CFreshErrorState);
    return RUN_ALL_TESTS();
}

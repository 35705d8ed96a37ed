// Particle speed: N live particles of one system, updated and drawn each frame in one 640 x 480
// room, played by the runner from a package the package writer builds, on the offscreen video
// driver; beside it the same scene in love 11.4's particle system (bench/love_particles/),
// vsync off in both. One burst over the whole room; lives longer than the run, speeds 0.5 to 2
// pixels a step in any direction, sizes 0.2 to 0.5 of the 64 x 64 disc. Prints particles
// updated and drawn per second for each and the ratio of our time per particle to the peer's;
// both sides report their live count, and the runner reads pixels back to show it drew them.
//
// llvmpipe rasterises on worker threads that overlap the next frame's vertex work only where
// a program does not wait at the frame's end; the runner's application surface and back buffer
// are render targets drawn to the window at the end of each frame, which waits. So the figures
// are given twice: with the driver's threads (what a player sees), and with rasterising on the
// calling thread (LP_NUM_THREADS=0, as the tests run), which measures the work itself.
//
// The runner plays in a child process (this program with --play) that counts every heap
// allocation. Two plays differ only in the number of measured frames, so the difference of
// their counts over the extra particles drawn is what one particle's update and draw allocate.
#include "BenchProcess.h"
#include "support/PackageWriter.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int WIDTH = 640, HEIGHT = 480, WARM = 20;

// The scene: one object makes the system and its burst, then times the frames from its Draw
// GUI End event and ends the game with the time, the live count and how many of 16 probe
// pixels the particles lit.
CPackageWriter Scene(int n, int frames)
{
    CPackageWriter w;
    w.windowWidth = WIDTH;
    w.windowHeight = HEIGHT;
    w.infoFlags = 0; // vsync off
    PackageObject timer;
    timer.name = "obj_particles";
    const std::string end = std::to_string(WARM + frames);
    timer.events = {
        {0,
         0,
         {"ps = part_system_create(); pt = part_type_create(); part_type_shape(pt, pt_shape_disk);"
          "part_type_size(pt, 0.2, 0.5, 0, 0); part_type_speed(pt, 0.5, 2, 0, 0);"
          "part_type_direction(pt, 0, 360, 0, 0); part_type_life(pt, 100000, 100000);"
          "em = part_emitter_create(ps); part_emitter_region(ps, em, 0, 640, 0, 480, ps_shape_rectangle, "
          "ps_distr_linear); part_emitter_burst(ps, em, pt, " +
              std::to_string(n) + "); frame = 0; t0 = 0;",
          -1}},
        {8,
         75,
         {"frame += 1; if (frame == " + std::to_string(WARM) + ") t0 = get_timer(); if (frame == " + end +
              ") { var t, lit, i; lit = 0; for (i = 0; i < 16; i += 1) if "
              "(draw_getpixel(20 + i * 37, 100 + i * 17) != 0) lit += 1;"
              "t = get_timer() - t0; show_debug_message(\"particles \" + string(t) + \" \" + "
              "string(part_particles_count(ps)) + "
              "\" \" + string(lit)); game_end(); }",
          -1}},
    };
    w.objects = {timer};
    PackageRoom room;
    room.name = "rm_bench";
    room.width = WIDTH;
    room.height = HEIGHT;
    room.speed = 1000000; // no frame wait
    PackageInstance t;
    t.object = 0;
    t.id = 100001;
    room.instances.push_back(t);
    w.rooms = {room};
    w.lastInstanceId = 100002;
    return w;
}

struct Play
{
    bool ok = false;
    double seconds = 0;
    int count = 0, lit = 0;
    long long allocations = 0;
};

// The environment of both players: the offscreen video driver, and llvmpipe's threads unless
// single is set.
std::string Env(bool single)
{
    return single ? "SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 " : "SDL_VIDEODRIVER=offscreen ";
}

Play PlayRunner(const std::string& self, const std::string& game, bool single)
{
    Play r;
    std::string out = BenchOutput(Env(single) + "'" + self + "' --play '" + game + "' 2>/dev/null");
    const char* d = std::strstr(out.c_str(), "\nparticles ");
    const char* a = std::strstr(out.c_str(), "\nallocations ");
    if (d == nullptr || a == nullptr) return r;
    double micros = 0;
    if (std::sscanf(d + 11, "%lf %d %d", &micros, &r.count, &r.lit) != 3) return r;
    r.seconds = micros / 1e6;
    r.allocations = std::atoll(a + 13);
    r.ok = true;
    return r;
}

bool PlayLove(int n, int frames, bool single, double* seconds, int* count)
{
    std::string out =
        BenchOutput(Env(single) + "love '" + BenchFolder() + "/love_particles' " + std::to_string(n) + " " +
                    std::to_string(frames) + " " + std::to_string(WARM) + " 2>/dev/null");
    int f = 0;
    return std::sscanf(out.c_str(), "%d\t%d\t%lf", &f, count, seconds) == 3 && f == frames;
}
} // namespace

int main(int argc, char** argv)
{
    if (int code = 0; BenchPlay_Child(argc, argv, true, &code)) return code;
    // --write N FRAMES PATH leaves the scene's package for profiling.
    if (argc == 5 && std::strcmp(argv[1], "--write") == 0)
        return Scene(std::atoi(argv[2]), std::atoi(argv[3])).WriteFile(argv[4]) ? 0 : 1;
    const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 100;
    char folder[] = "/tmp/particle_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string dir = folder;
    const std::string shortGame = dir + "/short.win", longGame = dir + "/long.win";
    if (!Scene(n, frames).WriteFile(shortGame) || !Scene(n, 2 * frames).WriteFile(longGame))
    {
        std::fprintf(stderr, "particle bench: cannot write the packages in %s\n", folder);
        return 1;
    }
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    const Play once = PlayRunner(self, shortGame, false), twice = PlayRunner(self, longGame, false);
    const Play single = PlayRunner(self, shortGame, true);
    std::remove(shortGame.c_str());
    std::remove(longGame.c_str());
    rmdir(folder);
    for (const Play* p : {&once, &twice, &single})
    {
        if (!p->ok)
        {
            std::fprintf(stderr, "particle bench: the runner did not finish the scene\n");
            return 1;
        }
        if (p->count != n || p->lit == 0)
        {
            std::fprintf(stderr,
                         "particle bench: the runner kept %d of %d particles and lit %d probe pixels\n",
                         p->count, n, p->lit);
            return 1;
        }
    }
    struct Row
    {
        const char* label;
        const Play& play;
        int frames;
        bool single;
    };
    const Row rows[] = {{"threads", twice, 2 * frames, false}, {"1 thread", single, frames, true}};
    for (const Row& row : rows)
    {
        const double done = double(row.frames) * n;
        const double ours = done / row.play.seconds;
        std::printf("%-10s %6d particles x %4d frames, %-8s  runner %10.0f particles/s", "particles", n,
                    row.frames, row.label, ours);
        double love = 0;
        int loveCount = 0;
        if (!PlayLove(n, row.frames, row.single, &love, &loveCount) || love <= 0)
        {
            std::printf("  love: not run (is love installed?)\n");
            continue;
        }
        if (loveCount != n)
        {
            std::printf("\n");
            std::fprintf(stderr, "particle bench: love kept %d of %d particles\n", loveCount, n);
            return 1;
        }
        const double theirs = done / love;
        std::printf("  love %10.0f particles/s  ratio %.2f\n", theirs, theirs / ours);
    }
    const double perParticle = double(twice.allocations - once.allocations) / (double(frames) * n);
    const double perFrame = double(twice.allocations - once.allocations) / frames;
    std::printf("%-10s allocations per particle %.4f, per frame %.1f (runner, driver and all)\n", "particles",
                perParticle, perFrame);
    return 0;
}

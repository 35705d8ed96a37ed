// Drawing speed: N moving 32 x 32 textured sprites drawn each frame in one 640 x 480 room,
// played by the runner from a package the package writer builds, on the offscreen video
// driver; beside it the same scene in love 11.4 (bench/love/), vsync off in both. Prints
// sprites drawn per second for each and the ratio of our time per sprite to the peer's.
//
// The runner plays in a child process (this program with --play) that counts every heap
// allocation. Two plays differ only in the number of measured frames, so the difference
// of their counts over the extra sprites drawn is what drawing one sprite allocates.
#include "AllocationCount.h"
#include "app/ProcessEntry.h"
#include "render/ImageCodec.h"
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

std::string BenchFolder()
{
    return RUNNER_BENCH_DIR;
}

std::vector<uint8_t> SpritePng(const std::string& folder)
{
    // Two colours in halves, so the texture is sampled and not a flat fill.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            rgba.insert(rgba.end(), {uint8_t(x < 16 ? 255 : 0), uint8_t(x < 16 ? (y < 16 ? 0 : 255) : 128),
                                     uint8_t(x < 16 ? 0 : 255), 255});
    const std::string path = folder + "/sprite.png";
    if (!PNG_WriteFile(path.c_str(), rgba.data(), 32, 32)) return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scene: n movers with the default draw of their sprite, and a timer that measures
// frames and ends the game.
CPackageWriter Scene(int n, int frames, const std::vector<uint8_t>& png)
{
    CPackageWriter w;
    w.windowWidth = WIDTH;
    w.windowHeight = HEIGHT;
    w.infoFlags = 0; // vsync off
    w.textures = {png};
    PackageTexturePage page;
    page.width = page.height = page.targetWidth = page.targetHeight = 32;
    page.untrimmedWidth = page.untrimmedHeight = 32;
    w.texturePages = {page};
    PackageSprite s;
    s.name = "spr_bench";
    s.width = s.height = 32;
    s.right = s.bottom = 31;
    s.frames = {0};
    w.sprites = {s};

    PackageObject timer;
    timer.name = "obj_timer";
    timer.depth = -1000;
    const std::string end = std::to_string(WARM + frames);
    timer.events = {
        {0, 0, {"frame = 0; t0 = 0;", -1}},
        {3,
         0,
         {"frame += 1; if (frame == " + std::to_string(WARM) + ") t0 = get_timer(); if (frame == " + end +
              ") { show_debug_message(\"draw \" + string(get_timer() - t0)); game_end(); }",
          -1}},
    };
    PackageObject mover;
    mover.name = "obj_mover";
    mover.sprite = 0;
    mover.events = {
        {0, 0, {"var k; k = id - 100002; dx = (k mod 5) - 2; dy = (floor(k / 5) mod 5) - 2;", -1}},
        {3,
         0,
         {"x += dx; y += dy; if (x < 0) x += 640; else if (x >= 640) x -= 640; "
          "if (y < 0) y += 480; else if (y >= 480) y -= 480;",
          -1}},
    };
    w.objects = {timer, mover};

    PackageRoom room;
    room.name = "rm_bench";
    room.width = WIDTH;
    room.height = HEIGHT;
    room.speed = 1000000; // no frame wait
    PackageInstance t;
    t.object = 0;
    t.id = 100001;
    room.instances.push_back(t);
    for (int k = 0; k < n; ++k)
    {
        PackageInstance m;
        m.object = 1;
        m.id = 100002 + k;
        m.x = (k * 37) % WIDTH;
        m.y = (k * 53) % HEIGHT;
        room.instances.push_back(m);
    }
    w.rooms = {room};
    w.lastInstanceId = 100002 + n;
    return w;
}

struct Play
{
    bool ok = false;
    double seconds = 0;
    long long allocations = 0;
};

// Runs a command and returns its output.
std::string Output(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out;
}

Play PlayRunner(const std::string& self, const std::string& game)
{
    Play r;
    std::string out = Output("SDL_VIDEODRIVER=offscreen '" + self + "' --play '" + game + "' 2>/dev/null");
    const char* d = std::strstr(out.c_str(), "\ndraw ");
    const char* a = std::strstr(out.c_str(), "\nallocations ");
    if (d == nullptr && out.rfind("draw ", 0) == 0) d = out.c_str() - 1;
    if (d == nullptr || a == nullptr) return r;
    r.seconds = std::atof(d + 6) / 1e6;
    r.allocations = std::atoll(a + 13);
    r.ok = true;
    return r;
}

double PlayLove(int n, int frames)
{
    std::string out =
        Output("SDL_VIDEODRIVER=offscreen love '" + BenchFolder() + "/love' " + std::to_string(n) + " " +
               std::to_string(frames) + " " + std::to_string(WARM) + " 2>/dev/null");
    int f = 0, count = 0;
    double seconds = -1;
    if (std::sscanf(out.c_str(), "%d\t%d\t%lf", &f, &count, &seconds) != 3) return -1;
    return seconds;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--play") == 0)
    {
        const char* args[] = {argv[0], "-game", argv[2]};
        int code = Runner_Main(3, args);
        std::printf("\nallocations %lld\n", Allocations.load());
        std::fflush(stdout);
        return code;
    }
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 100;
    char folder[] = "/tmp/draw_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string dir = folder;
    std::vector<uint8_t> png = SpritePng(dir);
    const std::string shortGame = dir + "/short.win", longGame = dir + "/long.win";
    if (png.empty() || !Scene(n, frames, png).WriteFile(shortGame) ||
        !Scene(n, 2 * frames, png).WriteFile(longGame))
    {
        std::fprintf(stderr, "draw bench: cannot write the packages in %s\n", folder);
        return 1;
    }
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    Play once = PlayRunner(self, shortGame), twice = PlayRunner(self, longGame);
    std::remove((dir + "/sprite.png").c_str());
    std::remove(shortGame.c_str());
    std::remove(longGame.c_str());
    rmdir(folder);
    if (!once.ok || !twice.ok)
    {
        std::fprintf(stderr, "draw bench: the runner did not finish the scene\n");
        return 1;
    }
    const double drawn = 2.0 * frames * n;
    const double ours = drawn / twice.seconds;
    const double perSprite = double(twice.allocations - once.allocations) / (double(frames) * n);
    const double perFrame = double(twice.allocations - once.allocations) / frames;
    std::printf("%-10s %6d sprites x %4d frames  runner %10.0f sprites/s", "draw", n, 2 * frames, ours);
    const double love = PlayLove(n, 2 * frames);
    if (love > 0)
    {
        const double theirs = drawn / love;
        std::printf("  love %10.0f sprites/s  ratio %.2f\n", theirs, theirs / ours);
    }
    else
        std::printf("  love: not run (is love installed?)\n");
    std::printf("%-10s allocations per sprite drawn %.4f, per frame %.1f (runner, driver and all)\n", "draw",
                perSprite, perFrame);
    return 0;
}

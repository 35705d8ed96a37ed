// Drawing speed: N moving 32 x 32 textured sprites in one 640 x 480 room, played by the runner
// from a package the package writer builds, on the offscreen video driver; beside it the same
// scene in love 11.4 (bench/love/), vsync off in both. Two scenes:
//   sprites  one controller moves N positions held in arrays and draws them with draw_sprite
//            from its Draw event; love moves flat Lua arrays and draws them.
//   game     N instances, each moved by its own Step event and drawn by the default draw of
//            its sprite; love keeps one Lua table per mover and calls its update.
// For N = 100, 1,000 and 10,000 (or the N given) it prints, for each side, wall and CPU time
// per frame (CPU counts every thread: the script thread and the rasteriser's) and the ratio of
// our wall time per sprite to the peer's.
//
// Each side plays every scene twice, the second time with twice the measured frames. Wall time
// is timed over the measured frames inside each play (the better play counts); CPU time and
// allocations are the differences of the two plays over the extra frames, which leaves out
// start-up. The last frame reads back the pixel under the first mover on both sides: a side
// that draws nothing reads the black clear colour and fails, and so does a side that played
// fewer frames than asked or a runner that exits with an error.
//
// The runner plays in a child process (this program with --play) that counts every heap
// allocation, so the difference of the two plays' counts is what the extra frames allocate.
#include "BenchProcess.h"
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int WIDTH = 640, HEIGHT = 480, WARM = 20;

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

// The timer counts frames, times the measured ones and, in the last frame's Draw End (when
// the application surface holds that frame's drawing), reads the pixel under the first mover
// at (mx, my) and ends the game. The read is inside the timed span: it waits for the driver
// to finish every frame still queued, which love's screenshot in its last present does too.
PackageObject Timer(int frames, const std::string& mx, const std::string& my)
{
    PackageObject timer;
    timer.name = "obj_timer";
    timer.depth = -1000;
    const std::string end = std::to_string(WARM + frames);
    timer.events = {
        {0, 0, {"frame = 0; t0 = 0;", -1}},
        {3, 0, {"frame += 1; if (frame == " + std::to_string(WARM) + ") t0 = get_timer();", -1}},
        {8,
         73,
         {"if (frame == " + end + ") { var t, p; p = surface_getpixel(application_surface, " + mx + " + 1, " +
              my +
              " + 1); t = get_timer() - t0; show_debug_message(\"draw \" + string(t) + \" \" + string(frame "
              "- " +
              std::to_string(WARM) +
              ") + \" \" + string(colour_get_red(p)) + \" \" + string(colour_get_green(p)) " +
              "+ \" \" + string(colour_get_blue(p))); game_end(); }",
          -1}},
    };
    return timer;
}

// Moves (x, y) by (dx, dy), wrapping round the room.
std::string Move(const std::string& x, const std::string& y, const std::string& dx, const std::string& dy)
{
    return x + " += " + dx + "; " + y + " += " + dy + "; if (" + x + " < 0) " + x + " += 640; else if (" + x +
           " >= 640) " + x + " -= 640; if (" + y + " < 0) " + y + " += 480; else if (" + y + " >= 480) " + y +
           " -= 480; ";
}

CPackageWriter Scene(bool game, int n, int frames, const std::vector<uint8_t>& png)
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

    PackageRoom room;
    room.name = "rm_bench";
    room.width = WIDTH;
    room.height = HEIGHT;
    room.speed = 1000000; // no frame wait
    PackageInstance t;
    t.object = 0;
    t.id = 100001;
    room.instances.push_back(t);
    if (game)
    {
        PackageObject mover;
        mover.name = "obj_mover";
        mover.sprite = 0;
        mover.events = {
            {0, 0, {"var k; k = id - 100002; dx = (k mod 5) - 2; dy = (floor(k / 5) mod 5) - 2;", -1}},
            {3, 0, {Move("x", "y", "dx", "dy"), -1}},
        };
        w.objects = {Timer(frames, "floor((100002).x)", "floor((100002).y)"), mover};
        for (int k = 0; k < n; ++k)
        {
            PackageInstance m;
            m.object = 1;
            m.id = 100002 + k;
            m.x = (k * 37) % WIDTH;
            m.y = (k * 53) % HEIGHT;
            room.instances.push_back(m);
        }
        w.lastInstanceId = 100002 + n;
    }
    else
    {
        PackageObject mover;
        mover.name = "obj_sprites";
        const std::string count = std::to_string(n);
        mover.events = {
            {0,
             0,
             {"var k; for (k = " + count +
                  " - 1; k >= 0; k -= 1) { xs[k] = (k * 37) mod 640; ys[k] = (k * 53) mod 480; "
                  "dxs[k] = (k mod 5) - 2; dys[k] = (floor(k / 5) mod 5) - 2; }",
              -1}},
            {3,
             0,
             {"var k, px, py; for (k = 0; k < " + count + "; k += 1) { px = xs[k]; py = ys[k]; " +
                  Move("px", "py", "dxs[k]", "dys[k]") + "xs[k] = px; ys[k] = py; }",
              -1}},
            {8,
             0,
             {"var k; for (k = 0; k < " + count + "; k += 1) draw_sprite(spr_bench, 0, xs[k], ys[k]);", -1}},
        };
        w.objects = {Timer(frames, "floor((100002).xs[0])", "floor((100002).ys[0])"), mover};
        PackageInstance m;
        m.object = 1;
        m.id = 100002;
        room.instances.push_back(m);
        w.lastInstanceId = 100003;
    }
    w.rooms = {room};
    return w;
}

// What one play reported: its frame time, the frames it measured, the pixel it read back,
// the CPU time of the process and all its threads, and (runner) its allocations.
struct Play
{
    bool ok = false;
    double seconds = 0, cpu = 0;
    int frames = 0;
    int rgb[3] = {0, 0, 0};
    long long allocations = 0;
};

Play PlayRunner(const std::string& self, const std::string& game)
{
    Play r;
    int status = 0;
    std::string out =
        "\n" + BenchOutput("SDL_VIDEODRIVER=offscreen '" + self + "' --play '" + game + "' 2>/dev/null",
                           &status, &r.cpu);
    const char* d = std::strstr(out.c_str(), "\ndraw ");
    const char* a = std::strstr(out.c_str(), "\nallocations ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::fprintf(stderr, "draw bench: the runner exited with status %d\n", status);
        return r;
    }
    double micros = 0;
    if (d == nullptr || a == nullptr ||
        std::sscanf(d + 6, "%lf %d %d %d %d", &micros, &r.frames, &r.rgb[0], &r.rgb[1], &r.rgb[2]) != 5)
        return r;
    r.seconds = micros / 1e6;
    r.allocations = std::atoll(a + 13);
    r.ok = true;
    return r;
}

Play PlayLove(bool game, int n, int frames)
{
    Play r;
    int status = 0;
    std::string out = BenchOutput("SDL_VIDEODRIVER=offscreen love '" + BenchFolder() + "/love' " +
                                      (game ? "game " : "sprites ") + std::to_string(n) + " " +
                                      std::to_string(frames) + " " + std::to_string(WARM) + " 2>/dev/null",
                                  &status, &r.cpu);
    int count = 0;
    if (std::sscanf(out.c_str(), "%d\t%d\t%lf\t%d\t%d\t%d", &r.frames, &count, &r.seconds, &r.rgb[0],
                    &r.rgb[1], &r.rgb[2]) != 6)
        return r;
    r.ok = count == n;
    return r;
}

// A play that drew: the frames asked for, and a sprite's colour (not the black clear) under
// the first mover.
bool Drew(const Play& p, int frames, const char* side)
{
    if (!p.ok)
    {
        std::fprintf(stderr, "draw bench: %s did not finish the scene\n", side);
        return false;
    }
    if (p.frames != frames)
    {
        std::fprintf(stderr, "draw bench: %s played %d frames of %d\n", side, p.frames, frames);
        return false;
    }
    if (p.rgb[0] + p.rgb[1] + p.rgb[2] == 0)
    {
        std::fprintf(stderr, "draw bench: %s left the pixel under a sprite black\n", side);
        return false;
    }
    return true;
}

// Both plays time their measured frames alone: the better of the two is the less disturbed
// by the other work on the machine.
double WallPerFrame(const Play& once, const Play& twice)
{
    const double a = once.seconds / once.frames, b = twice.seconds / twice.frames;
    return a < b ? a : b;
}

// Wall time per frame of each side (love's 0 when it did not run).
struct Walls
{
    double runner = 0, love = 0;
};

bool Measure(const std::string& self, const std::string& dir, const std::vector<uint8_t>& png, bool game,
             int n, int frames, Walls* walls)
{
    const std::string shortGame = dir + "/short.win", longGame = dir + "/long.win";
    if (!Scene(game, n, frames, png).WriteFile(shortGame) ||
        !Scene(game, n, 2 * frames, png).WriteFile(longGame))
    {
        std::fprintf(stderr, "draw bench: cannot write the packages in %s\n", dir.c_str());
        return false;
    }
    Play once = PlayRunner(self, shortGame), twice = PlayRunner(self, longGame);
    std::remove(shortGame.c_str());
    std::remove(longGame.c_str());
    if (!Drew(once, frames, "the runner") || !Drew(twice, 2 * frames, "the runner")) return false;
    const double wall = WallPerFrame(once, twice), cpu = (twice.cpu - once.cpu) / frames;
    walls->runner = wall;
    const double perFrame = double(twice.allocations - once.allocations) / frames;
    const char* name = game ? "game" : "sprites";
    std::printf("%-8s %6d  runner wall %7.3f ms cpu %7.3f ms", name, n, wall * 1e3, cpu * 1e3);
    Play loveOnce = PlayLove(game, n, frames), loveTwice = PlayLove(game, n, 2 * frames);
    if (!loveOnce.ok && !loveTwice.ok && loveOnce.frames == 0)
    {
        std::printf("  love: not run (is love installed?)  allocations/frame %.1f\n", perFrame);
        return true;
    }
    if (!Drew(loveOnce, frames, "love") || !Drew(loveTwice, 2 * frames, "love")) return false;
    const double loveWall = WallPerFrame(loveOnce, loveTwice);
    walls->love = loveWall;
    const double loveCpu = (loveTwice.cpu - loveOnce.cpu) / frames;
    std::printf("  love wall %7.3f ms cpu %7.3f ms  ratio %.2f  allocations/frame %.1f\n", loveWall * 1e3,
                loveCpu * 1e3, wall / loveWall, perFrame);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (int code = 0; BenchPlay_Child(argc, argv, true, &code)) return code;
    char folder[] = "/tmp/draw_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string dir = folder;
    std::vector<uint8_t> png = SpritePng(dir);
    if (png.empty()) return 1;
    // --write sprites|game N FRAMES PATH leaves a scene's package for profiling.
    if (argc == 6 && std::strcmp(argv[1], "--write") == 0)
    {
        bool ok = Scene(std::strcmp(argv[2], "game") == 0, std::atoi(argv[3]), std::atoi(argv[4]), png)
                      .WriteFile(argv[5]);
        std::remove((dir + "/sprite.png").c_str());
        rmdir(folder);
        return ok ? 0 : 1;
    }
    std::vector<int> sizes = {100, 1000, 10000};
    if (argc > 1) sizes = {std::atoi(argv[1])};
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    bool ok = true;
    for (bool game : {false, true})
    {
        Walls at100, at1000;
        for (int n : sizes)
        {
            // Enough frames that the measured difference stands above the noise, few enough
            // that the 10,000 sprites end in seconds.
            const int frames = n >= 10000 ? 100 : n >= 1000 ? 300 : 1000;
            Walls w;
            ok = Measure(self, dir, png, game, n, argc > 2 ? std::atoi(argv[2]) : frames, &w) && ok;
            if (n == 100) at100 = w;
            if (n == 1000) at1000 = w;
        }
        // The frame's cost without sprites: the line through the 100 and 1,000 sprite
        // frames, taken at none.
        auto fixed = [](double w100, double w1000) { return (w100 - (w1000 - w100) / 9.0) * 1e3; };
        if (at100.runner > 0 && at1000.runner > 0)
            std::printf("%-8s fixed cost per frame: runner %.3f ms  love %.3f ms\n",
                        game ? "game" : "sprites", fixed(at100.runner, at1000.runner),
                        at100.love > 0 && at1000.love > 0 ? fixed(at100.love, at1000.love) : 0.0);
    }
    std::remove((dir + "/sprite.png").c_str());
    rmdir(folder);
    return ok ? 0 : 1;
}

// Physics speed: N falling boxes on a static floor in one 640 x 480 room with physics on,
// stepped and written back to their instances each frame, played by the runner from a package
// the package writer builds; beside it the same scene in love 11.4's physics module
// (bench/love_physics/). Both: 10 pixels a metre, gravity 10 m/s^2 down, boxes of 10 x 10
// pixels with density 0.5, friction 0.2 and restitution 0.1 in rows of 40 (15 pixels apart,
// rows 14 apart, from (20, 20)), a 640 x 20 floor centred at (320, 470), one step of 1/60 s a
// frame with 10 velocity and 10 position iterations (the runner's world defaults). The
// measured frames hold the fall, the landing of 40 columns of 25 and their resting on the
// floor. Prints body-steps per second for each and the ratio of our time per body-step to
// the peer's.
//
// Neither side draws (the runner's game turns its draw event off, love's loop presents
// nothing), so the figures are the step, the read-back and the frame's own work, not the
// software rasteriser's. The boxes' object has collision events with boxes and the floor,
// each a comment only: bodies touch only what their object has a collision event with, so a
// game of falling boxes has them; the runner finds once a step that no event of the game
// does anything and then steps its world without a contact listener (nothing to record or
// raise), while love's world always has its own listener, with no callbacks set here. Both
// worlds do the same library work otherwise: one step a frame, the same iterations, sleeping
// allowed, continuous collision on, and a contact filter of their own.
//
// Both sides show they did the work: they report their box count, the boxes' mean height,
// how many are awake and the lowest box centre, and the bench requires every box, columns
// standing on the floor (mean height within 3 pixels of the stacked columns', none through
// the floor) and mean heights within 2 pixels of each other.
//
// The runner plays in a child process (this program with --play) with its frame pacing off
// (the room keeps speed 60, so the world's step stays 1/60 s) and counts every heap
// allocation. Two plays differ only in the number of measured frames (the longer one's
// extra frames are the resting stacks, every box still awake and touching), so the
// difference of their counts over the extra body-steps is what one body-step allocates.
#include "BenchProcess.h"
#include "support/PackageWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
constexpr int WIDTH = 640, HEIGHT = 480, WARM = 10, COLUMNS = 40;
constexpr double FLOOR_TOP = 460, HEIGHT_TOLERANCE = 2;

PackageObjectPhysics Body(float density, float halfWidth, float halfHeight)
{
    PackageObjectPhysics p;
    p.enabled = true;
    p.shape = 1; // box
    p.density = density;
    p.friction = 0.2f;
    p.restitution = 0.1f;
    p.linearDamping = 0;
    p.angularDamping = 0;
    p.points = {{-halfWidth, -halfHeight},
                {halfWidth, -halfHeight},
                {halfWidth, halfHeight},
                {-halfWidth, halfHeight}};
    return p;
}

// The scene: a timer object that times the frames from its End Step (after the world's step)
// and ends the game with the time and the boxes' figures; the boxes and the floor get their
// bodies from their objects' physics blocks when the room starts.
CPackageWriter Scene(int n, int frames)
{
    CPackageWriter w;
    w.windowWidth = WIDTH;
    w.windowHeight = HEIGHT;
    w.infoFlags = 0; // vsync off
    PackageSprite sprite;
    sprite.name = "spr_box";
    sprite.width = sprite.height = 10;
    w.sprites = {sprite};

    PackageObject timer;
    timer.name = "obj_timer";
    const std::string end = std::to_string(WARM + frames);
    timer.events = {
        {0, 0, {"frame = 0; t0 = 0; draw_enable_drawevent(false);", -1}},
        {3,
         2,
         {"frame += 1; if (frame == " + std::to_string(WARM) + ") t0 = get_timer(); if (frame == " + end +
              ") { var t; t = get_timer() - t0; global.sum = 0; global.awake = 0; global.lowest = -100000;"
              "with (obj_box) { global.sum += y; if (!phy_sleeping) global.awake += 1;"
              "if (y > global.lowest) global.lowest = y; }"
              "show_debug_message(\"physics \" + string(t) + \" \" + string(instance_number(obj_box)) + \" "
              "\" +"
              "string_format(global.sum / max(1, instance_number(obj_box)), 0, 3) + \" \" + "
              "string(global.awake) +"
              "\" \" + string_format(global.lowest, 0, 3)); game_end(); }",
          -1}},
    };
    PackageObject box;
    box.name = "obj_box";
    box.sprite = 0;
    box.visible = false;
    box.physics = Body(0.5f, 5, 5);
    // Bodies touch only what their objects have collision events with.
    box.events = {{4, 1, {"// touch", -1}}, {4, 2, {"// touch", -1}}};
    PackageObject floor;
    floor.name = "obj_floor";
    floor.sprite = 0;
    floor.visible = false;
    floor.physics = Body(0, 320, 10); // no density: static
    w.objects = {timer, box, floor};

    PackageRoom room;
    room.name = "rm_bench";
    room.width = WIDTH;
    room.height = HEIGHT;
    room.speed = 60;
    room.physics = true;
    room.gravityX = 0;
    room.gravityY = 10;
    room.pixelsToMetres = 0.1f;
    int id = 100001;
    PackageInstance t;
    t.object = 0;
    t.id = id++;
    room.instances.push_back(t);
    PackageInstance f;
    f.object = 2;
    f.id = id++;
    f.x = 320;
    f.y = 470;
    room.instances.push_back(f);
    for (int i = 0; i < n; ++i)
    {
        PackageInstance b;
        b.object = 1;
        b.id = id++;
        b.x = 20 + (i % COLUMNS) * 15;
        b.y = 20 + (i / COLUMNS) * 14;
        room.instances.push_back(b);
    }
    w.rooms = {room};
    w.lastInstanceId = id;
    return w;
}

struct Play
{
    bool ok = false;
    double seconds = 0, meanY = 0, lowest = 0;
    int count = 0, awake = 0;
    long long allocations = 0;
};

Play PlayRunner(const std::string& self, const std::string& game)
{
    Play r;
    const std::string out =
        "\n" + BenchOutput("SDL_VIDEODRIVER=offscreen '" + self + "' --play '" + game + "' 2>/dev/null");
    const char* d = std::strstr(out.c_str(), "\nphysics ");
    const char* a = std::strstr(out.c_str(), "\nallocations ");
    if (d == nullptr || a == nullptr) return r;
    double micros = 0;
    if (std::sscanf(d + 9, "%lf %d %lf %d %lf", &micros, &r.count, &r.meanY, &r.awake, &r.lowest) != 5)
        return r;
    r.seconds = micros / 1e6;
    r.allocations = std::atoll(a + 13);
    r.ok = true;
    return r;
}

Play PlayLove(int n, int frames)
{
    Play r;
    const std::string out = BenchOutput("SDL_VIDEODRIVER=offscreen love '" + BenchFolder() +
                                        "/love_physics' " + std::to_string(n) + " " + std::to_string(frames) +
                                        " " + std::to_string(WARM) + " 2>/dev/null");
    int f = 0;
    r.ok = std::sscanf(out.c_str(), "%d\t%d\t%lf\t%lf\t%d\t%lf", &f, &r.count, &r.seconds, &r.meanY, &r.awake,
                       &r.lowest) == 6 &&
           f == frames && r.seconds > 0;
    return r;
}

// The mean centre height of n boxes standing in their columns on the floor.
double RestingMeanY(int n)
{
    double sum = 0;
    for (int c = 0; c < COLUMNS; ++c)
    {
        const int k = n / COLUMNS + (c < n % COLUMNS ? 1 : 0);
        sum += k * (FLOOR_TOP - 5 - 10 * (k - 1) / 2.0);
    }
    return n > 0 ? sum / n : 0;
}

// Every box came down and the columns stand on the floor, none through it.
bool Rests(const Play& p, int n)
{
    return p.lowest < FLOOR_TOP && std::fabs(p.meanY - RestingMeanY(n)) < 3;
}
} // namespace

int main(int argc, char** argv)
{
    if (int code = 0; BenchPlay_Child(argc, argv, false, &code)) return code;
    // "--write FILE [boxes [frames]]" only writes the scene's package, for a profiler to play
    // through --play.
    if (argc > 2 && std::strcmp(argv[1], "--write") == 0)
        return Scene(argc > 3 ? std::atoi(argv[3]) : 1000, argc > 4 ? std::atoi(argv[4]) : 290)
                       .WriteFile(argv[2])
                   ? 0
                   : 1;
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 290;
    char folder[] = "/tmp/physics_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string dir = folder;
    const std::string shortGame = dir + "/short.win", longGame = dir + "/long.win";
    if (!Scene(n, frames).WriteFile(shortGame) || !Scene(n, 2 * frames).WriteFile(longGame))
    {
        std::fprintf(stderr, "physics bench: cannot write the packages in %s\n", folder);
        return 1;
    }
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    // Side by side: the runner's plays and love's alternate, five of each; the machine is
    // shared, so each side's fastest play is its figure (all of them must have done the work).
    constexpr int ROUNDS = 5;
    Play once, love, twice;
    bool loveDone = true;
    for (int round = 0; round < ROUNDS; ++round)
    {
        const Play ours = PlayRunner(self, shortGame);
        const Play theirs = PlayLove(n, frames);
        if (!ours.ok || ours.count != n || !Rests(ours, n))
        {
            once = ours;
            break;
        }
        if (!once.ok || ours.seconds < once.seconds) once = ours;
        if (!theirs.ok)
            loveDone = false;
        else if (theirs.count != n || !Rests(theirs, n) ||
                 std::fabs(theirs.meanY - ours.meanY) > HEIGHT_TOLERANCE)
        {
            std::fprintf(
                stderr,
                "physics bench: love kept %d of %d boxes, mean y %.3f (runner %.3f), lowest centre %.3f\n",
                theirs.count, n, theirs.meanY, ours.meanY, theirs.lowest);
            return 1;
        }
        else if (!love.ok || theirs.seconds < love.seconds)
            love = theirs;
    }
    if (!loveDone) love.ok = false;
    twice = PlayRunner(self, longGame);
    std::remove(shortGame.c_str());
    std::remove(longGame.c_str());
    rmdir(folder);
    for (const Play* p : {&once, &twice})
    {
        if (!p->ok)
        {
            std::fprintf(stderr, "physics bench: the runner did not finish the scene\n");
            return 1;
        }
        if (p->count != n || !Rests(*p, n))
        {
            std::fprintf(stderr,
                         "physics bench: the runner kept %d of %d boxes, mean y %.3f, lowest centre %.3f\n",
                         p->count, n, p->meanY, p->lowest);
            return 1;
        }
    }
    const double done = double(frames) * n;
    const double ours = done / once.seconds;
    std::printf("%-9s %5d boxes x %4d frames  runner %10.0f body-steps/s  mean y %.2f awake %4d", "physics",
                n, frames, ours, once.meanY, once.awake);
    if (!love.ok)
        std::printf("  love: not run (is love installed?)\n");
    else
        std::printf(
            "\n%-9s %5d boxes x %4d frames  love   %10.0f body-steps/s  mean y %.2f awake %4d  ratio %.2f\n",
            "physics", n, frames, done / love.seconds, love.meanY, love.awake, once.seconds / love.seconds);
    const double extra = double(frames) * n;
    std::printf("%-9s allocations per body-step %.4f, per frame %.1f (runner, driver and all)\n", "physics",
                double(twice.allocations - once.allocations) / extra,
                double(twice.allocations - once.allocations) / frames);
    return 0;
}

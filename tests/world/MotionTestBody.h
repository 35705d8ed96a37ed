// A record with the instance's motion, box and shape members, for testing the
// motion and collision templates without a room.
#pragma once

#include "world/motion/Motion.h"

#include <map>

struct MotionTestBox
{
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct MotionTestBody
{
    bool i_bboxdirty = true;
    bool i_marked = false;
    bool i_deactivated = false;
    bool i_solid = false;
    bool i_precise = false;
    int i_spriteindex = -1;
    int i_maskindex = -1;
    float i_imageindex = 0;
    float i_imagescalex = 1, i_imagescaley = 1, i_imageangle = 0;
    float i_x = 0, i_y = 0;
    float i_xprevious = 0, i_yprevious = 0;
    float i_direction = 0, i_speed = 0, i_friction = 0, i_gravitydir = 270, i_gravity = 0;
    float i_hspeed = 0, i_vspeed = 0;
    MotionTestBox i_bbox;
    int i_pathindex = -1;
    float i_pathposition = 0, i_pathpositionprevious = 0, i_pathspeed = 0, i_pathscale = 1,
          i_pathorientation = 0;
    int i_pathend = 0;
    float i_pathxstart = 0, i_pathystart = 0;

    void SetPosition(float x, float y)
    {
        if (x == i_x && y == i_y) return;
        i_x = x;
        i_y = y;
        i_bboxdirty = true;
    }
};

// Sprites for the tests: index -> shape, installed as the shape lookup while the
// table lives.
struct MotionTestSprites
{
    std::map<int, MotionShape> shapes;

    MotionTestSprites() : previous(Motion_SpriteShape)
    {
        Current() = this;
        Motion_SpriteShape = Lookup;
    }
    ~MotionTestSprites()
    {
        Current() = nullptr;
        Motion_SpriteShape = previous;
    }
    bool (*previous)(int, MotionShape*);
    // A sprite of one frame with its box covering w x h pixels.
    void Add(int index, int w, int h, int xorigin, int yorigin, bool precise = false)
    {
        shapes[index] = {0, 0, w - 1, h - 1, xorigin, yorigin, w, h, 1, precise};
    }

    static MotionTestSprites*& Current()
    {
        static MotionTestSprites* current = nullptr;
        return current;
    }
    static bool Lookup(int index, MotionShape* out)
    {
        MotionTestSprites* s = Current();
        if (s == nullptr) return false;
        auto it = s->shapes.find(index);
        if (it == s->shapes.end()) return false;
        *out = it->second;
        return true;
    }
};

// A small skeleton text and its atlas for the skeleton tests: a root, a torso, an arm turned
// a quarter and a hand on it; a square body (region), a square hit box (bounding box), a flag
// (region, empty at setup), a triangle sheet (mesh) and a skinned strip; a second skin "red";
// one animation per curve kind that turns the arm from 0 to 90 degrees in one second, a walk
// of 1.5 seconds that moves the torso 150 pixels and fires an event, and a sheet deform.
#pragma once

#include <string>

inline const char* const SKELETON_ATLAS = R"(
figure.png
size: 64, 64
format: RGBA8888
filter: Linear,Linear
repeat: none
body
  rotate: false
  xy: 0, 0
  size: 16, 16
  orig: 16, 16
  offset: 0, 0
  index: -1
flag
  rotate: false
  xy: 16, 0
  size: 16, 16
  orig: 16, 16
  offset: 0, 0
  index: -1
sheet
  rotate: false
  xy: 32, 0
  size: 32, 32
  orig: 32, 32
  offset: 0, 0
  index: -1
)";

inline const char* const SKELETON_JSON = R"({
"skeleton": {"hash": "test", "width": 40, "height": 40},
"bones": [
  {"name": "root"},
  {"name": "arm", "parent": "torso", "x": 20, "rotation": 90, "length": 10},
  {"name": "torso", "parent": "root"},
  {"name": "hand", "parent": "arm", "x": 10}
],
"slots": [
  {"name": "body", "bone": "torso", "attachment": "body"},
  {"name": "hitbox", "bone": "torso", "attachment": "box"},
  {"name": "flagslot", "bone": "arm"},
  {"name": "cloth", "bone": "root", "attachment": "sheet", "color": "ffffff80"},
  {"name": "strip", "bone": "root", "attachment": "strip"}
],
"skins": {
  "default": {
    "body": {"body": {"width": 16, "height": 16}},
    "hitbox": {"box": {"type": "boundingbox", "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}},
    "flagslot": {"flag": {"x": 8, "width": 16, "height": 16}},
    "cloth": {"sheet": {"type": "mesh", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                        "vertices": [0, 0, 30, 0, 0, -30]}},
    "strip": {"strip": {"type": "skinnedmesh", "name": "sheet", "uvs": [0, 0, 1, 0, 1, 1],
                        "triangles": [0, 1, 2],
                        "vertices": [1, 2, 0, 0, 1,  2, 2, 4, 0, 0.5, 1, 4, 0, 0.5,  1, 1, 0, 0, 1]}}
  },
  "red": {
    "body": {"body": {"name": "flag", "width": 16, "height": 16}}
  }
},
"events": {"hit": {"int": 3}},
"animations": {
  "linear": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}},
  "stepped": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0, "curve": "stepped"}, {"time": 1, "angle": 90}]}}},
  "bezier": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0, "curve": [0.42, 0, 1, 1]}, {"time": 1, "angle": 90}]}}},
  "walk": {
    "bones": {"torso": {"translate": [{"time": 0, "x": 0}, {"time": 1.5, "x": 150}]}},
    "events": [{"time": 0.5, "name": "hit"}]
  },
  "flutter": {
    "slots": {"flagslot": {"attachment": [{"time": 0, "name": "flag"}]},
              "body": {"attachment": [{"time": 0, "name": "body"}]}},
    "drawOrder": [{"time": 0, "offsets": [{"slot": "body", "offset": 1}]}],
    "ffd": {"default": {"cloth": {"sheet": [{"time": 0}, {"time": 1, "vertices": [10, 0]}]}}}
  }
}
})";

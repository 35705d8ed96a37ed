// What the drag-and-drop actions need of subsystems that are not in this build yet: drawing
// (shapes, sprites, backgrounds, text, the health bar, effects, the screen snapshot), the
// window (full screen, cursor), the question dialog and the high-score table, replacing
// sprites and backgrounds from files, and the particle layer. Each is a pointer that starts at
// a routine doing nothing (queries answer "no", creations -1); the subsystem that provides the
// service points it at its own routine at start-up, and tests point it at recorders.
//
// Coordinates arrive already made relative by the action; colours are 0xBBGGRR.
#pragma once

// ---- drawing: each draws at once into the current target ----

extern void (*ActionDraw_Text)(float x, float y, const char* text);
extern void (*ActionDraw_TextTransformed)(float x, float y, const char* text, float xscale, float yscale,
                                          float angle);
extern void (*ActionDraw_Rectangle)(float x1, float y1, float x2, float y2, bool outline);
// Corner colours from the top left, clockwise.
extern void (*ActionDraw_RectangleColour)(float x1, float y1, float x2, float y2, int colour1, int colour2,
                                          int colour3, int colour4, bool outline);
extern void (*ActionDraw_Ellipse)(float x1, float y1, float x2, float y2, bool outline);
extern void (*ActionDraw_EllipseColour)(float x1, float y1, float x2, float y2, int centreColour,
                                        int edgeColour, bool outline);
extern void (*ActionDraw_Line)(float x1, float y1, float x2, float y2);
extern void (*ActionDraw_Arrow)(float x1, float y1, float x2, float y2, float tipSize);
extern void (*ActionDraw_SetColour)(int colour);
// -1 for a font that does not exist.
extern void (*ActionDraw_SetFont)(int font);
// 0 left, 1 centre, 2 right.
extern void (*ActionDraw_SetHalign)(int halign);
// One frame of an existing sprite (frames taken modulo the frame count).
extern void (*ActionDraw_Sprite)(int sprite, int frame, float x, float y, float xscale, float yscale,
                                 float angle, int colour, float alpha);
// An existing background at scale 1, white, alpha 1; when tiled, repeated over the area in
// both directions.
extern void (*ActionDraw_Background)(int background, float x, float y, bool tiled, int areaWidth,
                                     int areaHeight);
// Direction 0 fills from the left.
extern void (*ActionDraw_Healthbar)(float x1, float y1, float x2, float y2, double amount, int backColour,
                                    int emptyColour, int halfColour, int fullColour, int direction,
                                    bool showBack, bool showBorder);
// The high-score table in the box.
extern void (*ActionDraw_Highscore)(int x1, int y1, int x2, int y2);
// Creates an effect below or above the instances.
extern void (*ActionDraw_Effect)(bool below, int kind, float x, float y, int size, int colour);
// Saves the back buffer to a file as screen_save does, the pixels' alpha kept as read.
extern void (*ActionDraw_Snapshot)(const char* file);
// Draws the current room's frame (before a present during a sleep). Starts at the draw events
// of the step, as the step draws until room drawing lands.
extern void (*ActionDraw_RoomFrame)();

// ---- window, dialog, high scores ----

extern bool (*ActionWindow_GetFullscreen)();
extern void (*ActionWindow_SetFullscreen)(bool fullscreen);
// Sets the show-cursor option and the window cursor: the arrow when shown, none otherwise.
extern void (*ActionWindow_ShowSystemCursor)(bool show);
// The modal question with an empty caption; true when the player answers yes.
extern bool (*ActionDialog_Question)(const char* text);
extern void (*ActionHighscore_Clear)();

// ---- resources replaced from files, keeping their own settings; true on success ----

extern bool (*ActionAsset_ReplaceSprite)(int sprite, const char* file, int frames);
extern bool (*ActionAsset_ReplaceBackground)(int background, const char* file);

// ---- particles ----

extern int (*ActionParticles_SystemCreate)();
extern void (*ActionParticles_SystemClear)(int system);
extern void (*ActionParticles_SystemDepth)(int system, double depth);
extern void (*ActionParticles_SystemDestroy)(int system);
extern void (*ActionParticles_SystemClearParticles)(int system);
extern int (*ActionParticles_TypeCreate)();
extern void (*ActionParticles_TypeShape)(int type, int shape);
extern void (*ActionParticles_TypeSprite)(int type, int sprite, bool animate, bool stretch, bool random);
extern void (*ActionParticles_TypeSize)(int type, double sizeMin, double sizeMax, double increment,
                                        double wiggle);
extern void (*ActionParticles_TypeColour2)(int type, int colour1, int colour2);
extern void (*ActionParticles_TypeColourMix)(int type, int colour1, int colour2);
extern void (*ActionParticles_TypeAlpha2)(int type, double alphaStart, double alphaEnd);
extern void (*ActionParticles_TypeLife)(int type, int lifeMin, int lifeMax);
extern void (*ActionParticles_TypeSpeed)(int type, double speedMin, double speedMax, double increment,
                                         double wiggle);
extern void (*ActionParticles_TypeDirection)(int type, double directionMin, double directionMax,
                                             double increment, double wiggle);
extern void (*ActionParticles_TypeGravity)(int type, double amount, double direction);
extern void (*ActionParticles_TypeStep)(int type, int number, int stepType);
extern void (*ActionParticles_TypeDeath)(int type, int number, int deathType);
extern int (*ActionParticles_EmitterCreate)(int system);
extern void (*ActionParticles_EmitterRegion)(int system, int emitter, double xMin, double xMax, double yMin,
                                             double yMax, int shape, int distribution);
extern void (*ActionParticles_EmitterDestroy)(int system, int emitter);
extern void (*ActionParticles_EmitterBurst)(int system, int emitter, int type, int number);
extern void (*ActionParticles_EmitterStream)(int system, int emitter, int type, int number);

// Points every seam back at its do-nothing routine.
void ActionSeams_Reset();

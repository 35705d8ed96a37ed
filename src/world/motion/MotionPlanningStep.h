// Stepping instances towards a goal: straight-line steps that stop at obstacles
// and potential-field steps that turn around them, each with a variant that
// records the whole route into a path (the instance is put back afterwards).
// Selector -3 tests against every instance (checkAll) or every solid instance;
// any other selector against the instances it names.
#pragma once

class CInstance;

// Blocks the grid cells under the instance's box; with precise only the cells
// whose rectangle the instance meets precisely.
void MpGrid_AddInstance(int id, CInstance* inst, bool precise);
// mp_grid_add_instances: -1 self, -2 other, an instance id (when neither marked
// nor deactivated), -3 every active instance, or an object's instances.
void MpGrid_AddInstances(int id, CInstance* self, CInstance* other, int selector, bool precise);

// Degrees 0..360 counter-clockwise on a y-down screen.
double Mp_PointDirection(double x1, double y1, double x2, double y2);
bool Mp_MotionFree(CInstance* inst, double x, double y, int selector, bool checkAll);

bool Mp_LinearStep(CInstance* inst, double x, double y, double speed, int selector, bool checkAll);
bool Mp_LinearPath(CInstance* inst, int path, double x, double y, double stepSize, int selector,
                   bool checkAll);
bool Mp_PotentialStep(CInstance* inst, double x, double y, double speed, int selector, bool checkAll);
bool Mp_PotentialPath(CInstance* inst, int path, double x, double y, double stepSize, double factor,
                      int selector, bool checkAll);

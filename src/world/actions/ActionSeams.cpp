/*
 * Defines three replaceable function pointers with do-nothing defaults, and a reset that restores
 * them.
 */
#include "world/actions/ActionSeams.h"

namespace
{
// The parameter pack lets one template match pointers with different parameter lists.
template <class... A> void Nothing(A...) {}
template <class... A> bool No(A...)
{
    return false;
}
} // namespace

void (*ActionDraw_Highscore)(int x1, int y1, int x2, int y2) = Nothing;
bool (*ActionDialog_Question)(const char* text) = No;
void (*ActionHighscore_Clear)() = Nothing;

void ActionSeams_Reset()
{
    ActionDraw_Highscore = Nothing;
    ActionDialog_Question = No;
    ActionHighscore_Clear = Nothing;
}

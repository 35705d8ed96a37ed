// Registration of the maths module's built-ins (numbers, random numbers, arrays, type tests
// and strings). Called once by the start-up's module registration, in its fixed place.
#pragma once

void Function_Math_Init();

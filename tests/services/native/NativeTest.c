/* The tests' own native library: every argument and result kind the native calls know, the
   largest argument count, a string result in a buffer the library reuses, and init and final
   functions that count their calls and say so on standard output. */
#include <stdio.h>
#include <string.h>

static int calls, inits, finals;
static char text[512];

double nt_calls(void)
{
    return calls;
}

double nt_inits(void)
{
    return inits;
}

double nt_finals(void)
{
    return finals;
}

double nt_none(void)
{
    ++calls;
    return 42.0;
}

double nt_add(double a, double b)
{
    ++calls;
    return a + b;
}

/* Weighted by position, so arguments out of order or missing show. */
double nt_sum16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
                double a9, double a10, double a11, double a12, double a13, double a14, double a15, double a16)
{
    ++calls;
    return a1 * 1 + a2 * 2 + a3 * 3 + a4 * 4 + a5 * 5 + a6 * 6 + a7 * 7 + a8 * 8 + a9 * 9 + a10 * 10 +
           a11 * 11 + a12 * 12 + a13 * 13 + a14 * 14 + a15 * 15 + a16 * 16;
}

double nt_length(const char* s)
{
    ++calls;
    return (double)strlen(s);
}

/* Four mixed arguments: the lengths of the texts and the reals, one decimal place each. */
double nt_mix4(const char* a, double b, const char* c, double d)
{
    ++calls;
    return (double)strlen(a) * 1000 + b * 100 + (double)strlen(c) * 10 + d;
}

const char* nt_concat(const char* a, const char* b)
{
    ++calls;
    snprintf(text, sizeof text, "%s%s", a, b);
    return text;
}

/* n copies of "ab", in the same buffer. */
const char* nt_repeat(double n)
{
    ++calls;
    size_t at = 0;
    for (int i = 0; i < (int)n && at + 2 < sizeof text; ++i, at += 2)
        memcpy(text + at, "ab", 2);
    text[at] = '\0';
    return text;
}

const char* nt_null(void)
{
    ++calls;
    return NULL;
}

double nt_init(void)
{
    ++inits;
    printf("native init %d\n", inits);
    fflush(stdout);
    return 0;
}

double nt_final(void)
{
    ++finals;
    printf("native final %d\n", finals);
    fflush(stdout);
    return 0;
}

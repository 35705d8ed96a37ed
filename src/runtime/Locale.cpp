/*
 * Makes each locale object on first use in a function-local static, so threads racing on the first
 * call share one finished object.
 */
#include "runtime/Locale.h"

#include <locale.h>

locale_t Locale_User()
{
    static locale_t user = []
    {
        locale_t made = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
        if (made == static_cast<locale_t>(0)) made = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return made;
    }();
    return user;
}

locale_t Locale_C()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

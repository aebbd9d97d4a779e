// The user's format settings, read once from the locale through a locale
// object of their own, so that the process's C locale is never changed.
#include "core/FormatSettings.h"

#include <langinfo.h>
#include <locale.h>

FormatSettings FormatSettings::FromUserLocale() {
    FormatSettings settings;
    locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) {
        // A locale named in the environment but not installed: the numbers,
        // dates and times of C.UTF-8, which Debian's C library always installs,
        // rather than none at all.
        user = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (user == static_cast<locale_t>(nullptr)) return settings;
    }
    const char* radix = nl_langinfo_l(RADIXCHAR, user);
    if (radix != nullptr && *radix != '\0') settings.DecimalSeparator = radix;
    const char* date = nl_langinfo_l(D_FMT, user);
    if (date != nullptr && *date != '\0') settings.ShortDateFormat = date;
    const char* time = nl_langinfo_l(T_FMT, user);
    if (time != nullptr && *time != '\0') settings.LongTimeFormat = time;
    freelocale(user);
    return settings;
}

FormatSettings& DefaultFormatSettings() {
    static FormatSettings settings = FormatSettings::FromUserLocale();
    return settings;
}

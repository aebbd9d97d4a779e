// FormatSettings: how numbers, dates and times are written for the user.
//
// The defaults come from the user's locale (LC_NUMERIC for the decimal
// separator, LC_TIME for the date and time formats), read once through a
// locale object of their own, so that the process-wide C locale never changes
// how rowdesk writes or reads a number. Tests may replace the defaults.
#pragma once

#include <string>

struct FormatSettings {
    std::string DecimalSeparator = ".";
    // strftime formats.
    std::string ShortDateFormat = "%Y-%m-%d";
    std::string LongTimeFormat = "%H:%M:%S";
    std::string TrueText = "True";
    std::string FalseText = "False";

    // The settings of the user's locale; where it cannot be loaded, those of
    // C.UTF-8; the defaults above for what neither names, or where neither
    // can be loaded.
    static FormatSettings FromUserLocale();
};

// The settings every text conversion uses unless it is handed others.
FormatSettings& DefaultFormatSettings();

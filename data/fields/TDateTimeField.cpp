// Dates and times from ISO text, Julian day numbers or Unix seconds, shown
// by the settings' formats; a value that is none of these shows as held.
#include "data/fields/TDateTimeField.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/FormatSettings.h"

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t days, int& year, int& month, int& day) {
    // Shifts the count so that day 0 is 0000-03-01 and each 400-year era of 146097 days ends with
    // its leap day. For days 0 this gives 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear
    // 306 and mp 10, which is 1970-01-01.
    days += 719468;
    // Floor division, so a negative count falls in the era before rather than in era 0.
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t dayOfEra = days - era * 146097;
    // Taking out the leap days of every 4, 100 and 400 years lets one division by 365 give the
    // year of the era, from 0 to 399, counted from March.
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // mp counts months from March (0) to February (11); for example, day-of-year 306 gives 10,
    // which is January.
    int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next civil year, so they add 1.
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

std::optional<TDateTimeField::Parts> fromUnixSeconds(int64_t seconds) {
    // Rounds the day down for negative seconds, so rest always lies from 0 to 86399; -1 gives day
    // -1 and rest 86399, which is 1969-12-31 23:59:59.
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - days * 86400;
    TDateTimeField::Parts parts{};
    civilFromDays(days, parts.year, parts.month, parts.day);
    parts.hour = static_cast<int>(rest / 3600);
    parts.minute = static_cast<int>(rest / 60 % 60);
    parts.second = static_cast<int>(rest % 60);
    return parts;
}

std::optional<TDateTimeField::Parts> fromText(const std::string& text) {
    TDateTimeField::Parts parts{};
    int consumed = 0;
    // For "13:45" this sscanf matches only 13 as a year and returns 1, so time-only text falls to
    // the branch below.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &parts.year, &parts.month, &parts.day,
                    &consumed) == 3) {
        const char* rest = text.c_str() + consumed;
        // A time may follow after a space or a T; its seconds are optional, and digits after a dot
        // are skipped and dropped.
        if (*rest == ' ' || *rest == 'T') {
            ++rest;
            int timeConsumed = 0;
            if (std::sscanf(rest, "%2d:%2d%n", &parts.hour, &parts.minute, &timeConsumed) != 2)
                return std::nullopt;
            rest += timeConsumed;
            if (*rest == ':') {
                if (std::sscanf(rest, ":%2d%n", &parts.second, &timeConsumed) != 1)
                    return std::nullopt;
                rest += timeConsumed;
            }
            if (*rest == '.') {
                ++rest;
                while (*rest >= '0' && *rest <= '9') ++rest;
            }
        }
        // Any other trailing text rejects the whole value.
        if (*rest != '\0') return std::nullopt;
    } else if (std::sscanf(text.c_str(), "%2d:%2d%n", &parts.hour, &parts.minute, &consumed) == 2) {
        // Time-only text gets the date 1899-12-30; this also overwrites the 13 that the first
        // sscanf may have put into year. Here a fraction after the seconds is not accepted.
        parts.year = 1899, parts.month = 12, parts.day = 30;
        const char* rest = text.c_str() + consumed;
        if (*rest == ':' && std::sscanf(rest, ":%2d%n", &parts.second, &consumed) == 1)
            rest += consumed;
        if (*rest != '\0') return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Only ranges are checked: day 1 to 31, hour below 24, minute below 60, second below 62.
    bool valid = parts.month >= 1 && parts.month <= 12 && parts.day >= 1 && parts.day <= 31 &&
                 parts.hour >= 0 && parts.hour < 24 && parts.minute >= 0 && parts.minute < 60 &&
                 parts.second >= 0 && parts.second < 62;
    if (!valid) return std::nullopt;
    return parts;
}

}  // namespace

std::optional<TDateTimeField::Parts> TDateTimeField::Decode(const Value& value) {
    switch (value.kind) {
        case ValueKind::Integer:
            // An integer is read as Unix seconds.
            return fromUnixSeconds(value.integer);
        case ValueKind::Real: {
            // A Julian day number; day 2440587.5 began 1970-01-01.
            double seconds = std::round((value.real - 2440587.5) * 86400.0);
            // Rejects NaN, infinities and more than 1e13 seconds (about 317,000 years) before the
            // cast to int64_t; for example, 2440588.0 gives 43200 seconds, which is 1970-01-01
            // 12:00:00.
            if (!std::isfinite(seconds) || std::fabs(seconds) > 1e13) return std::nullopt;
            return fromUnixSeconds(static_cast<int64_t>(seconds));
        }
        case ValueKind::Text:
            return fromText(value.bytes);
        default:
            return std::nullopt;
    }
}

std::string TDateTimeField::Format(const Value& value) const {
    auto parts = Decode(value);
    // A value that does not decode is shown as stored.
    if (!parts) return PlainText(value);
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0.
    tm.tm_year = parts->year - 1900;
    tm.tm_mon = parts->month - 1;
    tm.tm_mday = parts->day;
    tm.tm_hour = parts->hour;
    tm.tm_min = parts->minute;
    tm.tm_sec = parts->second;
    const auto& settings = DefaultFormatSettings();
    bool midnight = parts->hour == 0 && parts->minute == 0 && parts->second == 0;
    std::string format;
    // ftDate takes the short date format and ftTime the long time format; any other type takes the
    // date plus the time, or the date alone at 00:00:00.
    switch (DataType()) {
        case TFieldType::ftDate:
            format = settings.ShortDateFormat;
            break;
        case TFieldType::ftTime:
            format = settings.LongTimeFormat;
            break;
        default:
            format = midnight ? settings.ShortDateFormat
                              : settings.ShortDateFormat + " " + settings.LongTimeFormat;
            break;
    }
    char buffer[128];
    // The settings' formats act as strftime patterns; strftime gives length 0 when the text does
    // not fit in 128 bytes.
    size_t length = std::strftime(buffer, sizeof buffer, format.c_str(), &tm);
    return std::string(buffer, length);
}

Value TDateTimeField::Parse(const std::string& text) const {
    auto parts = fromText(text);
    // InvalidValue always throws, so parts holds a value below.
    if (!parts) InvalidValue(text, "date and time");
    char buffer[32];
    // Stores ISO text of the field's kind: "2024-05-01T13:45" in a date-and-time field becomes
    // "2024-05-01 13:45:00", a date field drops the time and a time field drops the date.
    switch (DataType()) {
        case TFieldType::ftDate:
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts->year, parts->month,
                          parts->day);
            break;
        case TFieldType::ftTime:
            std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", parts->hour, parts->minute,
                          parts->second);
            break;
        default:
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", parts->year,
                          parts->month, parts->day, parts->hour, parts->minute, parts->second);
            break;
    }
    return Value::Text(buffer);
}

// Text to integer and number to text conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/EConvertError.h"
#include "core/TextConversions.h"

namespace {

// When converts is false, StrToInt must throw EConvertError and value is not read.
struct IntCase {
    const char* text;
    bool converts;
    int32_t value;
};

class StrToIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, FollowsTheConversionRules) {
    const IntCase& c = GetParam();
    if (c.converts) {
        EXPECT_EQ(StrToInt(c.text), c.value) << "text: [" << c.text << "]";
    } else {
        try {
            StrToInt(c.text);
            FAIL() << "converted [" << c.text << "]";
        } catch (const EConvertError& e) {
            // The message quotes the text exactly as given, spaces included.
            EXPECT_EQ(e.Message(), "'" + std::string(c.text) + "' is not a valid integer value");
        }
    }
}

// Only leading spaces are skipped, so a trailing space or a tab fails. One sign is allowed, then
// $, x, X, 0x or 0X for hex. Hex keeps the 32-bit pattern, so $FFFFFFFF (4294967295) gives -1, and
// leading zeros may pass eight digits. Decimal must stay within the int32 range.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToIntTest,
    testing::Values(IntCase{"3", true, 3}, IntCase{" 3", true, 3}, IntCase{"   42", true, 42},
                    IntCase{"3 ", false, 0}, IntCase{"+7", true, 7}, IntCase{"-0", true, 0},
                    IntCase{"-12", true, -12}, IntCase{"007", true, 7}, IntCase{"$A", true, 10},
                    IntCase{"$a", true, 10}, IntCase{"x1F", true, 31}, IntCase{"X1f", true, 31},
                    IntCase{"0x10", true, 16}, IntCase{"0X10", true, 16}, IntCase{"-$A", true, -10},
                    IntCase{"+0x7FFFFFFF", true, 2147483647}, IntCase{"$80000000", true, INT32_MIN},
                    IntCase{"$FFFFFFFF", true, -1}, IntCase{"$00000000FF", true, 255},
                    IntCase{"$100000000", false, 0}, IntCase{"2147483647", true, 2147483647},
                    IntCase{"-2147483648", true, INT32_MIN}, IntCase{"2147483648", false, 0},
                    IntCase{"-2147483649", false, 0}, IntCase{"99999999999999999999", false, 0},
                    IntCase{"", false, 0}, IntCase{" ", false, 0}, IntCase{"-", false, 0},
                    IntCase{"+", false, 0}, IntCase{"- 3", false, 0}, IntCase{"$", false, 0},
                    IntCase{"0x", false, 0}, IntCase{"x", false, 0}, IntCase{"abc", false, 0},
                    IntCase{"1.5", false, 0}, IntCase{"1e3", false, 0}, IntCase{"\t3", false, 0},
                    IntCase{"$G", false, 0}, IntCase{"--1", false, 0}, IntCase{"0", true, 0}));

// TryStrToInt64 reports failure as std::nullopt instead of throwing. Hex $8000000000000000 is
// taken as the 64-bit pattern, which is INT64_MIN.
TEST(TryStrToInt64, RefusesEveryValueBeyondSixtyFourBits) {
    EXPECT_EQ(TryStrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(TryStrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(TryStrToInt64("$8000000000000000"), INT64_MIN);
    // Numbers whose tenfold no longer fits 64 bits, which must not wrap around.
    for (const char* text :
         {"9223372036854775808", "-9223372036854775809", "22147483648147483648",
          "18446744073709551616", "99999999999999999999", "$10000000000000000"}) {
        EXPECT_EQ(TryStrToInt64(text), std::nullopt) << text;
    }
}

struct FloatCase {
    double value;
    const char* text;
};

class FloatToStrTest : public testing::TestWithParam<FloatCase> {};

// FloatToStr rounds to 15 significant digits and drops trailing zeros. It turns scientific from
// exponent 15 up, or below 0.0001, writing E with no plus sign or leading zeros. So
// 0.30000000000000004 gives "0.3", -0.0 gives "0", and infinities and NaN come out as INF, -INF
// and NAN.
TEST_P(FloatToStrTest, UsesFifteenSignificantDigits) {
    FormatSettings settings;
    EXPECT_EQ(FloatToStr(GetParam().value, settings), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FloatToStrTest,
    testing::Values(
        FloatCase{0.30000000000000004, "0.3"}, FloatCase{2.5e15, "2.5E15"}, FloatCase{1e20, "1E20"},
        FloatCase{1.5e-7, "1.5E-7"}, FloatCase{-1.5e-7, "-1.5E-7"}, FloatCase{3.5, "3.5"},
        FloatCase{0, "0"}, FloatCase{-0.0, "0"}, FloatCase{12, "12"}, FloatCase{-12.25, "-12.25"},
        FloatCase{0.0001, "0.0001"}, FloatCase{0.00009999, "9.999E-5"},
        FloatCase{999999999999999, "999999999999999"}, FloatCase{1e15, "1E15"},
        // Rounds up to 1E15 at 15 digits, and so turns scientific.
        FloatCase{999999999999999.9, "1E15"}, FloatCase{123456789.123456789, "123456789.123457"},
        FloatCase{1.0 / 3.0, "0.333333333333333"}, FloatCase{2.0 / 3.0, "0.666666666666667"},
        FloatCase{1e100, "1E100"}, FloatCase{1.7976931348623157e308, "1.79769313486232E308"},
        FloatCase{5e-324, "4.94065645841247E-324"},
        FloatCase{std::numeric_limits<double>::infinity(), "INF"},
        FloatCase{-std::numeric_limits<double>::infinity(), "-INF"},
        FloatCase{std::nan(""), "NAN"}));

// The separator replaces the point in fixed and scientific forms alike, and in FixedToStr, while
// the E is unchanged.
TEST(FloatToStr, WritesTheLocaleDecimalSeparator) {
    FormatSettings comma;
    comma.DecimalSeparator = ",";
    EXPECT_EQ(FloatToStr(3.5, comma), "3,5");
    EXPECT_EQ(FloatToStr(1.5e-7, comma), "1,5E-7");
    EXPECT_EQ(FixedToStr(12.5, comma), "12,5");
    FormatSettings arabic;
    // A separator outside ASCII is copied whole into the text.
    arabic.DecimalSeparator = "\u066B";
    EXPECT_EQ(FloatToStr(0.25, arabic), "0\u066B25");
}

// FixedToStr rounds to four decimals and drops trailing zeros. -0.00001 rounds to zero and loses
// its minus sign.
TEST(FixedToStr, KeepsAtMostFourDecimals) {
    FormatSettings settings;
    const std::pair<double, const char*> cases[] = {{10, "10"},
                                                    {12.5, "12.5"},
                                                    {0.12344, "0.1234"},
                                                    {0.12346, "0.1235"},
                                                    {-3.25, "-3.25"},
                                                    {-0.00001, "0"},
                                                    {123456789012.3456, "123456789012.3456"},
                                                    {0, "0"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(FixedToStr(value, settings), text) << value;
}

// QuotedStr adds outer single quotes and doubles each inner one, so "''" becomes six quotes.
// Backslashes, semicolons, double quotes and non-ASCII text pass unchanged.
TEST(QuotedStr, DoublesQuotesAndChangesNothingElse) {
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedStr("''"), "''''''");
    EXPECT_EQ(QuotedStr("a\\b;--\"c\""), "'a\\b;--\"c\"'");
    EXPECT_EQ(QuotedStr("Grüße, 東京"), "'Grüße, 東京'");
}

// Either the locale separator or a point is read, with surrounding spaces, a sign and an exponent
// allowed.
TEST(TryStrToFloat, ReadsNumbersInTheLocaleForm) {
    FormatSettings comma;
    comma.DecimalSeparator = ",";
    EXPECT_EQ(TryStrToFloat("3,5", comma), 3.5);
    EXPECT_EQ(TryStrToFloat("3.5", comma), 3.5);
    EXPECT_EQ(TryStrToFloat(" -1E3 ", comma), -1000);
    EXPECT_EQ(TryStrToFloat("+2", comma), 2);
    // Rejected: empty or lone-sign text, repeated separators, inf/nan words, an exponent with no
    // digits, and inner spaces.
    for (const char* bad : {"", "abc", "1,2,3", "inf", "nan", "1e", "-", "+", "1 2"}) {
        EXPECT_FALSE(TryStrToFloat(bad, comma).has_value()) << bad;
    }
}

}  // namespace

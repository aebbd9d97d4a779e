// Fuzzes the conversion of text to an integer against IntegerTextModel: for
// every text, StrToInt gives the model's value or raises EConvertError with
// the exact message, TryStrToInt agrees, and so does the 64-bit reading.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "IntegerTextModel.h"
#include "core/EConvertError.h"
#include "core/TextConversions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto expected = ModelIntegerValue(text, 32);

    const auto tried = TryStrToInt(text);
    Check(tried.has_value() == expected.has_value(), "TryStrToInt accepts '" + text + "' wrongly");
    if (tried) Check(*tried == *expected, "TryStrToInt misreads '" + text + "'");

    try {
        const int32_t value = StrToInt(text);
        Check(expected.has_value() && value == *expected,
              "StrToInt gives " + std::to_string(value) + " for '" + text + "'");
    } catch (const EConvertError& error) {
        Check(!expected.has_value(), "StrToInt refuses '" + text + "'");
        Check(error.Message() == "'" + text + "' is not a valid integer value",
              "StrToInt's message for '" + text + "' is " + error.Message());
    }

    const auto wide = TryStrToInt64(text);
    const auto expectedWide = ModelIntegerValue(text, 64);
    Check(wide == expectedWide, "TryStrToInt64 misreads '" + text + "'");
    return 0;
}

// Fuzzes the connection string parser two ways, chosen by the first byte:
// - any text: it parses or raises EOleException with one of the parser's own
//   messages, and nothing else; a parsed key is found in any case;
// - pairs written out in the connection string form, with random blanks,
//   empty entries, quoting (by hand, or ConnectionString::Quoted on any
//   value) and repeated keys: parsing gives back each key's last value
//   exactly.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "core/TextConversions.h"
#include "data/provider/ConnectionString.h"
#include "data/provider/EOleException.h"

namespace {

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

void anyText(const std::string& text) {
    static const std::string prefix =
        "The connection string is not of the form key=value;key=value: ";
    static const std::vector<std::string> reasons = {
        "a key without a value", "a value without a key", "a quoted value that is not closed",
        "text after a quoted value"};
    try {
        const ConnectionString parsed = ConnectionString::Parse(text);
        const size_t equals = text.find('=');
        if (equals != std::string::npos) {
            const std::string key = text.substr(0, equals);
            Check(parsed.Get(key) == parsed.Get(UpperCase(key)), "keys differ by case");
        }
    } catch (const EOleException& error) {
        const std::string& message = error.Message();
        bool known = false;
        for (const auto& reason : reasons) known = known || message == prefix + reason;
        Check(known, "unexpected message: " + message);
    }
}

void writtenPairs(FuzzedDataProvider& input) {
    std::map<std::string, std::string> expected;  // keys in lower case
    std::vector<std::string> keys;
    std::string text;
    const std::string blanks[] = {"", " ", "\t", "  "};
    auto blank = [&] { return blanks[input.ConsumeIntegralInRange<size_t>(0, 3)]; };
    while (input.remaining_bytes() > 0 && keys.size() < 16) {
        std::string key = trimmed(input.ConsumeRandomLengthString(12));
        std::erase_if(key, [](char c) { return c == '=' || c == ';'; });
        key = trimmed(key);
        std::string value = input.ConsumeRandomLengthString(24);
        if (key.empty()) continue;
        const int form = input.ConsumeIntegralInRange(0, 3);
        std::string written;
        if (form == 3) {
            written = ConnectionString::Quoted(value);
        } else if (form == 0) {
            // Plain: no ';', no blanks around it, and no quote to open it.
            std::erase(value, ';');
            while (!value.empty() && (isBlank(value[0]) || value[0] == '"' || value[0] == '\''))
                value.erase(0, 1);
            value = trimmed(value);
            written = value;
        } else {
            const char quote = form == 1 ? '"' : '\'';
            written = quote;
            for (char c : value) {
                written += c;
                if (c == quote) written += quote;
            }
            written += quote;
        }
        if (!text.empty()) text += ";" + blank() + (input.ConsumeBool() ? ";" : "");
        text += blank() + key + blank() + "=" + blank() + written + blank();
        expected[LowerCase(key)] = value;
        keys.push_back(key);
    }
    if (input.ConsumeBool()) text += ";";

    const ConnectionString parsed = ConnectionString::Parse(text);
    for (const auto& key : keys) {
        const auto got = parsed.Get(key);
        Check(got.has_value(), "key '" + key + "' is lost from: " + text);
        Check(*got == expected[LowerCase(key)],
              "key '" + key + "' reads '" + *got + "' from: " + text);
        Check(parsed.Get(" " + UpperCase(key) + " ") == got, "key '" + key + "' found by case");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        anyText(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    } else {
        FuzzedDataProvider input(data + 1, size - 1);
        writtenPairs(input);
    }
    return 0;
}

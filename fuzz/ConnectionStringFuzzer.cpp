// Fuzzes the connection string parser three ways, chosen by the first byte:
// - any text: it parses or raises EOleException with one of the parser's own
//   messages, and nothing else; a parsed key is found in any case; read as a
//   PostgreSQL Data Source, it gives its servers or one of that reader's
//   own messages;
// - pairs written out in the connection string form, with random blanks,
//   empty entries, quoting (by hand, or ConnectionString::Quoted on any
//   value) and repeated keys: parsing gives back each key's last value
//   exactly;
// - PostgreSQL servers (host names, IPv4 and IPv6 addresses, socket
//   folders), each with a port of its own or none, written out as a Data
//   Source in a connection string: reading it gives back each host and its
//   port, the default one where none was written.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "PostgresDataSource.h"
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
    static const std::vector<std::string> refusals = {
        "names an empty host", "gives a port that is not a port number",
        "holds a bracket that does not close", "holds text after an address in brackets"};
    try {
        const PostgresDataSource source(text, 5432);
        Check(!source.Servers().empty(), "a Data Source without servers: " + text);
    } catch (const EOleException& error) {
        const std::string& message = error.Message();
        bool known = false;
        for (const auto& refusal : refusals) {
            const std::string start = "The connection string's Data Source " + refusal;
            known = known || message.compare(0, start.size(), start) == 0;
        }
        Check(known, "unexpected message: " + message);
    }
}

// One server of a Data Source, as the fuzzer makes it: its host, its port
// (0: none written), and how it is written.
std::string hostOf(FuzzedDataProvider& input, bool& bracketed) {
    static const std::string nameCharacters = "abcdefghijklmnopqrstuvwxyz0123456789.-_";
    static const std::string hexDigits = "0123456789abcdefABCDEF";
    std::string host;
    bracketed = false;
    auto some = [&](const std::string& from, size_t most) {
        std::string text;
        const size_t length = input.ConsumeIntegralInRange<size_t>(1, most);
        for (size_t i = 0; i < length; ++i)
            text += from[input.ConsumeIntegralInRange<size_t>(0, from.size() - 1)];
        return text;
    };
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return some(nameCharacters, 20);
        case 1:
            for (int i = 0; i < 4; ++i)
                host += (i ? "." : "") + std::to_string(input.ConsumeIntegral<uint8_t>());
            return host;
        case 2: {
            const int groups = input.ConsumeIntegralInRange(2, 8);
            for (int i = 0; i < groups; ++i) host += (i ? ":" : "") + some(hexDigits, 4);
            if (input.ConsumeBool()) host = "::" + host;
            bracketed = true;
            return host;
        }
        default: {
            std::string folder = "/" + input.ConsumeRandomLengthString(20);
            // A folder's text runs to the next comma, less blanks at its end.
            folder = folder.substr(0, folder.find(','));
            while (isBlank(folder.back())) folder.pop_back();
            return folder;
        }
    }
}

void dataSource(FuzzedDataProvider& input) {
    struct Written {
        std::string host;
        int port;
    };
    std::vector<Written> servers;
    std::string text;
    const int defaultPort = input.ConsumeIntegralInRange(1, 65535);
    const int count = input.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < count; ++i) {
        bool bracketed = false;
        const std::string host = hostOf(input, bracketed);
        const bool socket = host.front() == '/';
        // A socket folder takes the default port; an IPv6 address is given
        // in brackets where a port follows it, and where it could pass for a
        // host and its port (one colon), and at times otherwise.
        const int port =
            !socket && input.ConsumeBool() ? input.ConsumeIntegralInRange(1, 65535) : 0;
        std::string entry = host;
        if (bracketed &&
            (port != 0 || std::count(host.begin(), host.end(), ':') < 2 || input.ConsumeBool()))
            entry = "[" + host + "]";
        if (port != 0) entry += ":" + std::to_string(port);
        text += (i ? "," : "") + std::string(input.ConsumeBool() ? " " : "") + entry +
                (input.ConsumeBool() ? " " : "");
        servers.push_back({host, port == 0 ? defaultPort : port});
    }
    const ConnectionString parsed = ConnectionString::Parse(
        "Provider=PostgreSQL;Data Source=" + ConnectionString::Quoted(text) +
        ";Port=" + std::to_string(defaultPort));
    const PostgresDataSource source(*parsed.Get("Data Source"), defaultPort);
    Check(source.Servers().size() == servers.size(), "servers lost from: " + text);
    for (size_t i = 0; i < servers.size(); ++i) {
        Check(source.Servers()[i].host == servers[i].host,
              "host '" + servers[i].host + "' reads '" + source.Servers()[i].host +
                  "' from: " + text);
        Check(source.Servers()[i].port == servers[i].port,
              "the port of '" + servers[i].host + "' is lost from: " + text);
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
    FuzzedDataProvider input(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            anyText(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
            break;
        case 1:
            writtenPairs(input);
            break;
        default:
            dataSource(input);
            break;
    }
    return 0;
}

// The quoting of a name for SQL text: every character kept, each double
// quote doubled, the whole in double quotes.
#include "data/provider/QuotedIdentifier.h"

std::string QuotedIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Parsing and writing the key=value pairs of a connection string; what is
// written out parses back to the same pairs.
#include "data/provider/ConnectionString.h"

#include <cctype>

#include "core/TextConversions.h"
#include "data/provider/EOleException.h"

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

[[noreturn]] void malformed(std::string_view why) {
    throw EOleException(
        "The connection string is not of the form key=value;key=value: " + std::string(why), 0);
}

}  // namespace

// Pairs are read in order. Empty segments between semicolons are skipped. For example, a=1;
// ;B="x;""y" gives ("a","1") and ("b","x;\"y"): the blank segment before B is passed over, and the
// quoted value keeps its ';' and turns its doubled quote into one.
ConnectionString ConnectionString::Parse(std::string_view text) {
    ConnectionString result;
    size_t i = 0;
    while (i < text.size()) {
        size_t equals = text.find('=', i);
        size_t semicolon = text.find(';', i);
        // A ';' before any '=' closes a segment without a key; such a segment may hold only
        // blanks.
        if (semicolon != std::string_view::npos &&
            (equals == std::string_view::npos || semicolon < equals)) {
            if (!trim(text.substr(i, semicolon - i)).empty()) malformed("a key without a value");
            i = semicolon + 1;
            continue;
        }
        if (equals == std::string_view::npos) {
            if (!trim(text.substr(i)).empty()) malformed("a key without a value");
            break;
        }
        // Keys are lower-cased here, and Get lower-cases the key it is asked for, so lookups
        // ignore case; values keep theirs.
        std::string key = LowerCase(trim(text.substr(i, equals - i)));
        if (key.empty()) malformed("a value without a key");
        i = equals + 1;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::string value;
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
            char quote = text[i++];
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == quote) {
                    // Inside quotes, a doubled quote character stands for one.
                    if (i + 1 < text.size() && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed) malformed("a quoted value that is not closed");
            size_t end = text.find(';', i);
            // Only blanks may follow the closing quote before the next ';' or the end.
            if (!trim(text.substr(i,
                                  end == std::string_view::npos ? std::string_view::npos : end - i))
                     .empty()) {
                malformed("text after a quoted value");
            }
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            size_t end = text.find(';', i);
            // An unquoted value runs to the next ';' and loses its outer blanks, so it can hold
            // neither a ';' nor edge blanks.
            value = std::string(trim(
                text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i)));
            i = end == std::string_view::npos ? text.size() : end + 1;
        }
        result.entries_.emplace_back(std::move(key), std::move(value));
    }
    return result;
}

// Quotes a value only when Parse would not read it back as it is: when it holds ';' or a quote, or
// has outer blanks. For example, " a" becomes "\" a\"", and each '"' inside is doubled.
std::string ConnectionString::Quoted(std::string_view value) {
    const bool plain =
        value.find_first_of(";\"'") == std::string_view::npos && trim(value).size() == value.size();
    if (plain) return std::string(value);
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// The search runs from the last entry, so where a key is repeated, its last value wins.
std::optional<std::string> ConnectionString::Get(std::string_view key) const {
    std::string wanted = LowerCase(trim(key));
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (entry->first == wanted) return entry->second;
    }
    return std::nullopt;
}

// Throws at the first key that matches none of `known` by SameText, or that appears again later in
// the string.
void ConnectionString::CheckKeys(std::initializer_list<std::string_view> known) const {
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        const std::string& key = entry->first;
        bool isKnown = false;
        for (std::string_view name : known) isKnown = isKnown || SameText(name, key);
        if (!isKnown)
            throw EOleException("The connection string holds the unknown key '" + key + "'", 0);
        for (auto later = entry + 1; later != entries_.end(); ++later) {
            if (later->first == key) {
                throw EOleException(
                    "The connection string gives the key '" + key + "' more than once", 0);
            }
        }
    }
}

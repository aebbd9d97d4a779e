// ConnectionString: the key=value;key=value form that names a provider and
// what it opens.
//
// Keys are matched in any case and blanks around keys and values are dropped.
// A value may be quoted with " or ' to hold a ';' or blanks of its own; a quote
// inside is written twice. A later key of the same name replaces an earlier.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ConnectionString {
public:
    // Raises EOleException for text that is not of this form.
    static ConnectionString Parse(std::string_view text);
    // `value` as a connection string writes it, so that Parse() reads it back
    // exactly, whatever it holds: plain where it can stand so, else quoted.
    static std::string Quoted(std::string_view value);

    std::optional<std::string> Get(std::string_view key) const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;  // keys in lower case
};

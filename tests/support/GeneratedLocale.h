// GeneratedLocale: a locale, such as de_DE.UTF-8, that this process can use
// for real, without changing the machine. Where the system has not installed
// it, localedef compiles it from the system's locale sources (the package
// locales) into a temporary folder, which LOCPATH then names; where that is
// not possible either, Why() says what is missing.
#pragma once

#include <memory>
#include <string>

#include "TempDatabase.h"

class GeneratedLocale {
public:
    // `source` and `charmap` as localedef takes them: "de_DE", "UTF-8".
    GeneratedLocale(std::string name, const std::string& source, const std::string& charmap);

    bool Usable() const noexcept { return why_.empty(); }
    const std::string& Why() const noexcept { return why_; }
    // Makes it the locale of every category of this process's environment
    // (LC_ALL, and LOCPATH where it was generated), as a user's session would.
    void UseInEnvironment() const;

private:
    std::string name_;
    std::unique_ptr<TempFolder> folder_;  // where it was generated, if it was
    std::string why_;
};

// Exception: the root of the error tree that every layer of rowdesk raises.
//
// An Exception carries the message exactly as a user is meant to read it; the
// application's error display adds nothing but a closing period. ClassName()
// names the concrete class for reports that show it. What a handler does is
// decided by the type alone: the text is for the user, never parsed.
//
// Address() is the code address that raised the error: the constructor is
// never inlined and records where it was called from, so the last-chance
// report can name the module and the offset within it. Copies keep the
// address of the original raise site.
#pragma once

#include <exception>
#include <string>
#include <string_view>

class Exception : public std::exception {
public:
    explicit Exception(std::string message);

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    virtual const char* ClassName() const noexcept { return "Exception"; }
    const void* Address() const noexcept { return address_; }

    // Says `more` after the message, of an error caught by reference to be
    // raised on (`throw;`): whoever adds what became of its own work keeps
    // the error's type and raise site. The error must be this raise's own,
    // not one kept to be raised again.
    void Append(std::string_view more) { message_ += more; }

private:
    std::string message_;
    const void* address_;
};

// Exception: the root of the error tree that every layer of rowdesk raises.
//
// An Exception carries the message exactly as a user is meant to read it; the
// application's error display adds nothing but a closing period. ClassName()
// names the concrete class for reports that show it.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string message_;
};

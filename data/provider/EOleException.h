// EOleException: an error that the database provider reports.
//
// The message is the provider's own text, less trailing blanks and periods,
// with no dataset name in front. ErrorCode() is the provider's code (SQLite's
// extended result code), SqlState() the five-character SQLSTATE of providers
// that give one (PostgreSQL; a lost connection carries the server's where it
// said why), and Statement() the statement it was running, if any, so that a
// log or a debugger can tell exactly what failed.
//
// The kinds a caller acts on are types of their own beneath it: ESqlError
// (the server refused a statement), EConnectionLost (the connection is gone,
// and with it whatever the statement did not finish), EOutcomeUnknown (a
// change the loss hides). A user's Cancel is none of them (EWaitCancelled).
#pragma once

#include <string>

#include "core/Exception.h"

class EOleException : public Exception {
public:
    EOleException(std::string message, int errorCode, std::string statement = {},
                  std::string sqlState = {})
        : Exception(Trimmed(std::move(message))),
          errorCode_(errorCode),
          statement_(std::move(statement)),
          sqlState_(std::move(sqlState)) {}

    const char* ClassName() const noexcept override { return "EOleException"; }
    int ErrorCode() const noexcept { return errorCode_; }
    const std::string& Statement() const noexcept { return statement_; }
    const std::string& SqlState() const noexcept { return sqlState_; }

    static std::string Trimmed(std::string message) {
        while (!message.empty() && (message.back() == ' ' || message.back() == '.')) {
            message.pop_back();
        }
        return message;
    }

private:
    int errorCode_;
    std::string statement_;
    std::string sqlState_;
};

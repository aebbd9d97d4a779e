// ESqlError: the server refused a statement with an error of its own (a
// syntax error, a constraint, a statement timeout, a serialization failure),
// its SQLSTATE in SqlState(). The connection is still open; whatever the
// statement's transaction had done is undone, or is once it is rolled back.
#pragma once

#include "data/provider/EOleException.h"

class ESqlError : public EOleException {
public:
    ESqlError(std::string message, std::string statement, std::string sqlState)
        : EOleException(std::move(message), 0, std::move(statement), std::move(sqlState)) {}

    const char* ClassName() const noexcept override { return "ESqlError"; }
};

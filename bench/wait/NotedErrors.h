// NotedErrors: the program's error display while the benchmark runs. It is
// put in place for its lifetime and the one it replaced put back after.
#pragma once

#include <QString>
#include <exception>
#include <string>

#include "ui/errors/ErrorHandling.h"

// The error display while the benchmark runs: it notes when each error came
// and what it said, instead of a message box that would wait for the user.
class NotedErrors : public ErrorHandling {
public:
    NotedErrors();
    ~NotedErrors() override;
    NotedErrors(const NotedErrors&) = delete;
    NotedErrors& operator=(const NotedErrors&) = delete;

    void Show(const std::exception& error) override;
    QString Caption() const override;

    long long lastNs = -1;
    std::string last;
    int count = 0;

private:
    ErrorHandling* replaced_;
};

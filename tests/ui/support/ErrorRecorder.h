// ErrorRecorder: while it exists, the errors that controls report through
// the application's error handling are recorded here instead of shown, by
// their messages; the handling it replaced comes back at its end.
#pragma once

#include <string>
#include <vector>

#include "ui/errors/ErrorHandling.h"

class ErrorRecorder : public ErrorHandling {
public:
    ErrorRecorder() : replaced_(Install(this)) {}
    ~ErrorRecorder() override { Install(replaced_); }
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    void Show(const std::exception& error) override { messages_.emplace_back(error.what()); }
    QString Caption() const override {
        return replaced_ != nullptr ? replaced_->Caption() : QString();
    }

    const std::vector<std::string>& Messages() const noexcept { return messages_; }
    void Clear() { messages_.clear(); }

private:
    ErrorHandling* replaced_;
    std::vector<std::string> messages_;
};

// EConvertError: a text that does not convert to the value asked of it.
#pragma once

#include "core/Exception.h"

class EConvertError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EConvertError"; }
};

// EDatabaseError: an error that a dataset raises of its own accord, such as an
// operation on a closed dataset or a field it does not have. Datasets put their
// name in front of the message ("ADOQuery1: ...").
#pragma once

#include "core/Exception.h"

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EDatabaseError"; }
};

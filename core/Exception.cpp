// The out-of-line constructor of Exception: kept out of every caller so that
// its return address is the code that raised the error (or the constructor of
// a derived class, which lies in the same module).
#include "core/Exception.h"

#include <utility>

[[gnu::noinline]] Exception::Exception(std::string message)
    : message_(std::move(message)), address_(__builtin_return_address(0)) {}

// FuzzCheck: how a fuzzer reports a broken rule. libFuzzer keeps any input
// that ends the process abnormally, so a failed check prints what it found and
// aborts.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

inline void Check(bool holds, const std::string& what) {
    if (holds) return;
    std::fprintf(stderr, "rule broken: %s\n", what.c_str());
    std::abort();
}

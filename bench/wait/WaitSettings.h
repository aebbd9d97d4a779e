// The wait benchmark's sizes and deadlines, shared by its measurements: the
// window's table, how long another side holds what the window waits for,
// and how long the benchmark waits for an answer of that side.
#pragma once

#include <cmath>

constexpr int kWindowRows = 1'000;
constexpr int kHoldMs = 2'000;
// The other process's answers come within this, or it is given up.
constexpr int kAnswerMs = 30'000;
// A figure that could not be taken.
const double kNan = NAN;

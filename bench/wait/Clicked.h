// Clicked: the user's mouse click on one of the window's buttons, which runs
// its command to its end, timed on the benchmark's clock.
#pragma once

class TButton;

// The user's click on `button`, in CLOCK_MONOTONIC nanoseconds: when it was
// pressed and when the command it runs returned.
struct Clicked {
    long long pressedNs;
    long long returnedNs;
};
// Lets the events the command left run before it returns.
Clicked Click(TButton* button);

// The program's standard dialogs, both shown by TMessageDialog and modal for
// the whole program while they are up.
#pragma once

#include <string>

// The plain message dialog: `text` (UTF-8) under the application's title, no
// icon, one "OK" button that Enter and Esc both press; returns once it is
// closed, however that happened.
void ShowMessage(const std::string& text);

// Asks for confirmation: `text` (UTF-8) captioned "Confirm", the question
// icon, the buttons "OK" (the default) and "Cancel". Returns false when the
// answer is Cancel (Esc or the close box included), true otherwise.
bool Confirm(const std::string& text);

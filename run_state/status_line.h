// The status line: one message (green band) or one error (red band) for the user, from any thread.
#pragma once

#include <string_view>

// Shows the text as the message (empty: clears it) unless an error stands; logs it when asked.
void gf_showMessage(std::string_view text, bool log);
void gf_clearMessage();
// Replaces the message by the error, which stays until gf_clearStatusLine; logs "Error {}".
void gf_showError(std::string_view text);
void gf_clearStatusLine();
// One round of the main loop: counts the round and clears a message 25 rounds after it was shown.
void gf_ageStatusMessage();

inline constexpr int messageLifeRounds = 25;

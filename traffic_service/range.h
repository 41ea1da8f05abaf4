// The automatic lateral range (AUTO_RANGE): the radius of the traffic around the user from the user's
// situation.
#pragma once

// The range from the user's situation: 8 nm on the ground, 40 nm above AIRPORT_HEIGHT, else by the
// distance to the nearest park airport. A changed value is shown and moves the traffic box.
void gf_autoRange();

// The park airport's stand kept free for the user.
#pragma once

#include "run_state/gui_state.h"

// Its name; empty when none. Written by the engine, read whole by the painter and the traffic reader.
extern ozk::PanelText userReservedStand;

/*
 * Gives the stand name shared by several readers its single definition.
 */
#include "run_state/user_stand.h"

ozk::PanelText userReservedStand;

/*
 * Gives userReservedStand its one definition, which starts out default-constructed.
 */
#include "engine/user_stand.h"

ozk::PanelText userReservedStand;

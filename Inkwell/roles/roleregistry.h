#pragma once
// The synchronising roles every engine of the shipped library is made with:
// the presenter for the presenting user, the audience for everyone else.

#include "engine/meetingimpl.h"

RoleHandlerFactory BoardRoles();

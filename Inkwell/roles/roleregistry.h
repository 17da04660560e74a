#pragma once
// Fills the engine's role factory with the synchronising roles: the
// presenter for the presenting user, the audience for everyone else.

void RegisterBoardRoles();

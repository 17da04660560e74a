#pragma once

// Everything of the platform core in one include.

#include "platform/types.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/sync.h"
#include "platform/time.h"
#include "platform/named.h"
#include "platform/ini.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/msgbus.h"
#include "platform/cstring.h"

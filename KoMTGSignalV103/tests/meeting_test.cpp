#include "adapter_fixture.h"

// The shared library: the whole core is linked in; voxtri.map keeps every
// symbol but the twelve C functions inside.
#include "Voxtri/voxtri.h"

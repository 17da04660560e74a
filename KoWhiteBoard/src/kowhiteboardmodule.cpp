// The shared library's own object: everything else comes from
// KoWhiteBoardCore, of which only the KOWHITEBOARD_API names are exported.
#include <KoWhiteBoard/kowhiteboard.h>

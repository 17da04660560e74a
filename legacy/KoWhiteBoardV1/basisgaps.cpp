// The older common library keeps the IM-channel switch to itself: the older
// stack has no IM channel, so the window library holds an always-off one
// (hidden, like the rest of the library).
#include <Common/path.h>

namespace Util::Path {

int GetIsKoIMChannel()
{
    return 0;
}

} // namespace Util::Path

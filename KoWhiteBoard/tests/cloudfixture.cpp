#include "cloudfixture.h"

namespace kowbtest {

km::test::FakeClock& Clock()
{
    static km::test::FakeClock clock(1000000);
    return clock;
}

} // namespace kowbtest

#include "startup.h"

int main(int argc, char* argv[])
{
    return KoMeetingMain(argc, argv);
}

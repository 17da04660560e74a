// KoMeetingInst: the installer front end the setup program starts.

#include "startup.h"

int main(int argc, char** argv)
{
    PrepareDisplay();
    return RunInstaller(argc, argv);
}

/*
 * Passes the arguments to RunHost and returns its exit code.
 */
#include "hostmain.h"

int main(int argc, char** argv)
{
    return slatehost::RunHost(argc, argv);
}

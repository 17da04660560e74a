#include "startup.h"

#include <malloc.h>

int main(int argc, char* argv[])
{
    // Pictures come and go by the frame (a 720p one is 1.4 MB). glibc's
    // sliding mmap threshold soon lifts them into the arenas, where freed
    // ones stay resident between bursts; a fixed threshold maps every block
    // over 256 KiB of its own and gives it back at its free.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    return KoMeetingMain(argc, argv);
}

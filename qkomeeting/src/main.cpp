#include "startup.h"

#include <malloc.h>

int main(int argc, char* argv[])
{
    // Pictures come and go by the frame (a 720p one is 1.4 MB). glibc's
    // sliding mmap threshold soon lifts them into the arenas, where freed
    // ones stay resident between bursts; a fixed threshold maps every block
    // over 256 KiB of its own and gives it back at its free.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Each thread that allocates (a member's decoder, render and network
    // threads, several for each person shown) would get an arena of its own,
    // up to eight a core, and each keeps what it once held resident. Two
    // serve them all: the pictures live outside the arenas (above), and
    // what is left is small and mostly served from each thread's cache.
    mallopt(M_ARENA_MAX, 2);
    return KoMeetingMain(argc, argv);
}

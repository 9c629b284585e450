// The library's random generator: a 64-bit linear congruential sequence,
// repeatable for a seed whatever the C library does.
#include <ztu.h>

#include <stdint.h>

static uint64_t state = 0x853c49e6748fea9bULL;

static double next01()
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (double)(state >> 11) * (1.0 / 9007199254740992.0);
}

extern "C" void ztuRandomize(int seed)
{
    state = 0x853c49e6748fea9bULL ^ (uint64_t)(uint32_t)seed;
    next01();
}

extern "C" void ztuRandomColor(float *rgba, float low, float high)
{
    if (rgba == NULL)
        return;
    for (int i = 0; i < 3; i++)
        rgba[i] = (float)(low + (high - low) * next01());
    rgba[3] = 1.0f;
}

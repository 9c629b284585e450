// The flat C interface of valid maps: checks the map, then forwards.
#include <ztTextureValidMap.h>

#include "runtime/capi.h"

// Makes valid maps for C callers and forwards to their methods after checking the map. Creation
// takes two steps: the object is allocated from the arena, then construct gets the eight sizes and
// the same arena. Loads are recorded into a map, and the validity queries ask it about a region or
// a center. The int functions answer -1 when the check fails.
extern "C" ztTextureValidMap *ztNewTextureValidMap(int vs, int vt, int ms, int mt, int ps,
                                                   int pt, int qs, int qt, void *arena)
{
    ztTextureValidMap *map = new (arena) ztTextureValidMap();
    // The allocation may yield NULL; construct is then skipped and the caller gets NULL.
    if (map != NULL)
        map->construct(vs, vt, ms, mt, ps, pt, qs, qt, arena);
    return map;
}

// Runs construct on a map that already exists and passes its result back.
extern "C" int ztTextureValidMapConstruct(ztTextureValidMap *map, int vs, int vt, int ms,
                                          int mt, int ps, int pt, int qs, int qt, void *arena)
{
    ZT_CHECK(map, ztTextureValidMap, -1);
    return map->construct(vs, vt, ms, mt, ps, pt, qs, qt, arena);
}

extern "C" void ztTextureValidMapDestruct(ztTextureValidMap *map)
{
    ZT_CHECK(map, ztTextureValidMap);
    map->destruct();
}

extern "C" int ztTextureValidMapRecordTexLoad(ztTextureValidMap *map, int level, int s, int t,
                                              int ws, int wt)
{
    ZT_CHECK(map, ztTextureValidMap, -1);
    return map->recordTexLoad(level, s, t, ws, wt);
}

extern "C" void ztTextureValidMapTracing(ztTextureValidMap *map, int flag)
{
    ZT_CHECK(map, ztTextureValidMap);
    map->setTracing(flag);
}

extern "C" void ztTextureValidMapPrint(const ztTextureValidMap *map, FILE *file, int minSize,
                                       int maxSize)
{
    ZT_CHECK(map, ztTextureValidMap);
    map->printLevels(file, minSize, maxSize);
}

// -1 from a failed check is nonzero, so test for it before reading the answer as yes or no.
extern "C" int ztTextureValidMapIsValid(const ztTextureValidMap *map, int level, int s, int t,
                                        int ws, int wt)
{
    ZT_CHECK(map, ztTextureValidMap, -1);
    return map->isValid(level, s, t, ws, wt);
}

extern "C" int ztTextureValidMapIsValidCenter(const ztTextureValidMap *map, int cs, int ct,
                                              int iborder, int verbose)
{
    ZT_CHECK(map, ztTextureValidMap, -1);
    return map->isValidCenter(cs, ct, iborder, verbose);
}

// -1 marks a failed check, so test it before using the count as a loop bound.
extern "C" int ztGetTextureValidMapNumLevels(const ztTextureValidMap *map)
{
    ZT_CHECK(map, ztTextureValidMap, -1);
    return map->getNumLevels();
}

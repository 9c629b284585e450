/* ztTextureValidMap: which texels of a toroidally stored texture are
 * valid, level by level. Each level of a virtual texture is held in
 * texture memory as a window (the map range) of map-size texels, stored at
 * their coordinates modulo the map size; loading a box of texels makes that
 * box valid and every other virtual position sharing its storage invalid.
 * An application-side record: it has no run-time type of its own (its
 * type is ztObject's). Compiles as C and as C++ (in C an opaque struct). */
#ifndef ZT_TEXTURE_VALID_MAP_H
#define ZT_TEXTURE_VALID_MAP_H

#include <ztBase.h>
#include <ztObject.h>

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
class ztTextureValidMap;
#else
typedef struct ztTextureValidMap ztTextureValidMap;
#endif

/* One level of a map. Boxes are [s0, s1) x [t0, t1) in texels of the
 * level; sizes, map sizes, periods and quanta are powers of two. */
typedef struct ztTextureValidMapLevel {
    int levelSize[2];  /* virtual size >> level, at least 1 */
    int mapSize[2];    /* min(level size, requested map size) */
    int period[2];     /* min(level size, requested period) */
    int quantum[2];    /* min(period, requested quantum): the unit of validity */
    int levelMask[2];  /* level size - 1 */
    int mapMask[2];    /* map size - 1 */
    int log2Quantum[2];
    uint32_t *bits;    /* one bit per quantum of the map, row after row */
    int origin[2];     /* the map range is [origin, origin + map size) */
    int tracing;       /* report each recorded load on stderr */
#ifdef __cplusplus
    /* Bit columns per row and rows of the map. */
    int columns() const { return mapSize[0] >> log2Quantum[0]; }
    int rows() const { return mapSize[1] >> log2Quantum[1]; }
    void clear();
    /* A piece not aligned to the quanta is reported and skipped. */
    void setBits(int s0, int t0, int s1, int t1);
    void clearBits(int s0, int t0, int s1, int t1);
    /* A box in map coordinates, not wrapped. */
    void clearBitsNoWrap(int s0, int t0, int s1, int t1);
    /* s in map coordinates, t wrapped. */
    void clearBitsNoWrapS(int s0, int t0, int s1, int t1);
    /* 0 for a box wider or taller than the map; 1 for an empty box. */
    int areBitsSet(int s0, int t0, int s1, int t1) const;
    /* The bit of virtual texel (s, t). */
    int isBitSet(int s, int t) const;
    /* [s0, s0 + w) x [t0, t0 + h) lies inside the map range. */
    int inRange(int s0, int t0, int s1, int t1) const;
#endif
} ztTextureValidMapLevel;

#ifdef __cplusplus

class ZTDLLEXPORT ztTextureValidMap : public ztObject {
public:
    /* An empty map (no levels) until construct. */
    ztTextureValidMap();
    ~ztTextureValidMap() override;

    /* Levels for a virtual size (vs, vt), map size (ms, mt), period
     * (ps, pt) and quantum (qs, qt), all bits clear and every map range at
     * the origin; the old levels are released first. Every size must be a
     * positive power of two and every level's quantum must fit its map:
     * otherwise a warning, 0, and the map keeps what it had. */
    int construct(int vs, int vt, int ms, int mt, int ps, int pt, int qs, int qt,
                  void *arena);
    /* Releases the levels (the map then has none). */
    void destruct();

    int getNumLevels() const { return numLevels; }
    /* Level i, NULL outside 0 .. levels - 1. */
    ztTextureValidMapLevel *getLevel(int i) const;

    /* Records a load of [s, s + ws) x [t, t + wt) into a level: moves the
     * map range to hold it, clears the storage it takes over and every
     * position sharing storage with the box, then sets the box's bits. A
     * box outside the level, wider than the map or with a negative size is
     * refused with a warning (answer 0). */
    int recordTexLoad(int level, int s, int t, int ws, int wt);
    /* 1 when the box is empty or valid; 0 when it is not inside the map
     * range, not wholly valid, or the level does not exist (warning). */
    int isValid(int level, int s, int t, int ws, int wt) const;
    /* 1 when every level holds the region a centre (cs, ct), in texels of
     * level 0, needs, shrunk by iborder; verbose reports on stdout. */
    int isValidCenter(int cs, int ct, int iborder, int verbose) const;
    void setTracing(int flag);

    /* The picture of every level whose level sizes both lie in
     * [minSize, maxSize], to file (stdout when NULL). */
    void printLevels(FILE *file, int minSize, int maxSize) const;
    using ztObject::print;
    /* A header line, then the levels no larger than maxSize. */
    int print(unsigned int which, unsigned int maxSize, const char *prefix,
              FILE *file) const override;

    /* -1 for n <= 0, else floor(log2(n)). */
    static int floorlog2int(int n);

private:
    ztTextureValidMapLevel *checkLevel(const char *function, int level) const;

    int numLevels;
    ztTextureValidMapLevel *levels; /* a memory block, referenced */
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztTextureValidMap *ztNewTextureValidMap(int vs, int vt, int ms, int mt,
                                                           int ps, int pt, int qs, int qt,
                                                           void *arena);
extern ZTDLLEXPORT int ztTextureValidMapConstruct(ztTextureValidMap *map, int vs, int vt,
                                                  int ms, int mt, int ps, int pt, int qs,
                                                  int qt, void *arena);
extern ZTDLLEXPORT void ztTextureValidMapDestruct(ztTextureValidMap *map);
extern ZTDLLEXPORT int ztTextureValidMapRecordTexLoad(ztTextureValidMap *map, int level,
                                                      int s, int t, int ws, int wt);
extern ZTDLLEXPORT void ztTextureValidMapTracing(ztTextureValidMap *map, int flag);
extern ZTDLLEXPORT void ztTextureValidMapPrint(const ztTextureValidMap *map, FILE *file,
                                               int minSize, int maxSize);
extern ZTDLLEXPORT int ztTextureValidMapIsValid(const ztTextureValidMap *map, int level,
                                                int s, int t, int ws, int wt);
extern ZTDLLEXPORT int ztTextureValidMapIsValidCenter(const ztTextureValidMap *map, int cs,
                                                      int ct, int iborder, int verbose);
extern ZTDLLEXPORT int ztGetTextureValidMapNumLevels(const ztTextureValidMap *map);

ZT_EXTERN_C_END

#endif /* ZT_TEXTURE_VALID_MAP_H */

/* ztFog: the fog attribute of a geometry state (ZTSTATE_FOG, switched on
 * by ZTSTATE_ENFOG). A fog has a type (exponential, exponential squared,
 * linear, or a ramp of up to twelve points), an onset range and an opaque
 * range, each with an offset, and a colour. Besides sending OpenGL's fog
 * state it keeps a 4096-entry table of visibility (1 = clear, 0 = fully
 * fogged) over the normalised distance between the effective onset and
 * the effective opaque range, from which getDensity answers the density
 * at any eye distance without OpenGL; light points read it directly.
 *
 * Compiles as C and as C++ (in C a ztFog is an opaque struct). */
#ifndef ZT_FOG_H
#define ZT_FOG_H

#include <ztBase.h>
#include <ztObject.h>

#ifdef __cplusplus
class ztFog;
#else
typedef struct ztFog ztFog;
#endif

/* Fog types: OpenGL's fog modes, and OpenGL's fog-function mode for the
 * ramp. */
#define ZTFOG_EXP    0x0800 /* GL_EXP */
#define ZTFOG_EXP2   0x0801 /* GL_EXP2 */
#define ZTFOG_LINEAR 0x2601 /* GL_LINEAR */
#define ZTFOG_SPLINE 0x812A

/* Points of a ramp; entries of the visibility table. */
#define ZTFOG_MAX_RAMP   12
#define ZTFOG_TABLE_SIZE 4096

#ifdef __cplusplus

class ZTDLLEXPORT ztFog : public ztObject {
public:
    /* A GL id and a table; GL_EXP2 from 0 to 25000 without offsets,
     * colour (0.8, 0.8, 0.8), the four-point ramp 1, 2/3, 1/3, 0. */
    ztFog();
    /* Releases the table and the GL id; every context state forgets it. */
    ~ztFog() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ZTFOG_EXP, ZTFOG_EXP2, ZTFOG_LINEAR or ZTFOG_SPLINE (taken as
     * ZTFOG_EXP2 where the graphics type has no fog function). getFogType
     * answers the type last requested. */
    void setFogType(int type);
    int getFogType() const { return requestedType; }
    void setRange(float onset, float opaque);
    void getRange(float *onset, float *opaque) const;
    void setOffsets(float onsetOffset, float opaqueOffset);
    void getOffsets(float *onsetOffset, float *opaqueOffset) const;
    void setColor(float r, float g, float b);
    void getColor(float *r, float *g, float *b) const;
    /* n points (at most 12 are taken) at normalised ranges (0 = effective
     * onset, 1 = effective opaque) with visibility values decreasing from
     * 1 to 0; increasing values are converted (v -> 1 - v) with a
     * warning. The bias is kept only. */
    void setRamp(int n, const float *ranges, const float *values, float bias);
    void getRamp(int *n, float *ranges, float *values, float *bias) const;

    /* The density (0 = none, 1 = full) at eye distance d, from the table. */
    float getDensity(float d) const;
    /* The fog value at eye distance d computed from the parameters. */
    float qv_getVal(float d) const;

    /* Records into the open display list, else qv_apply(). */
    void apply();
    /* Applies now under the state protocol; sends only when this is not
     * the current fog or it changed since this context saw it. */
    void qv_apply();
    /* Sends the fog to OpenGL. */
    void qv_do() const;
    int qv_getDirty() const { return changeCount; }

    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    int getGLHandle() const override { return glId; }

    /* ---- fields ---- */
    int glId;
    int changeCount;
    int type;          /* the effective type */
    int requestedType; /* the type last given to setFogType */
    float color[3];
    float onset;
    float effOnset;    /* onset + onset offset */
    float onsetOffset;
    float opaque;
    float effOpaque;   /* opaque + opaque offset */
    float opaqueOffset;
    float invSpan;     /* 1 / (effOpaque - effOnset) */
    float rampBias;
    int rampCount;
    float rampRanges[ZTFOG_MAX_RAMP];
    float rampValues[ZTFOG_MAX_RAMP];
    /* The ramp in eye distances (distance, value), kept for the spline
     * type. */
    float splinePoints[ZTFOG_MAX_RAMP][2];
    /* ZTFOG_TABLE_SIZE visibilities at normalised distance i / 4095. */
    float *table;

protected:
    static ztType *classType;

private:
    void qv_buildTable();
    void qv_setEffective();
    void qv_setPair(float &onField, float &opField, float on, float op);
    void qv_buildSplinePoints();
    float qv_tableValue(float u, float kExp, float kExp2) const;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztFog *ztNewFog(void *arena);
extern ZTDLLEXPORT ztType *ztGetFogClassType(void);
extern ZTDLLEXPORT void ztFogType(ztFog *fog, int type);
extern ZTDLLEXPORT int ztGetFogType(const ztFog *fog);
extern ZTDLLEXPORT void ztFogRange(ztFog *fog, float onset, float opaque);
extern ZTDLLEXPORT void ztGetFogRange(const ztFog *fog, float *onset, float *opaque);
extern ZTDLLEXPORT void ztFogOffsets(ztFog *fog, float onsetOffset, float opaqueOffset);
extern ZTDLLEXPORT void ztGetFogOffsets(const ztFog *fog, float *onsetOffset,
                                        float *opaqueOffset);
extern ZTDLLEXPORT void ztFogRamp(ztFog *fog, int n, const float *ranges, const float *values,
                                  float bias);
extern ZTDLLEXPORT void ztGetFogRamp(const ztFog *fog, int *n, float *ranges, float *values,
                                     float *bias);
extern ZTDLLEXPORT void ztFogColor(ztFog *fog, float r, float g, float b);
extern ZTDLLEXPORT void ztGetFogColor(const ztFog *fog, float *r, float *g, float *b);
extern ZTDLLEXPORT float ztGetFogDensity(const ztFog *fog, float d);
extern ZTDLLEXPORT void ztApplyFog(ztFog *fog);
/* The global geometry state's fog. */
extern ZTDLLEXPORT ztFog *ztGetCurFog(void);

ZT_EXTERN_C_END

#endif /* ZT_FOG_H */

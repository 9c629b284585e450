// The degree-of-freedom and switch filters an outside behaviour engine
// drives: their records, owned by the filter handles of the nodes.
#ifndef ZTFLT_FILTERS_H
#define ZTFLT_FILTERS_H

#include <ztflt.h>

#include <stdint.h>

// The operations every filter starts with, in this order: set up a field's
// range, put a value into a field (and the node), get a field's value,
// store the engine's link word. Set-up, put and get answer 1 for a field
// the filter supports; a put, 0 for a value the field refuses.
struct fltFilterHeader {
    int (*setup)(void *filter, int field);
    int (*put)(void *filter, int field, const float *value);
    int (*get)(void *filter, int field, float *value);
    void (*link)(void *filter, intptr_t word);
    intptr_t linkWord; // stored for the engine
    fltCommentCb *comment;
};

// A DOF field's limits. `apply` takes a value to the new current value:
// plain, clamped to [min, max], or either after a scale by the unit
// multiplier; NULL until the field is set up. A value that is not a
// number, or that would be infinite in the field, leaves the current value
// (a put of it answers 0).
struct fltDofRange {
    float (*apply)(fltDofRange *range, float v);
    float min, max, increment, wrap, scale, current;
};

// DOF field types, the index of the current values and ranges.
enum { FLT_DOF_X, FLT_DOF_Y, FLT_DOF_Z, FLT_DOF_YAW, FLT_DOF_PITCH, FLT_DOF_ROLL };

struct fltFilterDof {
    fltFilterHeader h;
    fltDOFCb *dofRecord;
    ztDCS *dcs;
    double unitMult;
    float current[6];
    fltDofRange ranges[6];
};

struct fltSwhRange {
    float (*apply)(fltSwhRange *range, float v);
    float min, max, current;
};

struct fltFilterSwh {
    fltFilterHeader h;
    ztSwitch *node;
    fltSwitchCb *switchRecord;
    float current;
    fltSwhRange range;
};

// Frees a comment record and its text; NULL is accepted.
void fltFreeComment(fltCommentCb *comment);

// The DOF field type of a field code, or -1 for a code no DOF supports.
int fltDofFieldType(int field);

#endif

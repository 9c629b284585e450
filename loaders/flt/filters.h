// The degree-of-freedom and switch filters an outside behaviour engine
// drives: their records, owned by the filter handles of the nodes.
#ifndef ZTFLT_FILTERS_H
#define ZTFLT_FILTERS_H

#include <ztflt.h>

#include <stdint.h>

class ztDCS;
class ztSwitch;

// A node's comment, as handed to the node callback.
struct fltCommentRec {
    int32_t length;
    char *text;
};

typedef void (*fltFilterFunc)(void);

struct fltFilterHeader {
    fltFilterFunc setup;
    fltFilterFunc put;
    fltFilterFunc get;
    fltFilterFunc link;
    intptr_t linkWord; // stored for the engine
    fltCommentRec *comment;
};

struct fltDofRange {
    fltFilterFunc apply;
    float min, max, increment, wrap, scale, current;
};

struct fltFilterDof {
    fltFilterHeader h;
    void *dofRecord;
    ztDCS *dcs;
    double unitMult;
    float current[6];
    fltDofRange ranges[6];
};

struct fltSwhRange {
    fltFilterFunc apply;
    float min, max, current;
};

struct fltFilterSwh {
    fltFilterHeader h;
    ztSwitch *node;
    void *switchRecord;
    float current;
    fltSwhRange range;
};

#endif

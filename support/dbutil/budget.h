// The load's output budget, as the builders count it.
#ifndef ZTDU_BUDGET_H
#define ZTDU_BUDGET_H

#include <ztdu.h>

// What the record makes at most: a polygon its corners less two
// triangles, a line strip its segments, points one each.
long long ztdPrimitivesOf(const ztdGeom *geom);
// Counts n more in the load under way (nothing outside a load); never
// refuses: what a file holds is bounded by the file.
void ztdCountLoadTriangles(long long n);

#endif

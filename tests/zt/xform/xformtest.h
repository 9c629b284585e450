// What the coordinate-system tests share: a node of each kind built from
// a case's commands (the oracle script's language), and the oracle.
#ifndef ZT_TESTS_ZT_XFORM_XFORMTEST_H
#define ZT_TESTS_ZT_XFORM_XFORMTEST_H

#include "walks.h"

#include <string>

namespace xformtest {

// The matrix composed from "T x y z", "R h p r", "S x y z" and "H a b c"
// (a shear) words, each post-multiplied.
ztMatrix4d compose(const std::string &ops);
ztMatrix single(const ztMatrix4d &m);

// A coordinate system of the case's kind ("scs f", "dcs d", "fcs f", ...)
// with the case's commands applied; a flux node's flux in *flux.
ztGroup *make(const std::string &c, ztFlux **flux = nullptr);
// The node's matrix, inverse (after an intersection refreshed it) and
// maximum scale in double precision.
void readBack(ztGroup *node, ztMatrix4d *m, ztMatrix4d *inv, double *maxScale);

// The oracle script's answer lines.
walktest::Lines oracle(const walktest::Lines &input, const std::string &mode = "xform");

} // namespace xformtest

#endif

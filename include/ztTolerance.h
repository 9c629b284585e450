/* Floating-point tolerances and exception-trap configuration.
 * Compiles as C and as C++. */
#ifndef ZT_TOLERANCE_H
#define ZT_TOLERANCE_H

#include <ztBase.h>

/* Configuration types of ztFPConfig / ztDPConfig and their getters. */
#define ZTFP_EPSILON 1
#define ZTFP_ETA     2
#define ZTFP_TRAPS   3

ZT_EXTERN_C_BEGIN

/* Change only through ztFPConfig / ztDPConfig. */
extern ZTDLLEXPORT float ztEpsilon;   /* 1e-5 */
extern ZTDLLEXPORT float ztEta;       /* 1e-15 */
extern ZTDLLEXPORT double ztEpsilond; /* 1e-10 */
extern ZTDLLEXPORT double ztEtad;     /* 1e-30 */

/* type 1: epsilon, 2: eta, 3: exception trapping on (nonzero) or off. */
extern ZTDLLEXPORT void ztFPConfig(int type, float value);
extern ZTDLLEXPORT float ztGetFPConfig(int type);
extern ZTDLLEXPORT void ztDPConfig(int type, double value);
extern ZTDLLEXPORT double ztGetDPConfig(int type);

ZT_EXTERN_C_END

#endif /* ZT_TOLERANCE_H */

/* The flat C interface of libqv. Compiles as C and as C++. */
#ifndef QV_H
#define QV_H

#include <ztBase.h>
#include <ztNotify.h>
#include <ztTolerance.h>
#include <ztShims.h>
#include <ztArena.h>
#include <ztVec2.h>
#include <ztVec3.h>
#include <ztVec4.h>
#include <ztVec2d.h>
#include <ztVec3d.h>
#include <ztVec4d.h>
#include <ztMatrix.h>
#include <ztMatrix4d.h>

#endif /* QV_H */

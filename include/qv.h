/* The flat C interface of libqv. Compiles as C and as C++. */
#ifndef QV_H
#define QV_H

#include <ztBase.h>
#include <ztNotify.h>
#include <ztTolerance.h>
#include <ztShims.h>
#include <ztArena.h>
#include <ztType.h>
#include <ztMemory.h>
#include <ztObject.h>
#include <ztList.h>
#include <qvInit.h>

#endif /* QV_H */

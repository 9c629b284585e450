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
#include <ztVolume.h>
#include <ztSeg.h>
#include <ztPlane.h>
#include <ztBox.h>
#include <ztSphere.h>
#include <ztSpheredf.h>
#include <ztSpheredd.h>
#include <ztCylinder.h>
#include <ztSegSet.h>
#include <ztRGBImage.h>
#include <ztColorCell.h>
#include <ztType.h>
#include <ztMemory.h>
#include <ztObject.h>
#include <ztList.h>
#include <ztFlux.h>
#include <ztCycleBuffer.h>
#include <ztEngine.h>
#include <qvInit.h>

#endif /* QV_H */

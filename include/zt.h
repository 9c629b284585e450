/* The flat C interface of libzt. Compiles as C and as C++. It brings
 * libqv's interface with it: libzt's functions take and answer libqv's
 * types. */
#ifndef ZT_H
#define ZT_H

#include <qv.h>
#include <ztBase.h>
#include <ztInit.h>
#include <ztProcess.h>
#include <ztPipe.h>
#include <ztPipeVideoChannel.h>
#include <ztMPClipTexture.h>
#include <ztPipeWindow.h>
#include <ztRasterFont.h>
#include <ztChannel.h>
#include <ztEarthSky.h>
#include <ztFrameStats.h>
#include <ztLODState.h>
#include <ztUpdatable.h>
#include <ztBuffer.h>
#include <ztUpdateQueue.h>
#include <ztNode.h>
#include <ztGroup.h>
#include <ztGeode.h>
#include <ztBillboard.h>
#include <ztSCS.h>
#include <ztDCS.h>
#include <ztFCS.h>
#include <ztDoubleSCS.h>
#include <ztDoubleDCS.h>
#include <ztDoubleFCS.h>
#include <ztLOD.h>
#include <ztLightSource.h>
#include <ztLightPoint.h>
#include <ztPartition.h>
#include <ztPath.h>
#include <ztTraverser.h>
#include <ztCuller.h>
#include <ztIsector.h>
#include <ztScene.h>
#include <ztSwitch.h>
#include <ztSequence.h>
#include <ztLayer.h>
#include <ztMorph.h>
#include <ztText.h>
#include <ztCullDraw.h>
#include <ztFrame.h>
#include <ztASD.h>

#endif /* ZT_H */

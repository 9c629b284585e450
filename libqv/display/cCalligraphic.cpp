// Flat interface of ztCalligraphic.
#include <ztCalligraphic.h>
#include <ztStats.h>

#include "runtime/capi.h"

// Exposes ztCalligraphic to C callers through plain functions that keep no state of their own.
// Board calls take a board number and go straight to the class's static methods, so they need no
// object. The calls that take an object first run ZT_CHECK_TYPE on it and only then forward to the
// matching method; the check's last argument, where there is one, is the answer when it fails.
// Values pass through unchanged in both directions, so ranges and units are left to the class.
extern "C" ztCalligraphic *ztNewCallig(void *arena) { return new (arena) ztCalligraphic(); }

// init() runs before the type is read, so a caller may ask for the type before making any object.
// It runs again on each call, so it has to tolerate repetition.
extern "C" ztType *ztGetCalligClassType(void)
{
    ztCalligraphic::init();
    return ztCalligraphic::getClassType();
}

/* ---- boards ---- */

extern "C" int ztCalligInitBoard(int board) { return ztCalligraphic::initBoard(board); }
// The board number is forwarded as given; a check on its range would have to come from the class.
extern "C" int ztCalligQueryBoard(int board) { return ztCalligraphic::queryBoard(board); }
extern "C" int ztCalligCloseBoard(int board) { return ztCalligraphic::closeBoard(board); }
extern "C" int ztCalligIsBoardInited(int board) { return ztCalligraphic::isBoardInited(board); }
extern "C" LPB_info *ztGetCalligInfo(int board) { return ztCalligraphic::getInfo(board); }
extern "C" int ztGetCalligDeviceId(int board) { return ztCalligraphic::getDeviceId(board); }
// The length travels separately from the array, so count must not exceed the entries sizes points
// to.
extern "C" int ztCalligPartition(int board, unsigned int *sizes, unsigned int count)
{
    return ztCalligraphic::partition(board, sizes, count);
}
extern "C" int ztCalligWaitForVME(int board) { return ztCalligraphic::waitForVME(board); }
extern "C" int ztCalligWaitForVISI(int board) { return ztCalligraphic::waitForVISI(board); }
extern "C" void ztCalligSwapVME(int board) { ztCalligraphic::swapVME(board); }
extern "C" int ztGetCalligBoardMemSize(int board) { return ztCalligraphic::getBoardMemSize(board); }

/* ---- channels ---- */

extern "C" int ztCalligChannel(ztCalligraphic *c, int board, int channel)
{
    // A failed check answers 0 here, not the -1 that the int getters use, so callers can't share
    // one failure test between them.
    ZT_CHECK_TYPE(c, ztCalligraphic, 0);
    return c->setChannel(board, channel);
}

// On a failed check the answer is -1 and neither board nor channel is written, so test the result
// before reading them.
extern "C" int ztGetCalligChannel(ztCalligraphic *c, int *board, int *channel)
{
    ZT_CHECK_TYPE(c, ztCalligraphic, -1);
    return c->getChannel(board, channel);
}

// The -1 of a failed check is nonzero and so passes a plain truth test; compare with it explicitly
// to tell it from a real answer.
extern "C" int ztCalligIsInited(ztCalligraphic *c)
{
    ZT_CHECK_TYPE(c, ztCalligraphic, -1);
    return c->isInited();
}

extern "C" void ztCalligZFootPrintSize(ztCalligraphic *c, float s)
{
    // With no third argument the check suits a void function: on failure the setter returns
    // without a sign to the caller.
    ZT_CHECK_TYPE(c, ztCalligraphic);
    c->setZFootPrintSize(s);
}

// Failure is reported in the value itself, as -1.0f; the other float getters do the same.
extern "C" float ztGetCalligZFootPrintSize(ztCalligraphic *c)
{
    ZT_CHECK_TYPE(c, ztCalligraphic, -1.0f);
    return c->getZFootPrintSize();
}

extern "C" void ztCalligDrawTime(ztCalligraphic *c, float t)
{
    ZT_CHECK_TYPE(c, ztCalligraphic);
    c->setDrawTime(t);
}

extern "C" float ztGetCalligDrawTime(ztCalligraphic *c)
{
    ZT_CHECK_TYPE(c, ztCalligraphic, -1.0f);
    return c->getDrawTime();
}

extern "C" void ztCalligFilterSize(ztCalligraphic *c, int x, int y)
{
    ZT_CHECK_TYPE(c, ztCalligraphic);
    c->setFilterSize(x, y);
}

// There is no result to test, and a failed check leaves x and y unwritten, so set them beforehand
// if failure matters. ztGetCalligWin behaves the same way.
extern "C" void ztGetCalligFilterSize(ztCalligraphic *c, int *x, int *y)
{
    ZT_CHECK_TYPE(c, ztCalligraphic);
    c->getFilterSize(x, y);
}

extern "C" void ztCalligDefocus(ztCalligraphic *c, float d)
{
    ZT_CHECK_TYPE(c, ztCalligraphic);
    c->setDefocus(d);
}

extern "C" float ztGetCalligDefocus(ztCalligraphic *c)
{
    ZT_CHECK_TYPE(c, ztCalligraphic, -1.0f);
    return c->getDefocus();
}

extern "C" void ztCalligRasterDefocus(ztCalligraphic *c, float d)
{
    ZT_CHECK_TYPE(c, ztCalligraphic);
    c->setRasterDefocus(d);
}

extern "C" float ztGetCalligRasterDefocus(ztCalligraphic *c)
{
    ZT_CHECK_TYPE(c, ztCalligraphic, -1.0f);
    return c->getRasterDefocus();
}

extern "C" void ztCalligStress(ztCalligraphic *c, float s)
{
    ZT_CHECK_TYPE(c, ztCalligraphic);
    c->setStress(s);
}

extern "C" float ztGetCalligStress(ztCalligraphic *c)
{
    ZT_CHECK_TYPE(c, ztCalligraphic, -1.0f);
    return c->getStress();
}

extern "C" void ztCalligWin(ztCalligraphic *c, float xmin, float ymin, float width, float height)
{
    ZT_CHECK_TYPE(c, ztCalligraphic);
    c->setWin(xmin, ymin, width, height);
}

extern "C" void ztGetCalligWin(ztCalligraphic *c, float *xmin, float *ymin, float *width,
                               float *height)
{
    ZT_CHECK_TYPE(c, ztCalligraphic);
    c->getWin(xmin, ymin, width, height);
}

extern "C" void ztCalligMultisample(ztCalligraphic *c, int n)
{
    ZT_CHECK_TYPE(c, ztCalligraphic);
    c->setMultisample(n);
}

extern "C" int ztGetCalligMultisample(ztCalligraphic *c)
{
    ZT_CHECK_TYPE(c, ztCalligraphic, -1);
    return c->getMultisample();
}

extern "C" void ztCalligExposureRatio(ztCalligraphic *c, float r)
{
    ZT_CHECK_TYPE(c, ztCalligraphic);
    c->setExposureRatio(r);
}

extern "C" float ztGetCalligExposureRatio(ztCalligraphic *c)
{
    ZT_CHECK_TYPE(c, ztCalligraphic, -1.0f);
    return c->getExposureRatio();
}

extern "C" void ztCalligXYSwap(ztCalligraphic *c, int i)
{
    ZT_CHECK_TYPE(c, ztCalligraphic);
    c->setXYSwap(i);
}

extern "C" int ztGetCalligXYSwap(ztCalligraphic *c)
{
    ZT_CHECK_TYPE(c, ztCalligraphic, -1);
    return c->getXYSwap();
}

extern "C" void ztCalligProjMatrix(ztCalligraphic *c, const ztMatrix *m)
{
    ZT_CHECK_TYPE(c, ztCalligraphic);
    c->setProjMatrix(m);
}

// Only the object is checked here; m goes to the class as it is, and keeps its old contents when
// the check fails.
extern "C" void ztGetCalligProjMatrix(ztCalligraphic *c, ztMatrix *m)
{
    ZT_CHECK_TYPE(c, ztCalligraphic);
    c->getProjMatrix(m);
}

// Down means from the caller to the class: values is only read. No length is passed, so the array
// must cover the whole table that t selects.
extern "C" int ztCalligDownLoadGammaTable(ztCalligraphic *c, ztCalligGammaTableEnum t,
                                          const float *values)
{
    ZT_CHECK_TYPE(c, ztCalligraphic, -1);
    return c->downLoadGammaTable(t, values);
}

// The reverse direction: values is written, and must have room for the whole table t selects.
extern "C" int ztCalligUpLoadGammaTable(ztCalligraphic *c, ztCalligGammaTableEnum t, float *values)
{
    ZT_CHECK_TYPE(c, ztCalligraphic, -1);
    return c->upLoadGammaTable(t, values);
}

extern "C" int ztCalligDownLoadSlewTable(ztCalligraphic *c, ztCalligSlewTableEnum t,
                                         const float *values)
{
    ZT_CHECK_TYPE(c, ztCalligraphic, -1);
    return c->downLoadSlewTable(t, values);
}

extern "C" int ztCalligUpLoadSlewTable(ztCalligraphic *c, ztCalligSlewTableEnum t, float *values)
{
    ZT_CHECK_TYPE(c, ztCalligraphic, -1);
    return c->upLoadSlewTable(t, values);
}

extern "C" void ztCollectCalligStats(ztCalligraphic *c, struct ztStats *stats)
{
    ZT_CHECK_TYPE(c, ztCalligraphic);
    // The object is checked before stats, and collecting starts only once both have passed.
    ZT_CHECK_ARG(stats, ztStats);
    c->collectStats(stats);
}

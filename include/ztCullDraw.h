/* The cull and draw stages of a channel, and the calls a channel's stage
 * callbacks make inside them.
 *
 * The cull stage of a channel records its light sources, its shadow culls
 * and what its CULL callback adds into the channel's light display list;
 * the scene itself is culled in the draw stage, when the DRAW callback
 * calls ztDraw, ztDrawBin or ztDrawScene, and is drawn at once (ztDraw) or
 * recorded into the channel's display lists first (ztDrawBin and
 * ztDrawScene: a second call in the same frame culls nothing again).
 *
 * ztCull, the cull-result calls and ztCullPath are valid inside a CULL
 * callback or a node's cull callback; ztDraw, ztDrawBin and ztDrawScene
 * inside a DRAW callback. The frame loop clears a channel only for the
 * default DRAW callback: one of the application's own calls
 * ztClearChan(chan) (the earth/sky's clear and fog) before ztDraw.
 *
 * Compiles as C and as C++. */
#ifndef ZT_CULL_DRAW_H
#define ZT_CULL_DRAW_H

#include <ztBase.h>
#include <ztChannel.h>
#include <ztNode.h>
#include <ztPath.h>
#include <ztPipe.h>

ZT_EXTERN_C_BEGIN

/* The default stage bodies. */
extern ZTDLLEXPORT void ztApp(void);
extern ZTDLLEXPORT void ztCull(void);
extern ZTDLLEXPORT void ztDraw(void);
extern ZTDLLEXPORT void ztDrawBin(int bin);
extern ZTDLLEXPORT void ztDrawScene(void);
extern ZTDLLEXPORT void ztLPoint(void);

/* The cull result of the node being culled: set from its pre-cull
 * callback (not from a post-cull one), read (computed on first reading),
 * and its parent's. Containment codes: 0 outside, 0x1 maybe, 0x2 true,
 * 0x4 all inside. */
extern ZTDLLEXPORT void ztCullResult(int result);
extern ZTDLLEXPORT int ztGetCullResult(void);
extern ZTDLLEXPORT int ztGetParentCullResult(void);
/* Culls and draws along a path (or the whole of root when path is NULL):
 * a path not starting at root is reached through every path from root
 * down to its first node. Answers the cull's result, -1 for a bad path. */
extern ZTDLLEXPORT int ztCullPath(ztPath *path, ztNode *root, int mode);

/* The channel whose DRAW or POSTLPOINT callback ran last. */
extern ZTDLLEXPORT ztChannel *_ztDrawChannel;

/* The frame loop's steps for one channel: its cull stage with the
 * channel receiving the result (dl), and its draw stage in the pipe's
 * selected window; slots receive the incremental-state replay times or
 * -1. */
extern ZTDLLEXPORT void _ztDoCull(ztChannel *chan, ztChannel *dl);
extern ZTDLLEXPORT void _ztDoDraw(ztChannel *chan, ztPipe *pipe, double slots[2]);

ZT_EXTERN_C_END

#endif /* ZT_CULL_DRAW_H */

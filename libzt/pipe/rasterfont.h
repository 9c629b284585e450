// The raster font as the set-up of a new GL context needs it.
#ifndef ZT_PIPE_RASTERFONT_H
#define ZT_PIPE_RASTERFONT_H

#include <ztBase.h>

namespace zt {

// Makes lists of the font in use in the current context, or the default
// font while none was ever made. The font the application chose stays
// the font in use, and ztFontBase changes only when the default font is
// made here.
ZT_HIDDEN void rasterFontForNewContext();

} // namespace zt

#endif

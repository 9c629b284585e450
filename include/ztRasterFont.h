/* The raster font of the statistics display: one GL display list per
 * character of an X font. A string is drawn at the current raster
 * position with one list call. The font is made once per font name and
 * kept for the life of the process; opening a pipe window's GL context
 * makes the default font (12-pixel bold Courier), and drawing a string
 * makes it when no font exists yet.
 *
 * 256 lists are reserved from ztFontBase: the list at offset c draws
 * character c for c from 32 to 128, the others are empty, so that no byte
 * of a string ever calls a list that is not the font's.
 *
 * Compiles as C and as C++. */
#ifndef ZT_RASTERFONT_H
#define ZT_RASTERFONT_H

#include <ztBase.h>

ZT_EXTERN_C_BEGIN

/* The first of the font's lists; 0 while no font is made. */
extern ZTDLLEXPORT unsigned int ztFontBase;

/* Makes the font of the X font `name` (NULL: the default font) when the
 * name differs from the last one made, in the current GL context: answers
 * ztFontBase, or 0 with a warning when the font cannot be made (the font
 * made before stays in use). */
extern ZTDLLEXPORT unsigned int _ztMakeRasterFont(const char *name);
/* Sets the GL raster position. */
extern ZTDLLEXPORT void _ztCharPos(float x, float y, float z);
/* Draws a string at the current raster position (at x, y, z). */
extern ZTDLLEXPORT void _ztDrawString(const char *string);
extern ZTDLLEXPORT void _ztDrawStringPos(const char *string, float x, float y, float z);

ZT_EXTERN_C_END

#endif /* ZT_RASTERFONT_H */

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
 * Strings drawn between _ztBeginStrings and _ztEndStrings are collected
 * and drawn together, from a texture of the same glyphs, as a few
 * textured squares: the pixels their lists would give (glyph shapes,
 * positions, colours and clipping), at a fraction of the cost on a
 * software renderer. The raster position moves on as the lists move it.
 * While strings are collected the caller keeps the fragment state as it
 * was (scissor, depth, blending, masks) and, before drawing anything that
 * may cover a collected string, asks _ztStringsCovered and calls
 * _ztFlushStrings. Where a bitmap and a textured square would not give the
 * same pixels (texturing, fog, colour sum or a GLSL program in use, an
 * alpha test, another context than the font's, a raster colour without
 * alpha, a string wider than the glyph texture), strings are drawn from
 * the lists at once.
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

/* Starts collecting strings (drawing those collected before): 1, or 0
 * when the state does not allow it and strings are drawn at once. */
extern ZTDLLEXPORT int _ztBeginStrings(void);
/* Collects the string at the raster position (x, y, z) and answers 1
 * (also for NULL, and for a raster position where the lists would draw
 * nothing); answers 0 without drawing when the string cannot be collected
 * (strings are not being collected, or the string cannot be): the caller
 * draws it, after what it has pending, with _ztDrawStringPos. */
extern ZTDLLEXPORT int _ztCollectStringPos(const char *string, float x, float y, float z);
/* Draws the strings collected so far. */
extern ZTDLLEXPORT void _ztFlushStrings(void);
/* 1 when one of the strings collected has pixels in the window rectangle
 * from (x0, y0) up to, not including, (x1, y1) and a colour other than
 * rgb (red, green, blue bytes, alpha 1; NULL: any colour): drawing there
 * in that colour would cover it, so the strings are drawn first.
 * Otherwise 0. */
extern ZTDLLEXPORT int _ztStringsCovered(int x0, int y0, int x1, int y1,
                                         const unsigned char *rgb);
/* Draws the strings collected and stops collecting. */
extern ZTDLLEXPORT void _ztEndStrings(void);

ZT_EXTERN_C_END

#endif /* ZT_RASTERFONT_H */

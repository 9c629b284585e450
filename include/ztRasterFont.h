/* The raster font of the statistics display: one GL display list per
 * character of an X font. A string is drawn at the current raster
 * position with one list call. The font is made once per font name and
 * kept for the life of the process; opening a pipe window's GL context
 * makes lists of the font in use there, or the default font (12-pixel
 * bold Courier) when no font was made yet, and drawing a string makes
 * the default font when no font exists yet. Only the application's calls
 * replace the font in use. A two-byte font gives the characters of its
 * first row; those it lacks draw nothing.
 *
 * The font is one for the process, and every GL context draws its text:
 * each context, or each share group of contexts, holds lists of the font
 * of its own, made when its set-up or its first string asks for them
 * (and made again there after a font of another name replaced the font),
 * kept while a context of the group lives, and only its own lists are
 * called. A context whose lists cannot be made (none left, the X font
 * missing at its display), or one the library cannot tell the share
 * group of (made current by the application itself), draws the same
 * glyphs as bitmaps, without lists.
 *
 * 256 lists are reserved from a context's first: the list at offset c
 * draws character c for c from 32 to 128, the others are empty, so that
 * no byte of a string ever calls a list that is not the font's.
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

/* The first of the font's lists in the context where _ztMakeRasterFont
 * last answered (its answer); 0 while no font is made. Other contexts
 * have their own first lists, which strings use; a context opened later
 * leaves it as it is. */
extern ZTDLLEXPORT unsigned int ztFontBase;

/* Makes the font of the X font `name` (NULL: the default font) when the
 * name differs from the last one made, and its lists in the current GL
 * context (or its share group) when they have none of it yet: answers
 * the first of those lists, also kept in ztFontBase. A font the X server
 * lacks is refused with a warning and 0 (the font made before stays in
 * use). 0 also when the current context can have no lists of the font
 * (a warning when none are left) or is not one the library knows; strings
 * are then drawn there without lists. */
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

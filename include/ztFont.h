/* ztFont: a table of character geometry for 3-D text. Each character code
 * has a geometry set (its glyph, in the x-z plane) and a spacing vector
 * (how far the pen moves after it); the font also has a bounding box, an
 * optional geometry state, a name, the number of codes it covers and the
 * code that starts a new line. Strings (ztString) lay out their
 * characters with a font and draw its geometry sets.
 *
 * The application or a loader fills a font; the library makes no glyphs.
 * Strings whose font and string have no geometry state of their own draw
 * under one default geometry state shared by all fonts (lit, the front
 * material tracking ambient and diffuse colour).
 *
 * A font holds one reference on every glyph set and on its geometry
 * state. Compiles as C and as C++ (in C a ztFont is an opaque struct). */
#ifndef ZT_FONT_H
#define ZT_FONT_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztVec3.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>

/* Modes (setMode, getMode). Mode 0 is an integer carried with the font. */
#define ZTFONT_NUM_CHARS   1 /* character codes covered (default 128) */
#define ZTFONT_RETURN_CHAR 2 /* the code that starts a new line (default 0) */

/* Attributes (setAttr, getAttr). */
#define ZTFONT_GSTATE  0 /* ztGeoState * */
#define ZTFONT_BBOX    1 /* float[6]: minimum x, y, z, then maximum */
#define ZTFONT_SPACING 2 /* float[3] */
#define ZTFONT_NAME    3 /* char *, copied */

/* The highest character code a font takes (codes are read from files and
 * strings of up to 4 bytes per character). */
#define ZTFONT_MAX_CODE 0x10FFFF

#ifdef __cplusplus
class ztFont;
#else
typedef struct ztFont ztFont;
#endif

#ifdef __cplusplus

class ZTDLLEXPORT ztFont : public ztObject {
public:
    /* 128 codes without glyphs or spacing, the name "font_0", the box
     * (0, 0, 0) - (1, 1, 1), spacing (1, 0, 0), value 0 of 1.0. The first
     * font made also makes the shared default geometry state. */
    ztFont();
    /* Releases the glyph sets and the geometry state. */
    ~ztFont() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- characters ---- */
    /* Stores and references g as the glyph of c (the old one released),
     * covering c when it lies past the codes covered. A negative c
     * changes nothing; a code above ZTFONT_MAX_CODE is refused. */
    void setCharGSet(int c, ztGeoSet *g);
    /* NULL when c is negative or not covered. */
    ztGeoSet *getCharGSet(int c) const;
    void setCharSpacing(int c, const ztVec3 &v);
    const ztVec3 *getCharSpacing(int c) const;

    /* ---- modes, attributes, value ---- */
    void setMode(int mode, int value);
    int getMode(int mode) const;
    void setAttr(int attr, void *value);
    void *getAttr(int attr) const;
    void setVal(int which, float value);
    float getVal(int which) const;

    /* ---- object operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    /* Not supported: warns and answers 0 (1 for the font itself). */
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

    /* The geometry state every font shares (made by the first font). */
    static ztGeoState *defaultGState;

private:
    /* Covers codes 0 .. n - 1: spacing vectors past those ever covered
     * are zeroed; lowering keeps the data. */
    void qv_setNumChars(int n);
    /* Covers c when it is not yet covered; false for a refused code. */
    bool qv_cover(int c, const char *caller);

    int index;           /* forms the first name */
    int numChars;        /* codes covered */
    int returnChar;      /* starts a new line */
    char *name;          /* NULL when cleared */
    float bbox[6];       /* minimum x, y, z, maximum x, y, z */
    float val0;
    ztGeoState *gstate;
    ztList *charGSets;   /* a glyph set (or NULL) per code */
    ztVec3 *charSpacing; /* a spacing vector per code */
    float spacing[3];
    int mode0;
    int spacingLen;      /* vectors allocated in charSpacing */

    static ztType *classType;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztFont *ztNewFont(void *arena);
extern ZTDLLEXPORT ztType *ztGetFontClassType(void);
extern ZTDLLEXPORT void ztFontCharGSet(ztFont *font, int c, ztGeoSet *gset);
extern ZTDLLEXPORT ztGeoSet *ztGetFontCharGSet(const ztFont *font, int c);
extern ZTDLLEXPORT void ztFontCharSpacing(ztFont *font, int c, const ztVec3 *spacing);
extern ZTDLLEXPORT const ztVec3 *ztGetFontCharSpacing(const ztFont *font, int c);
extern ZTDLLEXPORT void ztFontAttr(ztFont *font, int attr, void *value);
extern ZTDLLEXPORT void *ztGetFontAttr(const ztFont *font, int attr);
extern ZTDLLEXPORT void ztFontVal(ztFont *font, int which, float value);
extern ZTDLLEXPORT float ztGetFontVal(const ztFont *font, int which);
extern ZTDLLEXPORT void ztFontMode(ztFont *font, int mode, int value);
extern ZTDLLEXPORT int ztGetFontMode(const ztFont *font, int mode);

ZT_EXTERN_C_END

#endif /* ZT_FONT_H */

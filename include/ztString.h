/* ztString: a line or block of text drawn in 3-D. The characters are laid
 * out with a ztFont: each character the font has a glyph for gets an
 * entry in the string's character list (the font's geometry set) and a
 * position; the pen moves by the font's spacing vector of every
 * character, scaled by the string's spacing scale, and the font's return
 * character starts a new line. Lines are justified left, centred or right
 * on the spacing axis. The whole string may be placed by a matrix.
 *
 * Characters lie in the x-z plane (x right, z up); text advances along
 * the spacing axis (the largest component of the spacing scale). A string
 * draws at once or records one display-list command; it can be flattened
 * (its glyphs copied with positions and matrix applied) and intersected
 * with segments.
 *
 * Characters are 1, 2 or 4 bytes wide, read as signed values: negative
 * codes, codes the font does not cover and codes without glyph get no
 * entry.
 *
 * A string holds one reference on its font, on its geometry state and on
 * every glyph set it lists (a glyph the font has since replaced stays
 * alive until the string is laid out again or destroyed).
 * Compiles as C and as C++ (in C a ztString is an opaque struct). */
#ifndef ZT_STRING_H
#define ZT_STRING_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztList.h>
#include <ztBox.h>
#include <ztMatrix.h>
#include <ztVec3.h>
#include <ztSegSet.h>
#include <ztHit.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztFont.h>

/* Modes (setMode, getMode). */
#define ZTSTR_JUSTIFY      10 /* ZTSTR_LEFT, ZTSTR_CENTER or ZTSTR_RIGHT */
#define ZTSTR_CHAR_SIZE    30 /* bytes per character: 1, 2 or 4 */
#define ZTSTR_AUTO_SPACING 40 /* 0 off, else on */

/* Justifications. */
#define ZTSTR_LEFT   10
#define ZTSTR_CENTER 11
#define ZTSTR_RIGHT  12

/* Flags. */
#define ZTSTR_F_NO_STRING    0x1 /* no text set */
#define ZTSTR_F_MATRIX       0x2 /* the matrix is not the identity */
#define ZTSTR_F_FLATTENED    0x4
#define ZTSTR_F_AUTO_SPACING 0x8

#ifdef __cplusplus
class ztString;
class ztDispList;
#else
typedef struct ztString ztString;
#endif

#ifdef __cplusplus

class ZTDLLEXPORT ztString : public ztObject {
public:
    /* No font, empty text (flag ZTSTR_F_NO_STRING), left-justified 1-byte
     * characters, identity matrix, white, spacing scale (1, 0, 0), empty
     * bound, intersection mask 0xffffffff. */
    ztString();
    /* Frees the text and positions, drops flattened glyphs, releases the
     * font and the geometry state. */
    ~ztString() override;
    /* Held until the frame's end when the frame runtime is drawing. */
    void destroy() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- text ---- */
    /* Copies s (zero-terminated in units of the character size; NULL: no
     * text) and lays the string out. Answers 0 when s equals the text,
     * else 1. */
    int setString(const void *s);
    const void *getString() const { return string; }
    /* 1-byte characters: the bytes before the zero byte; 2- and 4-byte
     * characters: the units up to and including the zero unit. */
    int getStringLength() const;

    /* ---- modes, font, matrix, spacing, colour, state ---- */
    /* A new character size keeps the bytes of the text, read in units of
     * the new size up to a zero unit written after them. */
    void setMode(int mode, int value);
    int getMode(int mode) const;
    /* NULL is ignored. */
    void setFont(ztFont *font);
    ztFont *getFont() const { return font; }
    void setMat(const ztMatrix &m);
    void getMat(ztMatrix &m) const { m = mat; }
    /* Takes effect at the next layout. */
    void setSpacingScale(float x, float y, float z);
    void getSpacingScale(float *x, float *y, float *z) const;
    void setColor(float r, float g, float b, float a);
    void getColor(float *r, float *g, float *b, float *a) const;
    void setGState(ztGeoState *gs);
    ztGeoState *getGState() const { return gstate; }

    /* ---- bound and intersection mask ---- */
    /* Kept until the next layout. */
    void setBBox(const ztBox *box);
    const ztBox *getBBox() const { return &bbox; }
    /* setMode bit 0x10 (ZTGS_ISECT_SET_MASK) sets the string's own mask:
     * bitOp 1 replaces it, 2 ORs, any other ANDs; with bit 0x20 or 0x80
     * a flattened string passes the call to every glyph set. */
    void setIsectMask(unsigned int mask, int setMode, int bitOp);
    unsigned int getIsectMask() const { return isectMask; }

    /* ---- laid-out characters ---- */
    /* Entry i of the character list and its position: NULL when i is
     * negative or not below the number of entries. */
    ztGeoSet *getCharGSet(int i) const;
    const ztVec3 *getCharPos(int i) const;

    /* ---- flattening, drawing, intersection ---- */
    /* Replaces every entry by a private copy of its glyph whose
     * coordinates (and normals) carry the position and matrix. */
    void flatten();
    /* Records DRAWSTRING into the open display list, else draws now. */
    void draw();
    /* The culler's entry: records into dl, or draws now without one. The
     * geometry state is not used. */
    void qv_draw(ztGeoState *gs, ztDispList *dl);
    /* Draws now. */
    void qv_draw();
    /* Intersects the active segments of segs with the characters: each
     * segment's record keeps its nearest hit with the character's set,
     * the string and the character index; the point, normal, triangle and
     * segment are in the string's space. Answers the segments hit. */
    int isect(ztSegSet *segs, ztHit **hits[]);

    /* ---- layout ---- */
    void qv_update();
    void qv_updatePositions();
    void qv_justifyLine(const ztBox *lineBox, int first, int end);
    void qv_calcBound();
    void qv_unflatten();
    void qv_setlock();
    void qv_unsetlock();

    /* ---- object operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    /* Not supported: warns and answers 0 (1 for the string itself). */
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

private:
    /* The code of unit i of the text, read as a signed value. */
    int qv_code(int i) const;
    /* Room for n bytes of text, the text kept; false on failure. */
    bool qv_textRoom(size_t n);
    /* Bytes of the text before its zero unit. */
    size_t qv_textBytes() const;
    void qv_setCharSize(int size);
    /* Entries of the character list. */
    int qv_numEntries() const { return charGSets->num; }

    unsigned int flags;    /* ZTSTR_F_ bits */
    void *string;          /* the text, zero-terminated */
    int charSize;          /* 1, 2 or 4 */
    int justify;
    float matScale[3];     /* lengths of the matrix's first three rows */
    ztMatrix mat;
    ztFont *font;
    ztList *charGSets;     /* a glyph set per laid-out character */
    ztVec3 *positions;     /* a position per entry of charGSets */
    ztGeoState *gstate;
    float color[4];
    float spacingScale[3];
    float spacingDir[3];   /* spacingScale normalized */
    int spacingAxis;       /* 0, 1 or 2 */
    ztBox bbox;
    int lock;
    unsigned int isectMask;
    int positionsLen;      /* entries allocated in positions */

    static ztType *classType;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztString *ztNewString(void *arena);
extern ZTDLLEXPORT ztType *ztGetStringClassType(void);
extern ZTDLLEXPORT int ztGetStringStringLength(const ztString *str);
extern ZTDLLEXPORT void ztStringMode(ztString *str, int mode, int value);
extern ZTDLLEXPORT int ztGetStringMode(const ztString *str, int mode);
extern ZTDLLEXPORT void ztStringFont(ztString *str, ztFont *font);
extern ZTDLLEXPORT ztFont *ztGetStringFont(const ztString *str);
extern ZTDLLEXPORT void ztStringString(ztString *str, const void *s);
extern ZTDLLEXPORT const void *ztGetStringString(const ztString *str);
extern ZTDLLEXPORT ztGeoSet *ztGetStringCharGSet(const ztString *str, int i);
extern ZTDLLEXPORT const ztVec3 *ztGetStringCharPos(const ztString *str, int i);
extern ZTDLLEXPORT void ztStringSpacingScale(ztString *str, float x, float y, float z);
extern ZTDLLEXPORT void ztGetStringSpacingScale(const ztString *str, float *x, float *y, float *z);
extern ZTDLLEXPORT void ztStringGState(ztString *str, ztGeoState *gstate);
extern ZTDLLEXPORT ztGeoState *ztGetStringGState(const ztString *str);
extern ZTDLLEXPORT void ztStringColor(ztString *str, float r, float g, float b, float a);
extern ZTDLLEXPORT void ztGetStringColor(const ztString *str, float *r, float *g, float *b,
                                         float *a);
extern ZTDLLEXPORT void ztStringBBox(ztString *str, const ztBox *box);
extern ZTDLLEXPORT const ztBox *ztGetStringBBox(const ztString *str);
extern ZTDLLEXPORT void ztStringMat(ztString *str, const ztMatrix *m);
extern ZTDLLEXPORT void ztGetStringMat(const ztString *str, ztMatrix *m);
extern ZTDLLEXPORT void ztStringIsectMask(ztString *str, unsigned int mask, int setMode,
                                          int bitOp);
extern ZTDLLEXPORT unsigned int ztGetStringIsectMask(const ztString *str);
extern ZTDLLEXPORT void ztDrawString(ztString *str);
extern ZTDLLEXPORT void ztFlattenString(ztString *str);
extern ZTDLLEXPORT int ztStringIsectSegs(ztString *str, ztSegSet *segs, ztHit **hits[]);

ZT_EXTERN_C_END

#endif /* ZT_STRING_H */

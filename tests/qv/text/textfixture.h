// Shared by the text tests: a font of known glyphs, each a geometry set
// of triangles in the x-z plane, and the glyph table the tests compute
// their expectations from.
#ifndef ZT_TESTS_QV_TEXT_TEXTFIXTURE_H
#define ZT_TESTS_QV_TEXT_TEXTFIXTURE_H

#include <qv.h>

#include <vector>

namespace texttest {

// A glyph: its triangles (three corners each) and its spacing vector.
// Codes without triangles have a spacing vector only.
struct Glyph {
    int code;
    std::vector<ztVec3> tris;
    ztVec3 spacing;
    bool indexed; // the set reaches its corners through an index list
};

// The font's glyphs:
//   'A' a quad x 0..0.75, z 0..1 (indexed, per-vertex normals), spacing 1
//   'B' a triangle x 0..0.5, z 0..1, spacing 0.5
//   'C' a quad x 0.25..1.25, z -0.25..0.75, spacing 1.5
//   'F' a quad x 0..1, z 0..1 in the plane y = -1, spacing 1
//   'z' the quad of 'A', spacing 0
//   ' ' spacing 0.5 without glyph; 'x' neither glyph nor spacing.
// The return character is '\n'.
const std::vector<Glyph> &glyphs();
const Glyph *glyphOf(int code);

// The box of a glyph's corners.
ztBox boxOf(const Glyph &g);

// A triangle set of the corners (per-vertex normals (0, -1, 0)), lists
// in memory blocks the set holds.
ztGeoSet *makeGlyphSet(const Glyph &g);

// A new font holding the glyphs, with one reference for the caller
// (released with ztMemory::unrefDelete).
ztFont *makeFont();

// Starts the toolkit once per process.
void initToolkit();

} // namespace texttest

#endif

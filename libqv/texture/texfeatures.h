// The feature bits the texture code reads from the graphics-type record:
// the texture word (answered by _ztGetTexType) and the graphics word
// (_ztGetGfxType).
#ifndef QV_TEXTURE_TEXFEATURES_H
#define QV_TEXTURE_TEXFEATURES_H

// Texture word.
enum : unsigned int {
    QV_TEXF_FAST_FILTER = 0x1,       // fast minification filter
    QV_TEXF_SIZED_FORMATS = 0x2,     // sized internal formats
    QV_TEXF_DETAIL = 0x4,            // detail textures
    QV_TEXF_SHARPEN = 0x8,           // sharpen textures
    QV_TEXF_OBJECTS = 0x10,          // texture objects
    QV_TEXF_TRILINEAR_PREF = 0x40,   // trilinear default minification
    QV_TEXF_SUBLOAD = 0x400,         // subloads
    QV_TEXF_DETAIL_ADD = 0x2000,     // GL_ADD detail combine
    QV_TEXF_4BIT_PREF = 0x4000,      // 4-bit texel preference
    QV_TEXF_NO_MIPMAP_PREF = 0x8000, // no-mipmap preference
    QV_TEXF_3D = 0x10000,            // 3-D textures
    QV_TEXF_EDGE_CLAMP = 0x80000,    // GL_CLAMP_TO_EDGE
    QV_TEXF_MIPMAP_SUBLOAD = 0x200000, // subloads of levels other than the base
    QV_TEXF_ENABLE_RULE = 0x400000,  // a texture is defined with its target enabled
    QV_TEXF_CELLS = 0x8000000,       // colour-cell textures in OpenGL
    QV_TEXF_LOD_RANGE = 0x20000000,  // texture LOD range
    QV_TEXF_LOD_BIAS = 0x40000000,   // texture LOD bias (three axes)
};

// Graphics word.
enum : unsigned int {
    QV_GFXF_POINT_LINE_TEXGEN = 0x100, // point and line texture-coordinate generation
    QV_GFXF_NO_TEX_LISTS = 0x400000,   // textures are not compiled into GL display
                                       // lists and GLU builds no mipmaps
};

#endif

// Every entry of every draw table holds the routine its index names, and
// nothing else is there.
#include "geoset/drawtables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Families whose routines are not yet in the library: their slots hold
// the error routine.
const std::set<std::string> kNotBuilt = {};

// Reads the slot's bit fields back into a name: bits 3 and 4 are the colour, bits 1 and 2 the
// normal, bit 0 the texture. Slot 19 gives 2, 1 and 1, hence CpNoTvVv. Bit 5 is left to the
// caller, which turns it into the drawX_ prefix.
std::string codes(int slot)
{
    static const char *c[] = {"", "Co", "Cp", "Cv"};
    static const char *n[] = {"", "No", "Np", "Nv"};
    return std::string(c[(slot >> 3) & 3]) + n[(slot >> 1) & 3] + ((slot & 1) ? "Tv" : "") + "Vv";
}

// The routine of `family` for `slot`, or the error routine while the
// family is not built.
std::string routine(const std::string &family, int slot)
{
    // The set is empty, so at present every family has to supply its own routines and the error
    // routine is not accepted in any block.
    if (kNotBuilt.count(family))
        return "errDrawGSet";
    return std::string(slot & 32 ? "drawX_" : "draw_") + family + "_" + codes(slot);
}

// What the normal table (wire = false) or the forced-wireframe table
// holds in block b, slot s: the family of the primitive type, where the
// FLAT families hold only the codes with Cv or Nv and their non-flat twin
// the others; triangle fans are drawn by the strip routines.
std::string expected(bool wire, int b, int s)
{
    static const char *normal[18] = {
        "POINTS",  "LINES",           "LINESTRIPS", "TRIS",         "QUADS",
        "TRISTRIPS", "FLAT_LINESTRIPS", "FLAT_TRISTRIPS", "POLYS",   "TRISTRIPS",
        "FLAT_TRISTRIPS", "WF_TRIS",  "WF_QUADS",   "WF_TRISTRIPS", "FLAT_WF_TRISTRIPS",
        "WF_POLYS", "WF_TRIFANS",     "FLAT_WF_TRIFANS"};
    std::string family = normal[b];
    if (wire) {
        // Blocks without a case keep their family: points and lines have nothing to outline, and
        // blocks 11 to 17 are wireframe already. Fans get families of their own here instead of
        // sharing those of the strips.
        switch (b) {
        case 3: family = "WF_TRIS"; break;
        case 4: family = "WF_QUADS"; break;
        case 5: family = "WF_TRISTRIPS"; break;
        case 7: family = "FLAT_WF_TRISTRIPS"; break;
        case 8: family = "WF_POLYS"; break;
        case 9: family = "WF_TRIFANS"; break;
        case 10: family = "FLAT_WF_TRIFANS"; break;
        }
    }
    const std::string code = codes(s);
    const bool varying = code.find("Cv") != std::string::npos ||
                         code.find("Nv") != std::string::npos;
    // rfind with position 0 tests for the prefix, and substr(5) cuts it off. In block 7, slot 24
    // stays FLAT_TRISTRIPS with CvVv, but slot 16 becomes TRISTRIPS with CpVv.
    if (family.rfind("FLAT_", 0) == 0 && !varying)
        family = family.substr(5);
    return routine(family, s);
}

std::string nameOf(ztGSetDrawFunc f)
{
    // An unknown routine has a null name, which must not reach the std::string constructor; the
    // placeholder makes the comparison fail with a readable message.
    const char *n = _qvDrawRoutineName(f);
    return n ? n : "(unknown routine)";
}

// The index is colour * 16 + normal * 4 + texture * 2 + 1 for Vp. So 22 is 16 + 4 + 2 and gives
// CoNoTVa. Callers stay below 48, which keeps the colour code at 2 or less.
std::string vaName(bool stripped, int i)
{
    static const char *c[] = {"", "Co", "Cp", "?"};
    static const char *n[] = {"", "No", "Np", "Na"};
    return std::string(stripped ? "drawVAS_" : "drawVA_") + c[i >> 4] + n[(i >> 2) & 3] +
           ((i & 2) ? "T" : "") + ((i & 1) ? "Vp" : "Va");
}

TEST(DrawTables, EveryEntryHoldsTheRoutineItsIndexNames)
{
    // In the order of entries 1152 to 1157. The two lists differ only in the object, vertex-array
    // and stripped entries; the general and error entries are shared.
    const char *nonWFSpecials[6] = {"genDrawGSet",       "vertArrayGenDrawGSet",
                                    "objDrawGSet",       "vertArrayDrawGSet",
                                    "vertArrayStrippedDrawGSet", "errDrawGSet"};
    const char *wfSpecials[6] = {"genDrawGSet",           "vertArrayGenDrawGSet",
                                 "objWireDrawGSet",       "vertArrayWireDrawGSet",
                                 "vertArrayStrippedWireDrawGSet", "errDrawGSet"};
    // 18 blocks of 64 slots and 6 special entries make 1158. The general table has no blocks of
    // its own: all but its last entry hold the same routine, so a set with an error index still
    // reaches the error routine.
    for (int i = 0; i < 1158; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const std::string n = i < 1152 ? expected(false, i / 64, i % 64) : nonWFSpecials[i - 1152];
        const std::string w = i < 1152 ? expected(true, i / 64, i % 64) : wfSpecials[i - 1152];
        const std::string g = i < 1157 ? "genDrawGSet" : "errDrawGSet";
        EXPECT_EQ(nameOf(nonWFDrawFuncs[i]), n) << "normal table";
        EXPECT_EQ(nameOf(WFDrawFuncs[i]), w) << "forced-wireframe table";
        EXPECT_EQ(nameOf(genDrawFuncs[i]), g) << "general table";
    }
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(nameOf(_ztGSetLPointDrawFuncs[s]), routine("LIGHT_POINTS", s)) << "slot " << s;
        EXPECT_EQ(nameOf(_ztGSetRasterDrawFuncs[s]), routine("RASTER_POINTS", s)) << "slot " << s;
    }
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(nameOf(_ztGSetVADrawFuncs[i]), vaName(false, i)) << "index " << i;
        EXPECT_EQ(nameOf(_ztGSetVASDrawFuncs[i]), vaName(true, i)) << "index " << i;
    }
}

// It has the signature of a draw routine but is in no table, so the lookup has to go by the
// address.
void notARoutine(ztGeoSet *, char *, char *, char *, char *) {}

TEST(DrawTables, NamesOnlyTheTablesRoutines)
{
    EXPECT_EQ(_qvDrawRoutineName(nullptr), nullptr);
    EXPECT_EQ(_qvDrawRoutineName(&notARoutine), nullptr);
    EXPECT_EQ(SizeOfRasterDrawFuncs(), 64);
    EXPECT_EQ(GetGenDrawIndex(), 1152);
}

TEST(DrawTables, GLPrimitivesOfTheVertexArrayRoutines)
{
    const GLenum nonWF[18] = {GL_POINTS,        GL_LINES,          GL_LINE_STRIP,
                              GL_TRIANGLES,     GL_QUADS,          GL_TRIANGLE_STRIP,
                              GL_LINE_STRIP,    GL_TRIANGLE_STRIP, GL_POLYGON,
                              GL_TRIANGLE_FAN,  GL_TRIANGLE_FAN,   GL_LINE_LOOP,
                              GL_LINE_LOOP,     GL_LINE_STRIP,     GL_LINE_STRIP,
                              GL_LINE_LOOP,     GL_LINE_LOOP,      GL_LINE_LOOP};
    // The two lists differ exactly at types 3, 4, 5 and 7 to 10, the same blocks that change
    // family in the wireframe table. Strips become GL_LINE_STRIP, the others GL_LINE_LOOP.
    const GLenum wf[18] = {GL_POINTS,     GL_LINES,      GL_LINE_STRIP, GL_LINE_LOOP,
                           GL_LINE_LOOP,  GL_LINE_STRIP, GL_LINE_STRIP, GL_LINE_STRIP,
                           GL_LINE_LOOP,  GL_LINE_LOOP,  GL_LINE_LOOP,  GL_LINE_LOOP,
                           GL_LINE_LOOP,  GL_LINE_STRIP, GL_LINE_STRIP, GL_LINE_LOOP,
                           GL_LINE_LOOP,  GL_LINE_LOOP};
    for (int t = 0; t < 18; ++t) {
        EXPECT_EQ(_ztGLPrimTypesNonWF[t], nonWF[t]) << "type " << t;
        EXPECT_EQ(_ztGLPrimTypesWF[t], wf[t]) << "type " << t;
    }
}

} // namespace

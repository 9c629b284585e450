// The readable dump of a display list: a line per token, read by the
// token table, with the nested prints of the lists and sets drawn; and the
// name tables it uses.
#include <ztDispList.h>
#include <ztGeoSet.h>

#include "geoset/dumpaddr.h"

#include <algorithm>
#include <stdio.h>
#include <string>
#include <vector>

// Prints a display list as text without consuming it. print() walks the written tokens with local
// cursors and hands each opcode, with its argument cells, to Printer::token, which picks a format
// by opcode and takes names from the tables indexed by opcode, enable value and end code. A nested
// list goes through Printer::list back into print(), so the calls recurse. The stack in printing()
// is shared by these calls and stops a list from being entered again while its own print is still
// running.
#define ZTDL_CMD_NAME(name, op, cells)                                      \
    op == DL_APPLYTEXMAT ? "DL_APPLYTEXMAT" : op == DL_FOGSCALE ? "FOG_SCALE" : #name,
#define ZTDL_CMD_SPARE(n) "(ERROR" #n ": add new token to dlCmdStr in ztDispList)"
// Rows are found by opcode, so their order must match the opcode numbers: handled tokens, then
// control tokens, then five spares. Two opcodes print a name other than their token's, chosen by
// the conditional in the row macro. Too many rows fail to compile, while too few leave NULL
// entries at the end.
const char *const dlCmdStr[ZTDL_NUM_CMD_STRS] = {
    ZTDL_TOKENS(ZTDL_CMD_NAME) ZTDL_CONTROL_TOKENS(ZTDL_CMD_NAME) ZTDL_CMD_SPARE(1),
    ZTDL_CMD_SPARE(2), ZTDL_CMD_SPARE(3), ZTDL_CMD_SPARE(4), ZTDL_CMD_SPARE(5)};
#undef ZTDL_CMD_NAME
#undef ZTDL_CMD_SPARE

// Indexed by the walk's result, so entries 1 to 3 must keep the order of the ZTDL_END_OF_LIST,
// ZTDL_END_OF_FRAME and ZTDL_RETURN values. Entry 0 serves a walk stopped by an unreadable opcode.
const char *const dlEndStr[4] = {"ERROR", "ZTDL_END_OF_LIST", "ZTDL_END_OF_FRAME",
                                 "ZTDL_RETURN"};

#define ZTDL_ENA_SPARE(n) "(ERROR" #n ": add new token to dlEnaStr in ztDispList)"
// Indexed by the value in an ENABLE or DISABLE token: 4 gives ZTEN_FOG. Entry 1 doubles as the
// text for values past the table, so it must stay an error string.
const char *const dlEnaStr[ZTDL_NUM_ENA_STRS] = {
    "nothing",          ZTDL_ENA_SPARE(0),   "ZTEN_LIGHTING",     "ZTEN_TEXTURE",
    "ZTEN_FOG",         "ZTEN_WIREFRAME",    "ZTEN_COLORTABLE",   "ZTEN_HIGHLIGHTING",
    "ZTEN_TEXGEN",      "ZTEN_LPOINTSTATE",  "ZTEN_TEXMAT",       "ZTEN_TEXLOD",
    ZTDL_ENA_SPARE(1),  ZTDL_ENA_SPARE(2),   ZTDL_ENA_SPARE(3),   ZTDL_ENA_SPARE(4),
    ZTDL_ENA_SPARE(5),  ZTDL_ENA_SPARE(6)};
#undef ZTDL_ENA_SPARE

const char *ztDispList::qv_getCmdString(int opcode)
{
    // The bound is the string table's size, so a spare row's number answers its error text rather
    // than NULL.
    if (opcode < 0 || opcode >= ZTDL_NUM_CMD_STRS)
        return NULL;
    return dlCmdStr[opcode];
}

namespace {

using qv::DumpAddr;

// The lists being printed: a list printed inside itself is named, not
// printed again.
std::vector<const ztDispList *> &printing()
{
    // Holds the chain from the outermost list to the one now printing, since each print pushes
    // itself and pops at its end. A list drawn twice in a row is therefore printed in full both
    // times.
    static std::vector<const ztDispList *> lists;
    return lists;
}

// Carries one print's settings to its tokens. print() replaces a NULL file or prefix before
// building it, so f and p can be used without a test. The pointers are borrowed.
struct Printer {
    FILE *f;
    const char *p; // prefix
    unsigned int which, verbose;

    // The line of the token whose opcode is op and arguments a.
    void token(int op, const DLElt *a) const
    {
        // Relies on the range check made by the caller, the step lambda in print(); op is not
        // tested again here.
        const char *n = dlCmdStr[op];
        switch (op) {
        case DL_APPLYMTL: case DL_APPLYLM: case DL_APPLYTEX: case DL_APPLYTEV:
        case DL_APPLYCTAB: case DL_APPLYFOG: case DL_APPLYFRONTMTL: case DL_APPLYBACKMTL:
        case DL_APPLYFRUST: case DL_APPLYLPSTATE: case DL_APPLYTGEN: case DL_APPLYLIGHTS:
        case DL_LIGHTON: case DL_LIGHTOFF: case DL_DRAW_HL_GSET: case DL_DRAWSTRING:
        case DL_BEGINSPRITE: case DL_DECALPLANE: case DL_SAVEGS: case DL_ORFLAG:
        case DL_LOADGSTATE: case DL_LOADSTATE: case DL_GSTATE_TABLE: case DL_SELECTSTATE:
        case DL_TIMESTAMP: case DL_OPEN_GFXSTATS: case DL_CLOSE_GFXSTATS: case DL_APPLY_TEXLOD:
        case DL_APPLYTEXMAT:
            fprintf(f, "%sDL Command %s: %s\n", p, n, DumpAddr(a[0].p).text);
            return;
        case DL_APPLYTLOAD:
            fprintf(f, "%sDL Command %s: %s\n", p, n,
                    DumpAddr(ztDispList::qv_referencedObject(a)).text);
            return;
        case DL_DRAWDL: {
            // This token may hold a reference on its list, so the object is obtained through
            // qv_referencedObject instead of from the raw cell.
            const void *nested = ztDispList::qv_referencedObject(a);
            fprintf(f, "%sDL Command %s: %s\n", p, n, DumpAddr(nested).text);
            list((const ztDispList *)nested);
            return;
        }
        case DL_DRAW_GSET_GSTATE: case DL_DRAW_GSET:
            fprintf(f, "%sDL Command %s:\n", p, n);
            if (a[0].p != NULL)
                ((const ztGeoSet *)a[0].p)->print(which, verbose, p, f);
            return;
        case DL_RASTER: case DL_CALLIGRAPHIC: case DL_SELECT_CALLIGRAPHIC:
            fprintf(f, "%sDL Command %s:\n", p, n);
            return;
        case DL_PUSHMATID: case DL_PUSHMAT: case DL_POPMAT: case DL_ENDSPRITE:
        case DL_RESTOREGS: case DL_FLUSHSTATE: case DL_PUSHSTATE: case DL_POPSTATE:
        case DL_BASICSTATE: case DL_ENDFRAME: case DL_RETURN:
            fprintf(f, "%sDL Command %s\n", p, n);
            return;
        case DL_DRAWGLOBJ: case DL_CULLFACE: case DL_TRANSP: case DL_AA: case DL_DECAL:
        case DL_SHADEMODEL: case DL_GLNORMALIZE: case DL_ENABLE_STATSHW:
        case DL_DISABLE_STATSHW:
            fprintf(f, "%sDL Command %s: %d\n", p, n, a[0].i);
            return;
        case DL_ENABLE: case DL_DISABLE: {
            // The value is unsigned, so one comparison covers the range: 3 prints "(3)
            // ZTEN_TEXTURE", and anything past the table falls back to entry 1.
            unsigned long long en = a[0].u64;
            fprintf(f, "%sDL Command %s: (%d) %s\n", p, n, (int)en,
                    dlEnaStr[en < ZTDL_NUM_ENA_STRS ? en : 1]);
            return;
        }
        case DL_MSMASK:
            fprintf(f, "%sDL Command %s: %.2f\n", p, n, a[0].f);
            return;
        case DL_NPDIST:
            fprintf(f, "%sDL Command %s: %f\n", p, n, a[0].f);
            return;
        case DL_PIXSCALE:
            fprintf(f, "%sDL Command %s: scale=%f\n", p, n, a[0].f);
            return;
        case DL_SCALE: case DL_TRANS:
            fprintf(f, "%sDL Command %s: x=%f y=%f z=%f\n", p, n, a[0].f, a[1].f, a[2].f);
            return;
        case DL_ROT:
            fprintf(f, "%sDL Command %s: axis=%d deg=%f\n", p, n, a[0].i, a[1].f);
            return;
        case DL_MULTMAT: case DL_LOADMAT: case DL_LOAD_MTEXTURE: case DL_MODELMAT:
        case DL_INVMODELMAT: case DL_VIEWMAT: case DL_INVVIEWMAT: case DL_PROJMAT:
        case DL_TEXMAT:
            fprintf(f, "%sDL Command %s:\n", p, n);
            // Each cell packs two floats, so a 4x4 matrix takes eight cells and row r lies in
            // cells 2r and 2r+1; the last row reads cells 6 and 7.
            for (int r = 0; r < 4; r++)
                fprintf(f, "\t%f %f %f %f\n", a[2 * r].f2[0], a[2 * r].f2[1], a[2 * r + 1].f2[0],
                        a[2 * r + 1].f2[1]);
            return;
        case DL_AFUNC:
            fprintf(f, "%sDL Command %s: ref=%f func=0x%x\n", p, n, a[0].f, a[1].u);
            return;
        case DL_CLEAR:
            fprintf(f, "%sDL Command %s: dest=0x%x clr: %f %f %f %f,\n", p, n, a[0].u,
                    a[1].f2[0], a[1].f2[1], a[2].f2[0], a[2].f2[1]);
            return;
        case DL_OVERRIDE:
            fprintf(f, "%sDL Command %s: attr=0x%x en=%d\n", p, n, (unsigned int)a[0].u64,
                    a[1].i);
            return;
        case DL_GSETFILTER:
            fprintf(f, "%sDL Command GSETFILTER: 0x%x\n", p, a[0].u);
            return;
        case DL_GLOVERRIDE:
            fprintf(f, "%sDL Command GLOVERRIDE: %d = %d\n", p, a[0].i, (int)a[1].f);
            return;
        case DL_CALLBACK:
            // The second cell is the count of data cells that follow; the data itself is not
            // printed.
            fprintf(f, "%sDL Command %s: %s %d\n", p, n, DumpAddr(a[0].p).text, a[1].i);
            return;
        case DL_APPLY_TEX_LOD_BIAS:
            fprintf(f, "%sDL Command %s: s=%f t=%f r=%f\n", p, n, a[1].f, a[2].f, a[3].f);
            return;
        case DL_APPLY_TEX_MIN_LOD:
            fprintf(f, "%sDL Command %s: p=%s, min=%f\n", p, n, DumpAddr(a[0].p).text, a[1].f);
            return;
        case DL_APPLY_TEX_MAX_LOD:
            fprintf(f, "%sDL Command %s: p=%s, max=%f\n", p, n, DumpAddr(a[0].p).text, a[1].f);
            return;
        case DL_APPLYVIRTUALCLIP:
            fprintf(f, "%sDL Command %s: p=%s, offset=%d levels=%d\n", p, n,
                    DumpAddr(a[0].p).text, a[1].i, a[2].i);
            return;
        case DL_APPLYTLOAD_PARTIAL:
            fprintf(f, "%sDL Command %s: p=%s,  ntexels=%d\n", p, n,
                    DumpAddr(ztDispList::qv_referencedObject(a)).text, a[1].i);
            return;
        case DL_APPLYCLIPTEX:
            fprintf(f, "%sDL Command %s: p=%s s=%d t=%d r=%d invalid=%d\n", p, n,
                    DumpAddr(a[0].p).text, a[1].i, a[2].i, a[3].i, a[4].i);
            return;
        // These opcodes are in range, so despite the text the walk carries on after them.
        default: // APPLYHL, APPLYCLIPCENTER, the sprite records, the texture
                 // formats and loads, IDLETEX, the fog values, SKIPWORDS
            fprintf(f, "Bad DL Command: %d\n", op);
            return;
        }
    }

    // A nested list's own print (not one being printed already).
    void list(const ztDispList *dl) const
    {
        if (dl == NULL)
            return;
        auto &lists = printing();
        // The whole chain is searched, not just its top: if A draws B and B draws A, the inner A
        // gets one line and the recursion ends.
        if (std::find(lists.begin(), lists.end(), dl) != lists.end()) {
            fprintf(f, "%s(ztDispList %p is printed above)\n", p, (const void *)dl);
            return;
        }
        // The nested walk keeps its own result, so an ENDFRAME or RETURN inside it does not stop
        // the outer list.
        dl->print(which, verbose, p, f);
    }
};

} // namespace

int ztDispList::print(unsigned int which, unsigned int verbose, const char *prefix,
                      FILE *file) const
{
    Printer out{file ? file : stderr, prefix ? prefix : "", which, verbose};
    FILE *f = out.f;
    fprintf(f, "%sztDispList (%s): %p {\n", out.p, type == ZTDL_RING ? "Ring" : "Flat",
            (const void *)this);
    // Pushed before the walk so that a list drawing itself is recognised. The walk below leaves
    // its loops by break or condition and never returns early, which keeps this paired with the
    // pop.
    printing().push_back(this);

    // Every written token from the read position, as the interpreter of
    // the list's kind reaches them, up to the first ENDFRAME or RETURN.
    int result = ZTDL_END_OF_LIST;
    auto step = [&](const DLElt *t) -> bool {
        int op = t->i;
        // Without a known opcode the token's length is unknown too, so the check must precede both
        // the name lookup and any advance.
        if (op < 0 || op >= DL_NUM_OPCODES) {
            fprintf(f, "Bad DL Command: %d\n", op);
            result = 0; // nothing after it can be read
            return false;
        }
        out.token(op, t + 1);
        if (op == DL_ENDFRAME || op == DL_RETURN) {
            result = op == DL_ENDFRAME ? ZTDL_END_OF_FRAME : ZTDL_RETURN;
            return false;
        }
        return true;
    };
    if (type == ZTDL_RING) {
        const ztDLChunk *c = tailChunk;
        const DLElt *t = readPos;
        // Unread tokens are counted, because in a ring the cursor can pass the same cell as the
        // writer: with 12 written and 9 read, at most three are printed. A SKIPWORDS uses up one
        // count and sends the cursor to the chunk's end, from where it wraps to the first cell.
        for (int left = writeCount - readCount; left > 0 && step(t); left--) {
            t = t->i == DL_SKIPWORDS ? c->end : t + qv_tokenLength(t);
            if (t >= c->end)
                t = c->cells;
        }
    } else {
        const DLElt *t = readPos;
        for (const ztDLChunk *c = readChunk; c != NULL;) {
            // The tail chunk is filled only up to writePos; cells beyond it hold no written token.
            const DLElt *limit = c == tailChunk ? writePos : c->end;
            bool go = true;
            // step() runs before the SKIPWORDS test, so that token is printed as well and then
            // ends this chunk with go still true, which moves the walk to the next chunk.
            while (t < limit && (go = step(t)) && t->i != DL_SKIPWORDS)
                t += qv_tokenLength(t);
            if (!go || c == tailChunk)
                break;
            c = c->next;
            if (c != NULL)
                t = c->cells;
        }
    }

    printing().pop_back();
    // The end line's prefix is indented by four when that fits 256
    // characters.
    std::string indented(out.p);
    // A prefix of 250 characters grows to 254, or 255 with its terminator; a longer one is printed
    // unindented.
    if (indented.size() <= 250)
        indented += "    ";
    fprintf(f, "%sDL End: %s\n", indented.c_str(), dlEndStr[result]);
    fprintf(f, "%s} ztDispList (Flat): %p\n", out.p, (const void *)this);
    fflush(f);
    return 0;
}

// The draw tables, built at compile time from the block table of the
// routine families: every primitive block and slot gets the routine of
// the family that fills it, the error routine where that family is not
// built, and the special entries follow.
#include "geoset/drawtables.h"
#include "draw/drawcore.h"

#include <array>
#include <string>
#include <unordered_map>
#include <utility>

// A set is drawn by indexing the active table with its drawIndex, so if these two differed, a set
// marked as an error would land on another routine or past the end.
static_assert(QV_DRAW_ERROR == ZTGS_ERROR_DRAW_INDEX, "one error entry");
// The last primitive type is inclusive, hence the + 1. The 18 blocks of 64 slots then end at 1152,
// where the special entries begin.
static_assert(QV_DRAW_NUM_TYPES == ZTGS_LAST_PRIM_TYPE + 1, "one block per primitive type");

namespace {

// The first two values are also passed to qvBlockFamily, so renumbering them changes which family
// fills a block.
enum { TABLE_NON_WF, TABLE_WF, TABLE_GENERAL };

// The test is made at compile time, so qvDrawRoutine is not instantiated for a slot that the
// family lacks.
template <int F, int S>
constexpr ztGSetDrawFunc routineOf()
{
    if constexpr (qvFamilyHasSlot(F, S))
        return &qvDrawRoutine<F, S>;
    else
        return &errDrawGSet;
}

// Below 1152 the index splits into block and slot: 200 is block 3, slot 8, which is an indexed set
// with colour binding 1 and no normal or texture.
template <int T, int I>
constexpr ztGSetDrawFunc entryOf()
{
    // This test must precede the general one, so that the general table also keeps errDrawGSet at
    // 1157. The final else serves only 1156; a new special index needs its own branch or it would
    // get the stripped routines.
    if constexpr (I == QV_DRAW_ERROR)
        return &errDrawGSet;
    else if constexpr (T == TABLE_GENERAL)
        return &genDrawGSet;
    else if constexpr (I < QV_DRAW_GENERAL)
        return routineOf<qvBlockFamily(T, I / QV_DRAW_BLOCK, I % QV_DRAW_BLOCK),
                         I % QV_DRAW_BLOCK>();
    else if constexpr (I == QV_DRAW_GENERAL)
        return &genDrawGSet;
    else if constexpr (I == QV_DRAW_VA_GENERAL)
        return &vertArrayGenDrawGSet;
    else if constexpr (I == QV_DRAW_OBJECT)
        return T == TABLE_WF ? &objWireDrawGSet : &objDrawGSet;
    else if constexpr (I == QV_DRAW_VA)
        return T == TABLE_WF ? &vertArrayWireDrawGSet : &vertArrayDrawGSet;
    else
        return T == TABLE_WF ? &vertArrayStrippedWireDrawGSet : &vertArrayStrippedDrawGSet;
}

template <int T, size_t... I>
constexpr std::array<ztGSetDrawFunc, sizeof...(I)> makeTable(std::index_sequence<I...>)
{
    return {{entryOf<T, int(I)>()...}};
}

template <int F, size_t... S>
constexpr std::array<ztGSetDrawFunc, sizeof...(S)> makeBlock(std::index_sequence<S...>)
{
    return {{routineOf<F, int(S)>()...}};
}

// Unlike the family blocks there is no fallback here: qvDrawVARoutine must exist for each index of
// the sequence.
template <bool Stripped, size_t... I>
constexpr std::array<ztGSetDrawFunc, sizeof...(I)> makeVATable(std::index_sequence<I...>)
{
    return {{&qvDrawVARoutine<Stripped, int(I)>...}};
}

// Every routine of every family, by family and slot (NULL where the
// family has no routine), for the names.
template <size_t... I>
constexpr std::array<ztGSetDrawFunc, sizeof...(I)> makeRoutines(std::index_sequence<I...>)
{
    return {{(qvFamilyHasSlot(int(I) / QV_DRAW_BLOCK, int(I) % QV_DRAW_BLOCK)
                  ? routineOf<int(I) / QV_DRAW_BLOCK, int(I) % QV_DRAW_BLOCK>()
                  : nullptr)...}};
}
// The element for a family and slot is at family * 64 + slot.
constexpr auto kRoutines = makeRoutines(std::make_index_sequence<QV_FAM_COUNT * QV_DRAW_BLOCK>());

// Binding 0 adds nothing to the name. Slot 16 has colour 2 and neither normal nor texture, so its
// name ends in CpVv.
std::string routineName(int family, int slot)
{
    static const char *const colors[] = {"", "Co", "Cp", "Cv"};
    static const char *const normals[] = {"", "No", "Np", "Nv"};
    return std::string(qvSlotArray(slot) ? "drawX_" : "draw_") + qvFamilies[family].name + "_" +
           colors[qvSlotColor(slot)] + normals[qvSlotNormal(slot)] +
           (qvSlotTex(slot) ? "Tv" : "") + "Vv";
}

// Three colours, four normals, texture or none and two coordinate forms make the 48 entries of a
// vertex-array table.
std::string vertexArrayName(bool stripped, int index)
{
    static const char *const colors[] = {"", "Co", "Cp"};
    static const char *const normals[] = {"", "No", "Np", "Na"};
    return std::string(stripped ? "drawVAS_" : "drawVA_") + colors[qvVAColor(index)] +
           normals[qvVANormal(index)] + (qvVATex(index) ? "T" : "") +
           (qvVACoords(index) ? "Vp" : "Va");
}

} // namespace

// The extern declarations in the header give these constexpr tables external linkage; without them
// each would be local to this source.
constexpr qvDrawTable nonWFDrawFuncs =
    makeTable<TABLE_NON_WF>(std::make_index_sequence<QV_DRAW_TABLE_SIZE>());
constexpr qvDrawTable WFDrawFuncs = makeTable<TABLE_WF>(std::make_index_sequence<QV_DRAW_TABLE_SIZE>());
constexpr qvDrawTable genDrawFuncs =
    makeTable<TABLE_GENERAL>(std::make_index_sequence<QV_DRAW_TABLE_SIZE>());
constexpr std::array<ztGSetDrawFunc, QV_DRAW_BLOCK> _ztGSetLPointDrawFuncs =
    makeBlock<QV_FAM_LIGHT_POINTS>(std::make_index_sequence<QV_DRAW_BLOCK>());
constexpr std::array<ztGSetDrawFunc, QV_DRAW_BLOCK> _ztGSetRasterDrawFuncs =
    makeBlock<QV_FAM_RASTER_POINTS>(std::make_index_sequence<QV_DRAW_BLOCK>());
constexpr std::array<ztGSetDrawFunc, QV_DRAW_VA_TABLE_SIZE> _ztGSetVADrawFuncs =
    makeVATable<false>(std::make_index_sequence<QV_DRAW_VA_TABLE_SIZE>());
constexpr std::array<ztGSetDrawFunc, QV_DRAW_VA_TABLE_SIZE> _ztGSetVASDrawFuncs =
    makeVATable<true>(std::make_index_sequence<QV_DRAW_VA_TABLE_SIZE>());

// Both selections start at the non-WF table through constant initialisation, so they are valid
// before any dynamic initialiser runs.
const ztGSetDrawFunc *_ztGSetDrawFuncs = nonWFDrawFuncs.data();
const ztGSetDrawFunc *_ztGSetDirectDrawFuncs = nonWFDrawFuncs.data();
const ztGSetDrawFunc *const _ztGSetGenDrawFuncs = genDrawFuncs.data();

// The returned text belongs to the static map, so callers must not free it.
const char *_qvDrawRoutineName(ztGSetDrawFunc f)
{
    // Built once, on the first call, and never changed afterwards, which keeps the returned
    // pointers valid.
    static const std::unordered_map<ztGSetDrawFunc, std::string> names = [] {
        std::unordered_map<ztGSetDrawFunc, std::string> m;
        // Index 133 gives family 2, slot 5. Empty slots are skipped, so a NULL argument finds no
        // name.
        for (int i = 0; i < QV_FAM_COUNT * QV_DRAW_BLOCK; ++i)
            if (kRoutines[i])
                m[kRoutines[i]] = routineName(i / QV_DRAW_BLOCK, i % QV_DRAW_BLOCK);
        for (int i = 0; i < QV_DRAW_VA_TABLE_SIZE; ++i) {
            m[_ztGSetVADrawFuncs[i]] = vertexArrayName(false, i);
            m[_ztGSetVASDrawFuncs[i]] = vertexArrayName(true, i);
        }
        m[&genDrawGSet] = "genDrawGSet";
        m[&vertArrayGenDrawGSet] = "vertArrayGenDrawGSet";
        m[&objDrawGSet] = "objDrawGSet";
        m[&objWireDrawGSet] = "objWireDrawGSet";
        m[&vertArrayDrawGSet] = "vertArrayDrawGSet";
        m[&vertArrayStrippedDrawGSet] = "vertArrayStrippedDrawGSet";
        m[&vertArrayWireDrawGSet] = "vertArrayWireDrawGSet";
        m[&vertArrayStrippedWireDrawGSet] = "vertArrayStrippedWireDrawGSet";
        m[&errDrawGSet] = "errDrawGSet";
        return m;
    }();
    auto it = names.find(f);
    return it == names.end() ? nullptr : it->second.c_str();
}

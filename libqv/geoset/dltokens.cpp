// The token table: opcode, argument cells and name of every token, in
// opcode order, made from the one list in ztDispList.h.
#include <ztDispList.h>

#define ZTDL_TOKEN_ROW(name, op, cells) {op, cells, #name},

extern "C" const ztDLTokenInfo ztDLTokenTable[DL_NUM_OPCODES] = {
    ZTDL_TOKENS(ZTDL_TOKEN_ROW)
    ZTDL_CONTROL_TOKENS(ZTDL_TOKEN_ROW)
};

#undef ZTDL_TOKEN_ROW

namespace {

// The rows are in opcode order with nothing missing.
constexpr bool rowsInOrder()
{
    int expected = 0;
#define ZTDL_CHECK_ROW(name, op, cells) if (op != expected++) return false;
    ZTDL_TOKENS(ZTDL_CHECK_ROW)
    ZTDL_CONTROL_TOKENS(ZTDL_CHECK_ROW)
#undef ZTDL_CHECK_ROW
    return expected == DL_NUM_OPCODES;
}
static_assert(rowsInOrder(), "the token list must hold opcodes 0-96 in order");
static_assert(sizeof(DLElt) == 8, "a display-list cell is 8 bytes");

} // namespace

int ztDispList::qv_tokenLength(const DLElt *op)
{
    int opcode = op->i;
    if (opcode < 0 || opcode >= DL_NUM_OPCODES)
        return 1;
    int cells = ztDLTokenTable[opcode].cells;
    if (cells != ZTDL_VAR_CELLS)
        return 1 + cells;
    int n = op[2].i;
    if (n < 0)
        n = 0;
    else if (n > ZTDL_MAX_DATA_CELLS)
        n = ZTDL_MAX_DATA_CELLS;
    return 1 + n + 2;
}

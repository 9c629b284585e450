// Traversers: construction, what a visit reads, root and path following,
// the balanced matrix stack and the write indentation.
#include <ztTraverser.h>
#include <ztBuffer.h>
#include <ztChannel.h>
#include <ztGroup.h>
#include <ztNotify.h>

#include <string.h>

namespace {

// The copy of id in the application buffer, else in the current buffer.
ztUpdatable *appCopyFirst(int id)
{
    ztUpdatable *obj = _ztIdLookup(_ztAppBuffer, id);
    return obj ? obj : _ztIdLookup(_ztCurrentBuffer, id);
}

} // namespace

ztTraverser::ztTraverser()
    : path(ZTLIST_ELT_SIZE, ZTTRAV_MAX_DEPTH), matStack(ZTTRAV_MAX_DEPTH)
{
    zt_construct();
}

ztTraverser::ztTraverser(ztGenericMatrix *matrices, void **pathArray, int levels)
    : path(ZTLIST_ELT_SIZE, 0, &path), matStack(&matStack)
{
    // The path and the matrix stack work on the arrays passed in, and one count describes both, so
    // each array needs room for that many entries.
    path.setFixedArray(pathArray, levels);
    matStack.setStack(matrices, levels);
    zt_construct();
}

void ztTraverser::zt_construct()
{
    mode = 0;
    chan = NULL;
    node = NULL;
    nodeStack = NULL;
    nodeStackDepth = 0;
    writeIndex = 0;
    index = -1;
    writeFile = NULL;
    writeLevel = 0;
    matDepth = 0;
    invTransposeValid = 0;
    invTranspose.makeIdent();
    followPath = NULL;
    followIndex = 0;
    following = 0;
    followMode = 0;
    preNodeFunc = NULL;
    postNodeFunc = NULL;
    for (uint32_t &m : travMask)
        m = 0xffffffffu;
    namePath[0] = '\0';
    namePathCut = 0;
    statsMode = 0;
    refusedPushes = 0;
    // The qualified name pins the call to this class's version, whatever a derived class may
    // define.
    ztTraverser::zt_resetStatsCounts();
}

ztTraverser::~ztTraverser() = default;

void ztTraverser::zt_resetStatsCounts()
{
    memset(nodesTraversed, 0, sizeof(nodesTraversed));
    memset(nodesEvaluated, 0, sizeof(nodesEvaluated));
    callbackCount = 0;
    appVisits = 0;
}

ztChannel *ztTraverser::getChan() const
{
    // The stored channel serves only for its id; the result may be another copy of it, or NULL if
    // neither buffer knows the id.
    return chan ? static_cast<ztChannel *>(appCopyFirst(chan->zt_getztId())) : NULL;
}

ztNode *ztTraverser::getNode() const
{
    return node ? static_cast<ztNode *>(appCopyFirst(node->zt_getztId())) : NULL;
}

/* ---------------- roots and paths ---------------- */

void ztTraverser::zt_setRoot(ztNode *root)
{
    following = 0;
    node = root;
    path.reset();
    path.add(root);
}

void ztTraverser::zt_setPath(ztPath *toFollow, int followingMode)
{
    // A refused path leaves the earlier root and path state as they were.
    if (toFollow == NULL || toFollow->num == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTraverser::zt_setPath() NULL or empty ztPath.");
        return;
    }
    followPath = toFollow;
    followMode = followingMode;
    ztNode *root = static_cast<ztNode *>(toFollow->array[0]);
    // zt_setRoot clears following, so it has to run before following is switched on below.
    zt_setRoot(root);
    // With a single entry the root is itself the end of the path, so there is nothing to follow
    // and its children are visited as usual.
    if (toFollow->num == 1) {
        followIndex = 0;
        return;
    }
    following = 1;
    followIndex = 1;
}

int ztTraverser::zt_nextInPath(ztNode *at)
{
    if (!following || followPath == NULL)
        return -1;
    const ztNode *next = followIndex < followPath->num
                             ? static_cast<const ztNode *>(followPath->array[followIndex])
                             : NULL;
    // The step is used up before the node is examined, even if -1 is returned. Handing out the
    // last entry ends the following, so what lies below it is visited in full: with three entries,
    // indexes 1 and 2 are handed out, then following becomes 0.
    if (++followIndex >= followPath->num)
        following = 0;
    if (at == NULL || !at->isOfType(ztGroup::getClassType()))
        return -1;
    const ztGroup *group = static_cast<const ztGroup *>(at);
    if (group->nb_getNumChildren() == 0)
        return -1;
    const int i = group->nb_searchChild(next);
    if (i < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "Bad ztPath! Defaulting to child 0");
        return 0;
    }
    return i;
}

/* ---------------- the matrix stack ---------------- */

bool ztTraverser::zt_pushLevel()
{
    invTransposeValid = 0;
    // The stack's last entry is never filled.
    if (refusedPushes == 0 && matStack.depth + 1 < matStack.capacity) {
        matStack.push();
        matDepth++;
        return true;
    }
    // Only the first refusal in a row is reported; deeper ones are just counted.
    if (refusedPushes++ == 0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztTraverser::zt_pushMStack() Matrix stack full at %d levels: the transforms "
                 "below are not applied.",
                 matStack.depth);
    return false;
}

void ztTraverser::zt_pushMStack() { zt_pushLevel(); }

void ztTraverser::zt_pushIdentMStack()
{
    // After a refused push the top still belongs to an outer level, and loading the identity would
    // destroy that matrix.
    if (!zt_pushLevel())
        return;
    ztMatrix ident;
    ident.makeIdent();
    matStack.load4f(ident);
}

void ztTraverser::zt_popMStack()
{
    invTransposeValid = 0;
    // Refused pushes were the latest, so they are undone first: after two refusals, two pops only
    // count down and the third takes a matrix off the stack.
    if (refusedPushes > 0) {
        refusedPushes--;
        return;
    }
    matStack.pop();
    matDepth--;
}

void ztTraverser::zt_preMultMStack(const ztMatrix &m)
{
    invTransposeValid = 0;
    // While pushes are being refused, the top matrix is an outer level's and must not take on
    // transforms from below.
    if (refusedPushes == 0)
        matStack.preMult4f(m);
}

void ztTraverser::zt_preMultMStackd(const ztMatrix4d &m)
{
    invTransposeValid = 0;
    if (refusedPushes == 0)
        matStack.preMult4d(m);
}

void ztTraverser::zt_preMultMStack(const ztGenericMatrix &m)
{
    invTransposeValid = 0;
    if (refusedPushes == 0)
        matStack.preMult(m);
}

const ztMatrix &ztTraverser::zt_getInvTranspose()
{
    // The result is computed on first use and kept until a push, pop or multiplication clears the
    // flag. The caller gets a reference to this cache, so its content can change after the next
    // such call.
    if (!invTransposeValid) {
        ztMatrix inverse;
        inverse.invertAff(*matStack.getTop());
        invTranspose.transpose(inverse);
        invTransposeValid = 1;
    }
    return invTranspose;
}

/* ---------------- writing ---------------- */

void ztTraverser::zt_indent(int tag)
{
    if (writeFile == NULL)
        return;
    // Printing an empty string in a field of 2 * writeLevel gives the blanks. At level 2 with
    // index 3 and a tag, the output is four blanks and [2:3].
    fprintf(writeFile, "%*s", 2 * writeLevel, "");
    if (tag)
        fprintf(writeFile, "[%d:%d]", writeLevel, writeIndex);
    else
        fputs("  ", writeFile);
}

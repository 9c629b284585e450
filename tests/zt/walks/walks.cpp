/*
 * Builds small scenes of box geodes, culls them into a display list that is read back as pointers,
 * runs a Python script over lines of text, and logs traversal callbacks. A test makes geodes and a
 * channel, calls cull, and can look its geometry sets up in the result. The two logging callbacks
 * share the visits log and the table of answers; neither is cleared here, so a test that needs a
 * fresh log has to empty visits itself.
 */
#include "walks.h"

#include "support/dlcells.h"
#include "support/tempdir.h"
#include "xtools.h"

#include <string.h>

#include <fstream>
#include <map>
#include <sstream>

namespace walktest {

Lines visits;

namespace {

std::map<std::string, Answers> answers;
// Left to the process's end, so that what it holds stays reachable.
std::vector<void *> *keptObjects = new std::vector<void *>;

std::string nameOf(ztTraverser *trav)
{
    const ztNode *node = trav->node;
    return node && node->nb_getName() ? node->nb_getName() : "?";
}

} // namespace

void keep(void *obj) { keptObjects->push_back(obj); }

ztGeoSet *boxSet(const ztVec3 &lo, const ztVec3 &hi)
{
    // One block holds both corners as two vertices: lo in floats 0 to 2, hi in 3 to 5.
    float *coords = static_cast<float *>(ztMemory::malloc(6 * sizeof(float), NULL));
    for (int k = 0; k < 3; k++) {
        coords[k] = lo[k];
        coords[3 + k] = hi[k];
    }
    ztGeoSet *gs = kept(new ztGeoSet);
    gs->setPrimType(ZTGS_POINTS);
    gs->setNumPrims(2);
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    gs->setGState(new ztGeoState);
    return gs;
}

ztGeode *boxGeode(const ztVec3 &lo, const ztVec3 &hi, const char *name)
{
    ztGeode *g = new ztGeode;
    g->nb_addGSet(boxSet(lo, hi));
    if (name)
        g->nb_setName(name);
    return g;
}

ztGeode *sphereGeode(const ztVec3 &c, float r)
{
    // The corners lie r * sqrt(3) / 2, about 0.87 r, from c, so the box stays within the sphere.
    ztVec3 h(r * 0.5f, r * 0.5f, r * 0.5f);
    ztGeode *g = boxGeode(c - h, c + h);
    ztSphere s;
    s.center = c;
    s.radius = r;
    g->nb_setBound(&s, ZTNODE_BOUND_STATIC);
    return g;
}

ztChannel *newChannel(float fovH, float fovV, float n, float f, const ztVec3 &xyz,
                      const ztVec3 &hpr)
{
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    chan->zt_getCuller()->setChans(chan, chan);
    chan->nb_setFOV(fovH, fovV);
    chan->nb_setNearFar(n, f);
    chan->nb_setView(xyz, hpr);
    return chan;
}

std::set<const void *> cull(ztChannel *chan, ztNode *root, int mode, int *result)
{
    chan->nb_setTravMode(ZTTRAV_CULL, mode);
    _ztCuller *culler = chan->zt_getCuller();
    culler->zt_setRoot(root);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 4096);
    dl->open();
    // The culler records into whichever list is open, so it must run between open and close.
    const int r = culler->nb_cull();
    ztDispList::close();
    if (result)
        *result = r;
    std::set<const void *> sets;
    for (const std::vector<uint64_t> &cell : zttest::dlCells(dl)) {
        const std::string token = ztDispList::qv_getCmdString((int)cell[0]);
        // Operands are not told apart: all words after the command go in, so look a set up by its
        // pointer and don't rely on the size.
        if (token == "DRAW_GSET" || token == "DRAW_GSET_GSTATE")
            for (size_t k = 1; k < cell.size(); k++)
                sets.insert((const void *)(uintptr_t)cell[k]);
    }
    dl->destroy();
    return sets;
}

Lines oracle(const std::string &mode, const Lines &input)
{
    return oracle(ZT_WALKS_ORACLE, mode, input);
}

Lines oracle(const char *script, const std::string &mode, const Lines &input)
{
    zttest::TempDir dir;
    {
        // The inner block closes the stream, so the file is flushed before the script reads it.
        std::ofstream out(dir.path("in.txt"));
        for (const std::string &line : input)
            out << line << '\n';
    }
    std::istringstream in(
        zttest::run(std::string("/usr/bin/python3 ") + script + " " + mode + " " + dir.path("in.txt")));
    Lines out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

void setAnswers(const std::string &name, Answers a) { answers[name] = a; }

int logPre(ztTraverser *trav, void *)
{
    const std::string name = nameOf(trav);
    visits.push_back(name + " pre");
    // A name never given to setAnswers gets a default entry here and answers ZTTRAV_NEXT.
    return answers[name].pre;
}

int logPost(ztTraverser *trav, void *)
{
    const std::string name = nameOf(trav);
    visits.push_back(name + " post");
    return answers[name].post;
}

ztSegSet request(int mode)
{
    ztSegSet set;
    memset(&set, 0, sizeof set);
    set.segMode = mode;
    set.segIsectMask = 0xffffffffu;
    return set;
}

void segment(ztSegSet *set, int i, const ztVec3 &a, const ztVec3 &b)
{
    set->segments[i].makePts(a, b);
    // Bits add up over calls, so segments can be set in any order; i = 3 adds 0x8, and i must stay
    // below 32.
    set->activeSegs |= 1u << i;
}

} // namespace walktest

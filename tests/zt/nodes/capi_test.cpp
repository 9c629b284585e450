// The flat interface of nodes, groups, traversers and paths: each function
// with a NULL object, or one of another class, reports it and answers its
// neutral value, and every function is in libzt's dynamic symbol table.
#include "nodes.h"
#include "xtools.h"

#include <ztGeoSet.h>
#include <ztMaterial.h>
#include <ztText.h>

#include <functional>

using zttest::Lines;
using zttest::NotifyCapture;

// The table pairs a call with the name and class its warning must carry. A row's lambda makes the
// call and tells whether the answer was neutral; void functions use the comma operator to yield
// true, so for them the warning is the whole check.
TEST(NodesCapi, NullObjects)
{
    zttest::configure();
    ztNode *n = NULL;
    ztGroup *g = NULL;
    ztTraverser *t = NULL;
    ztNode *leaf = zttest::Leaf::make();
    ztTravFuncType pre = NULL, post = NULL;
    // Radius 4 is a marker: the ztGetNodeBSphere row passes this sphere as the output and expects
    // the radius to be 4 still.
    ztSphere s = zttest::sphere(1, 2, 3, 4);
    ztMatrix m;
    // A scale puts 2 at [0][0], and 3 for the double matrix below, so that a matrix overwritten by
    // ztGetTravMat or ztGetTravMatD, with an identity for example, would be noticed.
    m.makeScale(2, 2, 2);
    ztMatrix4d md;
    md.makeScale(3, 3, 3);
    const struct {
        const char *name;
        const char *cls;
        std::function<bool()> neutral;
    } calls[] = {
        {"ztAddChild", "ztGroup", [&] { return ztAddChild(g, leaf) == -1; }},
        {"ztInsertChild", "ztGroup", [&] { return ztInsertChild(g, 0, leaf) == -1; }},
        {"ztRemoveChild", "ztGroup", [&] { return ztRemoveChild(g, leaf) == -1; }},
        {"ztReplaceChild", "ztGroup", [&] { return ztReplaceChild(g, leaf, leaf) == -1; }},
        {"ztBufferAddChild", "ztGroup", [&] { return ztBufferAddChild(g, leaf) == -1; }},
        {"ztBufferRemoveChild", "ztGroup", [&] { return ztBufferRemoveChild(g, leaf) == -1; }},
        {"ztGetChild", "ztGroup", [&] { return ztGetChild(g, 0) == NULL; }},
        {"ztGetNumChildren", "ztGroup", [&] { return ztGetNumChildren(g) == -1; }},
        {"ztSearchChild", "ztGroup", [&] { return ztSearchChild(g, leaf) == -1; }},
        {"ztNodeTravMask", "ztNode",
         [&] { return ztNodeTravMask(n, 0, 1, ZTTRAV_SET_SELF, ZTBITOP_SET), true; }},
        {"ztGetNodeTravMask", "ztNode", [&] { return ztGetNodeTravMask(n, 0) == 0; }},
        {"ztFindNode", "ztNode",
         [&] { return ztFindNode(n, "a", ztGetNodeClassType()) == NULL; }},
        {"ztNodeName", "ztNode", [&] { return ztNodeName(n, "a") == 0; }},
        {"ztGetNodeName", "ztNode", [&] { return ztGetNodeName(n) == NULL; }},
        {"ztNodeTravFuncs", "ztNode", [&] { return ztNodeTravFuncs(n, 0, NULL, NULL), true; }},
        {"ztGetNodeTravFuncs", "ztNode",
         [&] {
             // Both start at 1 rather than NULL, so that storing NULL into them would fail the
             // row: the outputs must be left untouched.
             pre = post = (ztTravFuncType)1;
             ztGetNodeTravFuncs(n, 0, &pre, &post);
             return pre == (ztTravFuncType)1 && post == (ztTravFuncType)1;
         }},
        {"ztNodeTravData", "ztNode", [&] { return ztNodeTravData(n, 0, &s), true; }},
        {"ztGetNodeTravData", "ztNode", [&] { return ztGetNodeTravData(n, 0) == NULL; }},
        {"ztNodeTravMode", "ztNode", [&] { return ztNodeTravMode(n, ZTTRAV_CULL, 0, 1), true; }},
        {"ztGetNodeTravMode", "ztNode", [&] { return ztGetNodeTravMode(n, ZTTRAV_CULL, 0) == -1; }},
        {"ztNodeBufferMode", "ztNode", [&] { return ztNodeBufferMode(n, 0, 1), true; }},
        {"ztGetNodeBufferMode", "ztNode", [&] { return ztGetNodeBufferMode(n, 0) == -1; }},
        {"ztGetParent", "ztNode", [&] { return ztGetParent(n, 0) == NULL; }},
        {"ztGetNumParents", "ztNode", [&] { return ztGetNumParents(n) == -1; }},
        {"ztNodeBSphere", "ztNode", [&] { return ztNodeBSphere(n, &s, ZTNODE_BOUND_STATIC), true; }},
        {"ztGetNodeBSphere", "ztNode",
         [&] { return ztGetNodeBSphere(n, &s) == -1 && s.radius == 4.0f; }},
        {"ztClone", "ztNode", [&] { return ztClone(n, 0) == NULL; }},
        {"ztBufferClone", "ztNode", [&] { return ztBufferClone(n, 0, _ztAppBuffer) == NULL; }},
        {"ztFlatten", "ztNode", [&] { return ztFlatten(n, 0) == -1; }},
        {"ztGetTravChan", "ztTraverser", [&] { return ztGetTravChan(t) == NULL; }},
        {"ztGetTravNode", "ztTraverser", [&] { return ztGetTravNode(t) == NULL; }},
        {"ztGetTravMat", "ztTraverser",
         [&] {
             ztGetTravMat(t, &m);
             return m[0][0] == 2.0f;
         }},
        {"ztGetTravMatD", "ztTraverser",
         [&] {
             ztGetTravMatD(t, &md);
             return md[0][0] == 3.0;
         }},
        {"ztGetTravIndex", "ztTraverser", [&] { return ztGetTravIndex(t) == -1; }},
        {"ztGetTravPath", "ztTraverser", [&] { return ztGetTravPath(t) == NULL; }},
    };
    // The capture is made anew for each row and listens down to debug level, so one call must give
    // exactly one line and nothing quieter beside it. For the first row that is "2/1 ztAddChild()
    // NULL ztGroup*."
    for (const auto &c : calls) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(c.neutral()) << c.name;
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  Lines{"2/1 " + std::string(c.name) + "() NULL " + c.cls + "*."})
            << c.name;
    }
    // The leaf was the child argument of the add, insert and replace rows, and none of them may
    // have left a parent entry on it.
    EXPECT_EQ(leaf->nb_getNumParents(), 0);
}

// An object of another class (a pointer cast astray in C) is refused with
// a warning and the neutral answer, whether it is the object of the call
// or a child, geometry set or string given to it; nothing changes. A pointer at
// which no object lives, as the object of a call, reads as a deleted
// object.
TEST(NodesCapi, MistypedObjects)
{
    // The calls are first gathered in one list, then run in a single loop that checks answer and
    // warning. The real group, geode and text serve as the good half of a call whose other half is
    // wrong, and their contents are compared at the end.
    zttest::configure();
    ztGroup *group = ztNewGroup();
    ztGeode *geode = ztNewGeode();
    ztGeoSet *gset = ztNewGSet(NULL);
    ztAddGSet(geode, gset);
    ztMaterial *mtl = ztNewMtl(NULL);
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    // Plain zeroed memory gives an address at which no object lives. It is large enough to be
    // looked at as an object, and the end of the test checks that nothing was written to it.
    double plain[16] = {};
    ztNode *leaf = zttest::Leaf::make();
    // With the leaf in the group, ztReplaceChild(group, leaf, c) names a valid old child, so the
    // bad new one is the sole reason to refuse it.
    ASSERT_EQ(ztAddChild(group, leaf), 1);
    // Objects standing for a group, a node or a geode that are none.
    ztGroup *asGroup[] = {(ztGroup *)geode, (ztGroup *)gset, (ztGroup *)chan, (ztGroup *)plain};
    ztNode *asNode[] = {(ztNode *)gset, (ztNode *)mtl, (ztNode *)chan, (ztNode *)plain};
    // A group is a node but not a geode, so its place here shows that the check is for the exact
    // kind wanted and not just for any node.
    ztGeode *asGeode[] = {(ztGeode *)group, (ztGeode *)gset, (ztGeode *)plain};
    ztGeoSet *asGSet[] = {(ztGeoSet *)group, (ztGeoSet *)mtl, (ztGeoSet *)plain};
    ztSphere s = zttest::sphere(1, 2, 3, 4);
    struct Call {
        const char *name;
        const char *cls;
        std::function<bool()> neutral;
        bool deleted = false; // reported as a deleted object
    };
    // The lambdas run long after the loops that make them, so they capture the loop's pointers by
    // value; a reference to a loop variable would dangle by then.
    std::vector<Call> calls;
    const void *none = plain;
    // Flags the rows added since index from, if their object is plain. It must run after those
    // rows are pushed, and from must be taken before them.
    auto mark = [&](size_t from, const void *object) {
        for (size_t i = from; i < calls.size(); i++)
            calls[i].deleted = object == none;
    };
    for (ztGroup *g : asGroup) {
        const size_t from = calls.size();
        calls.push_back({"ztAddChild", "ztGroup", [=] { return ztAddChild(g, leaf) == -1; }});
        calls.push_back(
            {"ztInsertChild", "ztGroup", [=] { return ztInsertChild(g, 0, leaf) == -1; }});
        calls.push_back({"ztRemoveChild", "ztGroup", [=] { return ztRemoveChild(g, leaf) == -1; }});
        calls.push_back(
            {"ztReplaceChild", "ztGroup", [=] { return ztReplaceChild(g, leaf, leaf) == -1; }});
        calls.push_back(
            {"ztBufferAddChild", "ztGroup", [=] { return ztBufferAddChild(g, leaf) == -1; }});
        calls.push_back({"ztBufferRemoveChild", "ztGroup",
                         [=] { return ztBufferRemoveChild(g, leaf) == -1; }});
        calls.push_back({"ztGetChild", "ztGroup", [=] { return ztGetChild(g, 0) == NULL; }});
        calls.push_back({"ztGetNumChildren", "ztGroup", [=] { return ztGetNumChildren(g) == -1; }});
        calls.push_back({"ztSearchChild", "ztGroup", [=] { return ztSearchChild(g, leaf) == -1; }});
        // For plain this flags all nine rows, and the statement after it takes back rows 4 and 5,
        // the two buffer calls. That order matters, and so does the order of the rows: a row
        // inserted before them shifts both indices.
        mark(from, g);
        // Used directly, not resolved: no object there is no group.
        calls[from + 4].deleted = calls[from + 5].deleted = false;
    }
    for (ztNode *c : asNode) {
        // A bad child answers 0 where a bad group answers -1, search excepted, which says -1 for
        // both. These seven rows come before from is taken, so they stay unflagged: even plain is
        // reported as not a ztNode when it is the child.
        calls.push_back({"ztAddChild", "ztNode", [=] { return ztAddChild(group, c) == 0; }});
        calls.push_back(
            {"ztInsertChild", "ztNode", [=] { return ztInsertChild(group, 0, c) == 0; }});
        calls.push_back({"ztRemoveChild", "ztNode", [=] { return ztRemoveChild(group, c) == 0; }});
        calls.push_back(
            {"ztReplaceChild", "ztNode", [=] { return ztReplaceChild(group, leaf, c) == 0; }});
        // The same function again with the old child bad and the new one good, so that both
        // arguments are seen to be checked.
        calls.push_back(
            {"ztReplaceChild", "ztNode", [=] { return ztReplaceChild(group, c, leaf) == 0; }});
        calls.push_back(
            {"ztBufferAddChild", "ztNode", [=] { return ztBufferAddChild(group, c) == 0; }});
        calls.push_back({"ztSearchChild", "ztNode", [=] { return ztSearchChild(group, c) == -1; }});
        // The node functions given what is no node.
        const size_t from = calls.size();
        calls.push_back({"ztGetNumParents", "ztNode", [=] { return ztGetNumParents(c) == -1; }});
        calls.push_back({"ztNodeName", "ztNode", [=] { return ztNodeName(c, "x") == 0; }});
        // The sphere is captured by reference because a copy held by a lambda is const; it lives
        // until the end of the test, past the loop that runs the calls.
        calls.push_back({"ztNodeBSphere", "ztNode",
                         [=, &s] { return ztNodeBSphere(c, &s, ZTNODE_BOUND_STATIC), true; }});
        calls.push_back({"ztClone", "ztNode", [=] { return ztClone(c, 0) == NULL; }});
        calls.push_back({"ztBufferClone", "ztNode",
                         [=] { return ztBufferClone(c, 0, _ztAppBuffer) == NULL; }});
        calls.push_back({"ztFlatten", "ztNode", [=] { return ztFlatten(c, 0) == -1; }});
        calls.push_back({"ztNodeTravMask", "ztNode", [=] {
                             return ztNodeTravMask(c, 0, 1, ZTTRAV_SET_SELF, ZTBITOP_SET), true;
                         }});
        mark(from, c);
        // Index 4 counts from ztGetNumParents, since from was taken after the child rows: 0 is
        // ztGetNumParents, 3 is ztClone, 4 is ztBufferClone.
        calls[from + 4].deleted = false; // ztBufferClone: used directly
    }
    for (ztGeode *g : asGeode) {
        const size_t from = calls.size();
        // The geometry set is a real one, so the refusal can come from the geode alone.
        calls.push_back({"ztAddGSet", "ztGeode", [=] { return ztAddGSet(g, gset) == -1; }});
        calls.push_back({"ztRemoveGSet", "ztGeode", [=] { return ztRemoveGSet(g, gset) == -1; }});
        calls.push_back({"ztGetGSet", "ztGeode", [=] { return ztGetGSet(g, 0) == NULL; }});
        calls.push_back({"ztGetNumGSets", "ztGeode", [=] { return ztGetNumGSets(g) == -1; }});
        mark(from, g);
    }
    for (ztGeoSet *x : asGSet) {
        // Unlike a bad child of a group, a bad geometry set answers -1. No row here is flagged, so
        // plain must be reported as not a ztGeoSet.
        calls.push_back({"ztAddGSet", "ztGeoSet", [=] { return ztAddGSet(geode, x) == -1; }});
        calls.push_back(
            {"ztInsertGSet", "ztGeoSet", [=] { return ztInsertGSet(geode, 0, x) == -1; }});
        calls.push_back(
            {"ztReplaceGSet", "ztGeoSet", [=] { return ztReplaceGSet(geode, gset, x) == -1; }});
        calls.push_back({"ztRemoveGSet", "ztGeoSet", [=] { return ztRemoveGSet(geode, x) == -1; }});
    }
    ztText *text = ztNewText();
    ztString *asString[] = {(ztString *)group, (ztString *)gset, (ztString *)plain};
    for (ztString *x : asString) {
        calls.push_back({"ztAddString", "ztString", [=] { return ztAddString(text, x) == -1; }});
        calls.push_back(
            {"ztInsertString", "ztString", [=] { return ztInsertString(text, 0, x) == -1; }});
        // The bad string is both the old and the new one, and still a single warning is expected.
        calls.push_back(
            {"ztReplaceString", "ztString", [=] { return ztReplaceString(text, x, x) == -1; }});
        calls.push_back(
            {"ztRemoveString", "ztString", [=] { return ztRemoveString(text, x) == -1; }});
    }
    for (const Call &c : calls) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(c.neutral()) << c.name;
        const Lines got = cap.lines(ZT_NFY_DEBUG);
        // This must be an ASSERT: the lines below read got[0], which does not exist if the call
        // was silent.
        ASSERT_EQ(got.size(), 1u) << c.name;
        if (c.deleted) {
            // The message of a deleted object names neither function nor class, so the whole line
            // can be compared.
            EXPECT_EQ(got[0], "2/1 Attempt to access deleted object.") << c.name;
            continue;
        }
        // What stands between head and tail is left open. For a geode given as a group, the line
        // must start with "2/1 ztAddChild() " and end with "not a ztGroup*."
        const std::string head = "2/1 " + std::string(c.name) + "() ";
        const std::string tail = std::string("not a ") + c.cls + "*.";
        EXPECT_EQ(got[0].compare(0, head.size(), head), 0) << got[0];
        // The size is tested first because the sizes are unsigned: for a line shorter than the
        // tail the difference would wrap to a huge position and compare would throw.
        EXPECT_TRUE(got[0].size() > tail.size() &&
                    got[0].compare(got[0].size() - tail.size(), tail.size(), tail) == 0)
            << got[0];
    }
    // The refused calls must have changed nothing: the group has its one leaf, the geode its one
    // set, the text no strings, and the leaf a single parent.
    EXPECT_EQ(ztGetNumChildren(group), 1);
    EXPECT_EQ(ztGetChild(group, 0), leaf);
    EXPECT_EQ(ztGetNumGSets(geode), 1);
    EXPECT_EQ(ztGetGSet(geode, 0), gset);
    EXPECT_EQ(ztGetNumStrings(text), 0);
    EXPECT_EQ(leaf->nb_getNumParents(), 1);
    for (double v : plain)
        EXPECT_EQ(v, 0.0);
    // The material was passed as a node and as a geometry set above, and its deletion must still
    // succeed.
    EXPECT_EQ(qvDelete(mtl), 1);
}

// A destroyed node resolves to nothing: the call answers its neutral value
// after the resolution's warning.
TEST(NodesCapi, DestroyedObjects)
{
    zttest::configure();
    ztGroup *g = ztNewGroup();
    _ztAppBuffer->zt_destroyUpdatable(g, 1);
    // The capture begins after the destruction, so the one line expected belongs to
    // ztGetNumChildren, which answers -1 as it does for a NULL group.
    NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(ztGetNumChildren(g), -1);
    EXPECT_EQ(cap.lines(), Lines{"2/1 Attempt to access deleted object."});
}

// Creators refuse before configuration; the class types are the
// registered ones.
TEST(NodesCapi, CreatorsAndClassTypes)
{
    {
        // This block has to stay ahead of configure() and needs a process in which libzt is not
        // configured yet; otherwise ztNewGroup would return a group.
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(ztNewGroup(), nullptr);
        EXPECT_EQ(cap.lines(), Lines{"2/1 Cannot create libzt object before ztConfig."});
    }
    zttest::configure();
    EXPECT_STREQ(ztGetGroupClassType()->getName(), "ztGroup");
    EXPECT_STREQ(ztGetNodeClassType()->getName(), "ztNode");
    EXPECT_STREQ(ztGetPathClassType()->getName(), "ztPath");
    EXPECT_EQ(ztGetGroupClassType()->getParent(), ztGetNodeClassType());
    EXPECT_EQ(ztGetPathClassType()->getParent(), ztGetListClassType());
    ztGroup *g = ztNewGroup();
    ASSERT_NE(g, nullptr);
    // Exact type and derived type are asked separately: a group is exactly a ztGroup, and is of
    // type ztNode through the parent checked above.
    EXPECT_TRUE(g->isExactType(ztGetGroupClassType()));
    EXPECT_TRUE(ztIsOfType(g, ztGetNodeClassType()));
    ztPath *p = ztNewPath();
    EXPECT_TRUE(ztIsExactType(p, ztGetPathClassType()));
    // A new path is a list whose elements are pointers, with room for at least four of them from
    // the start.
    EXPECT_GE(p->getArrayLen(), 4);
    EXPECT_EQ(p->getEltSize(), (int)sizeof(void *));
    p->destroy();
}

TEST(NodesCapi, FlatFunctionsAreExported)
{
    // nm -D reads the dynamic symbol table, and --defined-only drops the symbols the library
    // merely refers to. The path macro must expand to a string literal, as it is joined to the
    // command by the compiler.
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    // An empty table means that the command gave nothing, so the test stops here instead of
    // reporting every name as missing.
    ASSERT_FALSE(table.empty());
    // The list is kept by hand: a flat function added to the interface is not checked until its
    // name is added here.
    const char *names[] = {
        "ztNewGroup", "ztGetGroupClassType", "ztAddChild", "ztInsertChild", "ztRemoveChild",
        "ztReplaceChild", "ztBufferAddChild", "ztBufferRemoveChild", "ztGetChild",
        "ztGetNumChildren", "ztSearchChild", "ztGetNodeClassType", "ztNodeTravMask",
        "ztGetNodeTravMask", "ztFindNode", "ztLookupNode", "ztNodeName", "ztGetNodeName",
        "ztNodeTravFuncs", "ztGetNodeTravFuncs", "ztNodeTravData", "ztGetNodeTravData",
        "ztNodeTravMode", "ztGetNodeTravMode", "ztNodeBufferMode", "ztGetNodeBufferMode",
        "ztGetParent", "ztGetNumParents", "ztNodeBSphere", "ztGetNodeBSphere", "ztClone",
        "ztBufferClone", "ztFlatten", "ztNewPath", "ztGetPathClassType", "ztGetTravChan", "ztGetTravNode",
        "ztGetTravMat", "ztGetTravMatD", "ztGetTravIndex", "ztGetTravPath",
    };
    // nm prints " T " before a global function. The space in front and the newline behind make the
    // whole name match, so ztGetTravMatD cannot stand in for ztGetTravMat. A name mangled as C++
    // would not match either, so C linkage is checked too.
    for (const char *n : names)
        EXPECT_NE(table.find(std::string(" T ") + n + "\n"), std::string::npos) << n;
    // B marks a global variable in zero-initialised data; given a nonzero starting value it would
    // be listed as D and fail here.
    EXPECT_NE(table.find(" B _ztCloneBuffer\n"), std::string::npos);
}

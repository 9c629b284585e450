// Node names: the name table's keys, naming and renaming, lookups by name
// and by path, and the names that find nothing, in one table run in order.
#include "nodes.h"
#include "support/cost.h"

#include <functional>
#include <map>

using zttest::Leaf;
using zttest::NotifyCapture;

namespace {

struct Row {
    const char *what;
    std::function<std::string()> run;
    std::string expect;
    std::string warning; // the one Warning expected, or ""
};

// Negative values print in decimal, so the key of NULL reads as -1. The prefix is spelled out
// because the # flag would print zero as 0, not 0x0.
std::string hex(long v)
{
    char text[32];
    snprintf(text, sizeof text, v < 0 ? "%ld" : "0x%lx", v);
    return text;
}

} // namespace

TEST(Names, Table)
{
    zttest::configure();
    ztType *nodeType = ztGetNodeClassType();
    ztType *groupType = ztGetGroupClassType();
    Leaf *n1 = Leaf::make(), *n2 = Leaf::make(), *leaf = Leaf::make(), *deep = Leaf::make();
    Leaf *gone = Leaf::make(), *empty = Leaf::make(), *longName = Leaf::make();
    ztGroup *top = ztNewGroup(), *mid = ztNewGroup();
    // The tree is top over leaf and mid, with deep under mid. The path top/deep leaves out mid, so
    // it finds deep only if the search goes on through a group whose name doesn't match.
    ztAddChild(top, leaf);
    ztAddChild(top, (ztNode *)mid);
    ztAddChild(mid, deep);
    ztNodeName((ztNode *)top, "top");
    ztNodeName((ztNode *)mid, "mid");
    ztNodeName(leaf, "leaf");
    ztNodeName(deep, "deep");

    // Lookups are compared by label, so a failure names the node that was found. NULL has its own
    // entry, which keeps finding nothing apart from finding a wrong node. gone has none: a lookup
    // that still returned it would read as "?" and fail.
    std::map<const ztNode *, std::string> labels = {
        {NULL, "NULL"},       {n1, "n1"},     {n2, "n2"},     {leaf, "leaf"},
        {deep, "deep"},       {empty, "empty"}, {longName, "long"},
        {(ztNode *)top, "top"}, {(ztNode *)mid, "mid"}};
    auto label = [&labels](const ztNode *n) {
        auto it = labels.find(n);
        return it == labels.end() ? std::string("?") : it->second;
    };
    auto lookup = [&label](const char *name, ztType *type) {
        return label(ztLookupNode(name, type));
    };
    // The text is ztNodeName's return code: the rows expect 1 when the node holds the name alone
    // or gives its name up, and 0 when another node already has it.
    auto named = [](ztNode *n, const char *name) { return std::to_string(ztNodeName(n, name)); };
    // The two sides of the length limit. Different letters keep the long name from matching
    // longName's even if it were cut to 255.
    const std::string name255(255, 'x'), name256(256, 'y');

    // Rows share the nodes and the name table, so their order matters: a finds nothing while n1
    // and n2 both hold it, and finds n1 once n2 becomes b. The key of abc is 0x61 * 256 + 0x62 *
    // 16 + 0x63 = 0x6783. The same sum for abcdefgh would be 0x6789abcd8, so the expected
    // 0x789abaa8 pins what becomes of the high bits.
    const Row rows[] = {
        {"key of abc", [] { return hex(ztNode::zt_getNameKey("abc")); }, "0x6783", ""},
        {"key of abcdefgh", [] { return hex(ztNode::zt_getNameKey("abcdefgh")); }, "0x789abaa8",
         ""},
        {"key of the empty name", [] { return hex(ztNode::zt_getNameKey("")); }, "0x0", ""},
        {"key of NULL", [] { return hex(ztNode::zt_getNameKey(NULL)); }, "-1", ""},
        {"the first a", [&] { return named(n1, "a"); }, "1", ""},
        {"a second a", [&] { return named(n2, "a"); }, "0", ""},
        {"a shared name finds nothing", [&] { return lookup("a", nodeType); }, "NULL", ""},
        {"the second renamed b", [&] { return named(n2, "b"); }, "1", ""},
        {"a finds the first", [&] { return lookup("a", nodeType); }, "n1", ""},
        {"b finds the second", [&] { return lookup("b", nodeType); }, "n2", ""},
        {"a node's own name again", [&] { return named(n1, "a"); }, "1", ""},
        {"and it finds the node", [&] { return lookup("a", nodeType); }, "n1", ""},
        {"its own name's memory", [&] { return named(n1, ztGetNodeName(n1)); }, "1", ""},
        {"and it finds the node", [&] { return lookup("a", nodeType); }, "n1", ""},
        {"NULL removes the name", [&] { return named(n1, NULL); }, "1", ""},
        {"which finds nothing", [&] { return lookup("a", nodeType); }, "NULL", ""},
        {"and is no name", [&] { return std::string(ztGetNodeName(n1) ? "named" : "unnamed"); },
         "unnamed", ""},
        {"by name", [&] { return lookup("leaf", nodeType); }, "leaf", ""},
        {"by path", [&] { return lookup("top/leaf", nodeType); }, "leaf", ""},
        {"by a path of three", [&] { return lookup("top/mid/deep", nodeType); }, "deep", ""},
        {"below an unmatched group", [&] { return lookup("top/deep", nodeType); }, "deep", ""},
        {"a missing component", [&] { return lookup("top/none", nodeType); }, "NULL", ""},
        {"a group by type", [&] { return lookup("top", groupType); }, "top", ""},
        {"a leaf is no group", [&] { return lookup("leaf", groupType); }, "NULL", ""},
        {"the path below a group", [&] { return label(ztFindNode((ztNode *)top, "mid/deep", nodeType)); },
         "deep", ""},
        {"a leading slash", [&] { return lookup("/top", nodeType); }, "NULL", ""},
        {"the empty name", [&] { return named(empty, ""); }, "1", ""},
        {"is a name too", [&] { return lookup("", nodeType); }, "empty", ""},
        {"255 characters", [&] { return named(longName, name255.c_str()); }, "1", ""},
        {"are found", [&] { return lookup(name255.c_str(), nodeType); }, "long", ""},
        {"256 characters", [&] { return lookup(name256.c_str(), nodeType); }, "NULL",
         "ztNode::lookup(): Name component of 256 characters is too long (at most 255)."},
        {"256 characters before a slash",
         [&] { return lookup((name256 + "/leaf").c_str(), nodeType); }, "NULL",
         "ztNode::lookup(): Name component of 256 characters is too long (at most 255)."},
        {"a NULL name", [&] { return lookup(NULL, nodeType); }, "NULL",
         "ztNode::lookup(): Null name."},
        {"a NULL type", [&] { return lookup("top", NULL); }, "NULL",
         "ztNode::lookup(): Null type."},
        {"a NULL type to find", [&] { return label(ztFindNode((ztNode *)top, "mid", NULL)); },
         "NULL", "ztNode::find(): Null type."},
        {"a destroyed node leaves the table",
         [&] {
             // After the destruction the row uses only the pointer's value and doesn't read the
             // node again.
             ztNodeName(gone, "gone");
             _ztAppBuffer->zt_destroyUpdatable(gone, 1);
             return lookup("gone", nodeType);
         },
         "NULL", ""},
    };
    for (const Row &row : rows) {
        // Made before run and anew for each row, so a warning counts for the row that caused it.
        // Rows with an empty warning check that none was captured.
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(row.run(), row.expect) << row.what;
        EXPECT_EQ(cap.lines(), zttest::usageWarning(row.warning)) << row.what;
    }
}

// Buffer copies share the name block (one reference each); a clone takes
// the name into the table as a node of its own.
TEST(Names, CopiesShareAndClonesEnter)
{
    zttest::configure();
    Leaf *leaf = Leaf::make();
    ztNodeName(leaf, "shared");
    const char *block = leaf->nb_getName();
    EXPECT_EQ(ztGetRef(block), 1);
    ztBuffer *user = ztNewBuffer();
    Leaf *copy = static_cast<Leaf *>(leaf->zt_bufferClone(user));
    EXPECT_EQ(copy->nb_getName(), block);
    EXPECT_EQ(ztGetRef(block), 2);
    // The copy isn't a second holder in the name table: if it were, this lookup would find
    // nothing, as it does for "twice" below.
    EXPECT_EQ(ztLookupNode("shared", ztGetNodeClassType()), leaf);
    // Destroying the copy through the buffer it was made for gives back one reference and must
    // leave leaf's table entry alone.
    user->zt_destroyUpdatable(copy, 0);
    EXPECT_EQ(ztGetRef(block), 1);
    EXPECT_EQ(ztLookupNode("shared", ztGetNodeClassType()), leaf);

    ztGroup *group = ztNewGroup();
    ztNodeName((ztNode *)group, "twice");
    ztNode *clone = ztClone((ztNode *)group, 0);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(ztGetNodeName(clone), "twice");
    // Equal text at different addresses: the clone has its own name block, unlike the buffer copy
    // above.
    EXPECT_NE(ztGetNodeName(clone), ztGetNodeName((ztNode *)group));
    // Two nodes hold the name now, so it finds neither until the clone is renamed.
    EXPECT_EQ(ztLookupNode("twice", ztGetNodeClassType()), nullptr);
    EXPECT_EQ(ztNodeName(clone, "once"), 1);
    EXPECT_EQ(ztLookupNode("twice", ztGetNodeClassType()), (ztNode *)group);
}

// As many nodes as the copies of a large database share one name: naming,
// renaming, lookups and deletion cost the same per node whatever the number
// of nodes that share the name, counted in the name table's entries looked
// at or moved: ten times the nodes cost at most twenty times the entries
// (a hundred times when each name was a list to search).
TEST(Names, ManyNodesShareOneName)
{
    zttest::configure();
    ztType *type = ztGetNodeClassType();
    // Each run leaves two named nodes alive. The tag keeps the second run's names apart from
    // theirs; without it the first naming there would meet an existing holder and return 0.
    auto run = [type](int count, const std::string &tag) {
        std::vector<ztNode *> nodes;
        for (int i = 0; i < count; i++)
            nodes.push_back(Leaf::make());
        const std::string copy = "copy" + tag, twin = "twin" + tag;
        // Taken after the nodes are made, so the count covers naming, lookups, renaming and
        // deletion but not creation.
        const unsigned long long start = zttest::listWork();

        EXPECT_EQ(ztNodeName(nodes[0], copy.c_str()), 1);
        int shared = 0;
        for (int i = 1; i < count; i++)
            shared += ztNodeName(nodes[i], copy.c_str()) == 0;
        EXPECT_EQ(shared, count - 1) << "every later node shares the name";
        EXPECT_EQ(ztLookupNode(copy.c_str(), type), nullptr);

        // Renamed one by one: the last holder of each name is found by it.
        int alone = 0;
        // nodes[0] takes the twin name first and gets 1; the rest find it held and get 0.
        // Afterwards no node holds the copy name, which is why the middle node can take it back
        // alone.
        for (int i = 0; i < count; i++)
            alone += ztNodeName(nodes[i], twin.c_str());
        EXPECT_EQ(alone, 1) << "only the first renamed node held its new name alone";
        EXPECT_EQ(ztLookupNode(copy.c_str(), type), nullptr);
        EXPECT_EQ(ztNodeName(nodes[count / 2], copy.c_str()), 1);
        EXPECT_EQ(ztLookupNode(copy.c_str(), type), nodes[count / 2]);

        // Deleted, all but one: the one left is found by the name again.
        for (int i = 0; i < count - 1; i++) {
            // For 10000 nodes this deletes 9998: the loop stops short of 9999, the last holder of
            // the twin name, and skips 5000, which holds the copy name.
            if (i != count / 2) {
                EXPECT_EQ(ztDelete(nodes[i]), 1) << "node " << i;
            }
        }
        EXPECT_EQ(ztLookupNode(twin.c_str(), type), nodes[count - 1]);
        EXPECT_EQ(ztLookupNode(copy.c_str(), type), nodes[count / 2]);
        return zttest::listWork() - start;
    };
    const unsigned long long small = run(10000, "-small"), large = run(100000, "-large");
    // Work is counted, not timed, so the limit doesn't depend on the machine's speed.
    EXPECT_LE(large, 20 * small) << "entries: " << small << " for 10^4 nodes, " << large
                                 << " for 10^5";
}

// Reads an OpenFlight file with OpenSceneGraph's reader and prints its
// hierarchy, one line per named node, in traversal order: an independent
// reading for the hierarchy conversion's tests.
//   NAME world M00 .. M33            a transform's local-to-world matrix (row-major,
//                                    translation in the last row)
//   NAME lod CX CY CZ MIN0 MAX0 ...  a level of detail's centre and child ranges
//   NAME switch MASK CHILD,CHILD,... a switch's active mask and, per mask, the
//                                    names of the children it shows ("-" none)
//   NAME sequence loop|swing N       a sequence's interval mode and children
//   NAME file PATH                   an external reference's file
// Any other named group prints "NAME group" and its local-to-world matrix.
//   read_flt_osg_tree FILE.flt dof NAME TX TY TZ H P R
// first gives the DOF named NAME these current translations and angles
// (degrees), as a behaviour engine would.
//   read_flt_osg_tree FILE.flt steps N RATE [OFFSET]
// instead runs N + 1 update traversals, the first at time 0, traversal K
// at K / RATE + OFFSET seconds, and prints after each the child every
// sequence shows:
//   NAME step K CHILD                (CHILD -1: none)
#include <osg/LOD>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>
#include <osg/ProxyNode>
#include <osg/FrameStamp>
#include <osg/Sequence>
#include <osg/Switch>
#include <osgDB/ReadFile>
#include <osgSim/DOFTransform>
#include <osgSim/MultiSwitch>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Dump : osg::NodeVisitor {
    Dump() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    // The node's name with blanks as underscores ("-" when it has none).
    static std::string name(const osg::Node &n)
    {
        std::string s = n.getName().empty() ? "-" : n.getName();
        for (char &c : s)
            if (c == ' ')
                c = '_';
        return s;
    }
    void world(const osg::Node &n, const char *kind)
    {
        const osg::Matrix m = osg::computeLocalToWorld(getNodePath());
        printf("%s %s", name(n).c_str(), kind);
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                printf(" %.9g", m(r, c));
        printf("\n");
    }
    void apply(osg::Transform &t) override
    {
        world(t, "world");
        traverse(t);
    }
    void apply(osg::LOD &l) override
    {
        const osg::Vec3 c = l.getCenter();
        printf("%s lod %.9g %.9g %.9g", name(l).c_str(), c.x(), c.y(), c.z());
        for (unsigned i = 0; i < l.getNumRanges(); i++)
            printf(" %.9g %.9g", l.getMinRange(i), l.getMaxRange(i));
        printf("\n");
        traverse(l);
    }
    void apply(osg::Sequence &s) override
    {
        osg::Sequence::LoopMode mode;
        int begin, end;
        s.getInterval(mode, begin, end);
        printf("%s sequence %s %u\n", name(s).c_str(), mode == osg::Sequence::LOOP ? "loop" : "swing",
               s.getNumChildren());
        traverse(s);
    }
    void apply(osg::ProxyNode &p) override
    {
        for (unsigned i = 0; i < p.getNumFileNames(); i++)
            printf("%s file %s\n", name(p).c_str(), p.getFileName(i).c_str());
        traverse(p);
    }
    void apply(osg::Group &g) override
    {
        if (osgSim::MultiSwitch *ms = dynamic_cast<osgSim::MultiSwitch *>(&g)) {
            printf("%s switch %u", name(g).c_str(), ms->getActiveSwitchSet());
            for (unsigned k = 0; k < ms->getSwitchSetList().size(); k++) {
                std::string shown;
                for (unsigned i = 0; i < ms->getNumChildren(); i++)
                    if (ms->getValue(k, i))
                        shown += (shown.empty() ? "" : ",") + name(*ms->getChild(i));
                printf(" %s", shown.empty() ? "-" : shown.c_str());
            }
            printf("\n");
        } else if (!g.getName().empty()) {
            world(g, "group");
        }
        traverse(g);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: read_flt_osg_tree FILE.flt [dof NAME TX TY TZ H P R | steps N RATE [OFFSET]]\n");
        return 2;
    }
    osg::ref_ptr<osg::Node> node = osgDB::readNodeFile(argv[1]);
    if (!node)
        return 1;
    if (argc >= 5 && std::string(argv[2]) == "steps") {
        struct Sequences : osg::NodeVisitor {
            Sequences() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
            std::vector<osg::Sequence *> found;
            void apply(osg::Group &g) override
            {
                if (osg::Sequence *s = dynamic_cast<osg::Sequence *>(&g))
                    found.push_back(s);
                traverse(g);
            }
        } seqs;
        node->accept(seqs);
        const int n = atoi(argv[3]);
        const double rate = atof(argv[4]), offset = argc > 5 ? atof(argv[5]) : 0.0;
        osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
        osg::NodeVisitor update(osg::NodeVisitor::UPDATE_VISITOR,
                                osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
        update.setFrameStamp(stamp.get());
        for (int k = 0; k <= n; k++) {
            const double t = k == 0 ? 0.0 : k / rate + offset;
            stamp->setFrameNumber((unsigned)k);
            stamp->setReferenceTime(t);
            stamp->setSimulationTime(t);
            node->accept(update);
            for (osg::Sequence *s : seqs.found)
                printf("%s step %d %d\n", Dump::name(*s).c_str(), k, s->getValue());
        }
        return 0;
    }
    if (argc >= 10 && std::string(argv[2]) == "dof") {
        struct Set : osg::NodeVisitor {
            Set() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
            std::string name;
            osg::Vec3 t, hpr;
            void apply(osg::Transform &x) override
            {
                osgSim::DOFTransform *d = dynamic_cast<osgSim::DOFTransform *>(&x);
                if (d != NULL && d->getName() == name) {
                    d->setCurrentTranslate(t);
                    d->setCurrentHPR(hpr);
                }
                traverse(x);
            }
        } set;
        set.name = argv[3];
        set.t = osg::Vec3(atof(argv[4]), atof(argv[5]), atof(argv[6]));
        set.hpr = osg::Vec3(osg::DegreesToRadians(atof(argv[7])), osg::DegreesToRadians(atof(argv[8])),
                            osg::DegreesToRadians(atof(argv[9])));
        node->accept(set);
    }
    Dump d;
    node->accept(d);
    return 0;
}

// The peer of the intersection tests: reads a scene of boxes under
// transforms and a list of segments from its standard input, intersects
// each segment with OpenSceneGraph's line-segment intersector and writes
// the nearest hit's world point, or "miss", one line per segment.
//
//   B x0 y0 z0 x1 y1 z1 m00 ... m33   a box [x0, x1] x [y0, y1] x [z0, z1]
//                                     of 12 triangles under a transform
//                                     (row vectors: a point p maps to p M)
//   G px py pz qx qy qz               a segment from p to q
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include <iostream>
#include <sstream>
#include <string>

static osg::Node *box(const double lo[3], const double hi[3])
{
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    auto corner = [&](int i) {
        return osg::Vec3(i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]);
    };
    static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                    {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto &f : faces) {
        for (int k : {0, 1, 2, 0, 2, 3})
            v->push_back(corner(f[k]));
    }
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    g->setVertexArray(v.get());
    g->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, (int)v->size()));
    osg::Geode *geode = new osg::Geode;
    geode->addDrawable(g.get());
    return geode;
}

int main()
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "B") {
            double lo[3], hi[3], m[16];
            for (double &x : lo)
                in >> x;
            for (double &x : hi)
                in >> x;
            for (double &x : m)
                in >> x;
            osg::ref_ptr<osg::MatrixTransform> xf = new osg::MatrixTransform(osg::Matrixd(m));
            xf->addChild(box(lo, hi));
            root->addChild(xf.get());
        } else if (kind == "G") {
            double p[3], q[3];
            in >> p[0] >> p[1] >> p[2] >> q[0] >> q[1] >> q[2];
            osg::ref_ptr<osgUtil::LineSegmentIntersector> isect = new osgUtil::LineSegmentIntersector(
                osg::Vec3d(p[0], p[1], p[2]), osg::Vec3d(q[0], q[1], q[2]));
            osgUtil::IntersectionVisitor visitor(isect.get());
            root->accept(visitor);
            if (!isect->containsIntersections()) {
                std::cout << "miss\n";
                continue;
            }
            const osg::Vec3d w = isect->getFirstIntersection().getWorldIntersectPoint();
            std::cout.precision(9);
            std::cout << "hit " << w.x() << ' ' << w.y() << ' ' << w.z() << '\n';
        }
    }
    return 0;
}

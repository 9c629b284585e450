// Writes an OpenFlight file of levels of detail under nested scaling
// transforms with OpenSceneGraph's writer, for the LOD-fixing tests:
//
//   make_flt_lods_osg OUT.flt VERSION
//
// root
//   transform scale(2, 2, 2) rotate(30 deg about Z)
//     transform scale(1, 3, 9) translate(5, 0, 0)
//       LOD "inner": near 0..100, far 100..500
//   transform scale(3, 3, 3)
//     LOD "three": 0..10, 10..20, 20..40
//   LOD "plain": 0..50
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LOD>
#include <osg/MatrixTransform>
#include <osgDB/WriteFile>

#include <cstdio>
#include <string>

namespace {

// Builds a small scene graph and hands it to the writer that osgDB picks by the output name. Each
// leaf is one white triangle, lod() hangs a leaf on each distance range, and main() nests the LODs
// under transforms. Nodes are reference counted: parents hold their children, and the ref_ptr on
// the root keeps the whole tree alive until the file is written.
osg::Geode *leaf(const std::string &name, float z)
{
    osg::Geometry *g = new osg::Geometry;
    osg::Vec3Array *v = new osg::Vec3Array;
    v->push_back(osg::Vec3(0, 0, z));
    v->push_back(osg::Vec3(1, 0, z));
    v->push_back(osg::Vec3(0, 1, z));
    g->setVertexArray(v);
    osg::Vec4Array *c = new osg::Vec4Array;
    c->push_back(osg::Vec4(1, 1, 1, 1));
    g->setColorArray(c, osg::Array::BIND_OVERALL);
    g->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, 3));
    osg::Geode *geode = new osg::Geode;
    geode->setName(name);
    geode->addDrawable(g);
    return geode;
}

// Neighbouring edges share a boundary, so n edges give n - 1 children: {0, 100, 500} makes name0
// for 0 to 100 at z = 0 and name1 for 100 to 500 at z = 1. Fewer than two edges give an LOD
// without children.
osg::LOD *lod(const std::string &name, const std::vector<float> &edges)
{
    osg::LOD *l = new osg::LOD;
    l->setName(name);
    for (size_t i = 0; i + 1 < edges.size(); i++)
        l->addChild(leaf(name + std::to_string(i), (float)i), edges[i], edges[i + 1]);
    return l;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: make_flt_lods_osg OUT.flt VERSION\n");
        return 2;
    }
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->setName("root");
    // OSG multiplies row vectors, so the left factor acts first: scale, then rotate.
    osg::MatrixTransform *a = new osg::MatrixTransform(
        osg::Matrix::scale(2, 2, 2) * osg::Matrix::rotate(osg::DegreesToRadians(30.0), 0, 0, 1));
    // The translation follows this scale and stays 5 here, but the parent doubles it; the combined
    // scale over "inner" is (2, 6, 18).
    osg::MatrixTransform *b = new osg::MatrixTransform(osg::Matrix::scale(1, 3, 9) *
                                                       osg::Matrix::translate(5, 0, 0));
    b->addChild(lod("inner", {0, 100, 500}));
    a->addChild(b);
    root->addChild(a);
    osg::MatrixTransform *c = new osg::MatrixTransform(osg::Matrix::scale(3, 3, 3));
    c->addChild(lod("three", {0, 10, 20, 40}));
    root->addChild(c);
    root->addChild(lod("plain", {0, 50}));
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options(std::string("version=") + argv[2]);
    return osgDB::writeNodeFile(*root, argv[1], options.get()) ? 0 : 1;
}

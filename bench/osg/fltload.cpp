// Loading an OpenFlight database of 10^5 faces with libztflt and with
// OpenSceneGraph's reader in the same run (goal: ours in at most half the
// peer's time). The file is written by OpenSceneGraph's writer from a
// terrain mesh that numpy makes: once with four materials (two of them
// textured) and once with 1,000 materials.
#include "sidebyside.h"

#include <zt.h>
#include <ztNotify.h>
#include <ztflt.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Material>
#include <osg/Texture2D>
#include <osgDB/ReadFile>
#include <osgDB/Registry>
#include <osgDB/WriteFile>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The mesh has 224 x 224 cells of two triangles, 100,352 in all, and is cut to this count. A
// larger value needs a larger n in the script.
const int kFaces = 100000;

// The triangles' corners (x, y, z, float32) of a rolling terrain of
// kFaces triangles, from numpy.
std::vector<float> numpyMesh(const std::string &dir)
{
    // The script leaves raw floats in this file, nine per triangle, which is 3,600,000 bytes for
    // the full count.
    const std::string raw = dir + "/mesh.f32";
    const std::string cmd =
        "/usr/bin/python3 -c \"import numpy as np; n = 224; "
        "x, y = np.meshgrid(np.arange(n + 1, dtype=np.float64), np.arange(n + 1, dtype=np.float64)); "
        "z = 3 * np.sin(x / 9) * np.cos(y / 7); p = np.stack([x, y, z], -1); "
        "a, b, c, d = p[:-1, :-1], p[:-1, 1:], p[1:, 1:], p[1:, :-1]; "
        "t = np.concatenate([np.stack([a, b, c], 2).reshape(-1, 3, 3), np.stack([a, c, d], 2).reshape(-1, 3, 3)]); "
        "t[:" + std::to_string(kFaces) + "].astype('<f4').tofile('" + raw + "')\"";
    std::vector<float> v;
    // Every failure shows in the size of the result: it is empty if the script or the open fails,
    // and shorter than nine floats per face if the file is.
    if (system(cmd.c_str()) != 0)
        return v;
    FILE *f = fopen(raw.c_str(), "rb");
    if (f == NULL)
        return v;
    v.resize((size_t)kFaces * 9);
    // fread has filled the vector before resize is called, so this only trims it to the floats
    // really read.
    v.resize(fread(v.data(), sizeof(float), v.size(), f));
    fclose(f);
    return v;
}

// The database: the triangles in `materials` geodes, each with a
// material, the first `textured` of them with a texture of their own.
std::string writeDatabase(const std::string &dir, int materials, int textured)
{
    const std::vector<float> v = numpyMesh(dir);
    // An empty path stands for failure, here and when the write at the end fails; load() then
    // skips the benchmark.
    if (v.size() != (size_t)kFaces * 9)
        return "";
    osg::ref_ptr<osg::Group> root = new osg::Group;
    std::vector<osg::ref_ptr<osg::Texture2D>> textures;
    for (int t = 0; t < textured; t++) {
        osg::ref_ptr<osg::Image> image = new osg::Image;
        image->allocateImage(64, 64, 1, GL_RGB, GL_UNSIGNED_BYTE);
        // The factor differs per texture, so their contents differ: byte 1 is 3 in the first and 4
        // in the second.
        for (unsigned i = 0; i < image->getTotalSizeInBytes(); i++)
            image->data()[i] = (unsigned char)(i * (t + 3));
        const std::string name = dir + "/tex" + std::to_string(t) + ".rgb";
        osgDB::writeImageFile(*image, name);
        // The image carries the name of the file just written, so the texture in the scene refers
        // to a file on disk.
        image->setFileName(name);
        textures.push_back(new osg::Texture2D(image.get()));
    }
    // 25,000 faces per geode with 4 materials, 100 with 1,000.
    const int per = kFaces / materials;
    for (int m = 0; m < materials; m++) {
        // The geometry and its arrays are held by plain pointers only until they are attached;
        // from then on the reference counts of their parents, up to root, keep them.
        osg::Geometry *g = new osg::Geometry;
        osg::Vec3Array *coords = new osg::Vec3Array;
        osg::Vec3Array *normals = new osg::Vec3Array;
        osg::Vec4Array *colors = new osg::Vec4Array;
        osg::Vec2Array *tex = new osg::Vec2Array;
        // The last geode also takes the remainder of the division, so no face is lost when the
        // count does not divide evenly: 3 materials would give 33,333, 33,333 and 33,334.
        const int last = m + 1 == materials ? kFaces : (m + 1) * per;
        for (int f = m * per; f < last; f++)
            for (int k = 0; k < 3; k++) {
                // Nine floats per face and three per corner: corner 1 of face 2 starts at float
                // 21.
                const float *p = &v[(size_t)f * 9 + (size_t)k * 3];
                coords->push_back(osg::Vec3(p[0], p[1], p[2]));
                normals->push_back(osg::Vec3(0, 0, 1));
                // Red is 1 at the first corner and 0.5 at the other two, so the colours vary
                // within each triangle and have to be stored per vertex.
                colors->push_back(osg::Vec4(0.5f + 0.5f * (k == 0), 0.6f, 0.4f, 1));
                tex->push_back(osg::Vec2(p[0] / 16, p[1] / 16));
            }
        g->setVertexArray(coords);
        g->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
        g->setColorArray(colors, osg::Array::BIND_PER_VERTEX);
        g->setTexCoordArray(0, tex);
        g->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, (GLsizei)coords->size()));
        osg::Geode *geode = new osg::Geode;
        geode->addDrawable(g);
        osg::Material *mtl = new osg::Material;
        // s grows with m, so each material has a diffuse colour of its own: m = 500 of 1,000 gives
        // 0.6, 0.5, 0.65.
        const float s = (float)m / (float)materials;
        mtl->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(0.3f + 0.6f * s, 0.5f, 0.9f - 0.5f * s, 1));
        geode->getOrCreateStateSet()->setAttribute(mtl);
        // Textures go to the first geodes, one each. With textured = 2, geodes 0 and 1 have one
        // and the rest only a material.
        if (m < textured)
            geode->getOrCreateStateSet()->setTextureAttributeAndModes(0, textures[(size_t)m].get());
        root->addChild(geode);
    }
    // The material count in the name keeps the databases of the two benchmarks apart in the
    // directory they share.
    const std::string path = dir + "/mesh" + std::to_string(materials) + ".flt";
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options("version=16.1");
    return osgDB::writeNodeFile(*root, path, options.get()) ? path : "";
}

struct Dir {
    std::string path;
    Dir()
    {
        // mkdtemp replaces the X's in place, so the name must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/zt_fltload_XXXXXX";
        path = mkdtemp(name) != NULL ? name : "/tmp";
    }
    ~Dir()
    {
        if (system(("rm -rf '" + path + "'").c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", path.c_str());
    }
};

// Writes the database before the timed part, then hands one load by each library to alternate().
// The directory and the library start are static, so both benchmarks and their repeated calls
// share them.
void load(benchmark::State &state, int materials, int textured)
{
    static Dir dir;
    static bool started = false;
    if (!started) {
        ztInit();
        ztConfig();
        ztNotifyLevel(ZT_NFY_WARN);
        started = true;
    }
    const std::string path = writeDatabase(dir.path, materials, textured);
    if (path.empty()) {
        state.SkipWithError("the database was not written");
        return;
    }
    // Keeps the peer's reader from storing loaded objects for reuse, since a cached result would
    // time a lookup instead of a load.
    osg::ref_ptr<osgDB::Options> uncached = new osgDB::Options;
    uncached->setObjectCacheHint(osgDB::Options::CACHE_NONE);
    double spent[2];
    alternate(
        state,
        [&] {
            // The loaded scene is deleted within the timed call. The peer's is too, as its ref_ptr
            // goes out of scope at the end of its lambda, so both times cover load and release.
            ztNode *root = ztdLoadFile_flt(path.c_str());
            if (root == NULL)
                state.SkipWithError("libztflt did not load the database");
            else
                ztDelete(root);
        },
        [&] {
            // Every read from the file: nothing kept from the last one.
            osgDB::Registry::instance()->clearObjectCache();
            osg::ref_ptr<osg::Node> node = osgDB::readNodeFile(path, uncached.get());
            if (!node)
                state.SkipWithError("the peer did not load the database");
        },
        spent);
    // The stated goal is met at 0.5 or below.
    state.counters["zentro_over_peer"] = spent[0] / spent[1];
    state.counters["zentro_ms"] = 1000.0 * spent[0] / (double)state.iterations();
    state.counters["peer_ms"] = 1000.0 * spent[1] / (double)state.iterations();
}

void BM_LoadFewMaterials(benchmark::State &state) { load(state, 4, 2); }
void BM_LoadThousandMaterials(benchmark::State &state) { load(state, 1000, 2); }

} // namespace

// A single load is long, so at least three seconds of running are asked for to average over
// several of them.
BENCHMARK(BM_LoadFewMaterials)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_LoadThousandMaterials)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_MAIN();

// Binding, priorities, idling and texture lists, read back from OpenGL: the
// texture bound (GL_TEXTURE_BINDING_*), its priority and parameters
// (glGetTexParameter) and what the window shows.
#include "texfixture.h"

#include <ztMemory.h>
#include <ztNotify.h>
#include <ztGfxType.h>
#include <ztTexLOD.h>

#include <algorithm>
#include <functional>
#include <cstring>

using namespace textest;
using zttest::NotifyCapture;

namespace {

class TexBind : public TexGLTest {
protected:
    // A texture of random texels in 8-bit texels, nearest filtering.
    ztTexture *pattern(int w, int h, int c, unsigned seed)
    {
        static const int eightBit[5] = {0, GL_LUMINANCE8, GL_LUMINANCE8_ALPHA8, GL_RGB8,
                                        GL_RGBA8};
        ztTexture *t = texOf(texelsOf(imgtest::makeRaw((unsigned)w, (unsigned)h, (unsigned)c, 1, seed)));
        t->setFormat(ZTTEX_INTERNAL_FORMAT, eightBit[c]);
        nearest(t);
        return t;
    }
    static Texels texelsOfTex(const ztTexture *t)
    {
        Texels x;
        x.w = t->size[0];
        x.h = t->size[1];
        x.c = t->components;
        const unsigned char *p = (const unsigned char *)t->image;
        x.b.assign(p, p + (size_t)x.w * x.h * x.c);
        return x;
    }
    // The bound-texture entry of a texture in a context state.
    static void *boundEntry(ztState *st, const ztTexture *t)
    {
        return st->texIdLists[0]->get(t->glId - ZT_FIRST_GL_ID);
    }
    static int name(const ztTexture *t) { return t->getGLHandle(); }
    static float priority(const ztTexture *t)
    {
        return texParam((GLuint)t->getGLHandle(), GL_TEXTURE_PRIORITY);
    }
    std::string draws(ztTexture *t)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        t->apply();
        drawQuad();
        return showsTexels(texelsOfTex(t));
    }
    // Removes a texture from those the test deletes.
    void forget(ztTexture *t) { textures_.erase(std::find(textures_.begin(), textures_.end(), t)); }
};

ztList *listOf(std::initializer_list<ztTexture *> frames)
{
    ztList *l = new ztList(ZTLIST_ELT_SIZE, 4);
    for (ztTexture *f : frames)
        l->add(f);
    return l;
}

} // namespace

TEST_F(TexBind, ApplyBindsTheCurrentTextureOnce)
{
    ztTexture *a = pattern(4, 4, 3, 1), *b = pattern(8, 2, 4, 2);
    EXPECT_EQ(a->isFormatted(), 0);
    EXPECT_EQ(draws(a), "");
    EXPECT_EQ(boundName(), name(a));
    EXPECT_EQ(ztGetCurTex(), a);
    EXPECT_EQ(a->isFormatted(), 1);
    EXPECT_EQ(a->isLoaded(), 1);
    EXPECT_EQ(b->isLoaded(), 0); // not formatted yet

    // The current texture applied again binds nothing: a texture bound
    // behind the state's back stays.
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    a->apply();
    EXPECT_EQ(boundName(), (int)other);
    EXPECT_EQ(draws(b), "");
    EXPECT_EQ(boundName(), name(b));
    EXPECT_EQ(draws(a), "");
    EXPECT_EQ(boundName(), name(a));

    // A texture formats once; a change formats it again at its next apply
    // or format, even while it is current.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    a->format();
    EXPECT_EQ(texParam((GLuint)name(a), GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    a->setRepeat(ZTTEX_WRAP, GL_CLAMP);
    EXPECT_EQ(a->isFormatted(), 0);
    a->apply();
    EXPECT_EQ(texParam((GLuint)name(a), GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    // Clamping without a border clamps to the edge where the platform can.
    EXPECT_EQ(texParam((GLuint)name(a), GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texParam((GLuint)name(a), GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    b->setBorderType(1);
    const ztVec4 border(0.25f, 0.5f, 0.75f, 1.0f);
    b->setBorderColor(border);
    b->setRepeat(GL_TEXTURE_WRAP_S, GL_CLAMP);
    b->format();
    EXPECT_EQ(texParam((GLuint)name(b), GL_TEXTURE_WRAP_S), GL_CLAMP);
    GLfloat c[4] = {};
    glBindTexture(GL_TEXTURE_2D, (GLuint)name(b));
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, c);
    EXPECT_EQ(c[2], 0.75f);
    // Formatting bound b: the next apply of a binds again.
    EXPECT_EQ(ztGetCurTex(), nullptr);
    EXPECT_EQ(draws(a), "");
    glDeleteTextures(1, &other);
    EXPECT_NO_GL_ERROR("binding");
}

TEST_F(TexBind, IdlingLowersThePriorityUntilTheNextBind)
{
    ztTexture *a = pattern(4, 4, 1, 3), *b = pattern(4, 4, 1, 4);
    a->apply();
    b->apply();
    EXPECT_EQ(priority(a), 1.0f);
    a->idle();
    EXPECT_EQ(priority(a), 0.0f);
    EXPECT_EQ(boundEntry(state_, a), (void *)(intptr_t)-1);
    EXPECT_EQ(ztGetCurTex(), b); // idling another texture leaves the current one
    b->idle();
    EXPECT_EQ(ztGetCurTex(), nullptr);
    EXPECT_EQ(boundName(), name(b)); // still bound, no longer current
    EXPECT_EQ(draws(a), "");
    EXPECT_EQ(priority(a), 0.5f);
    EXPECT_EQ(boundEntry(state_, a), a);
    EXPECT_EQ(priority(b), 0.0f);
    EXPECT_EQ(draws(b), "");
    EXPECT_EQ(priority(b), 0.5f);
    // A texture never formatted has no name to idle.
    ztTexture *c = pattern(2, 2, 1, 5);
    c->idle();
    EXPECT_EQ(boundEntry(state_, c), nullptr);
    EXPECT_NO_GL_ERROR("idling");
}

TEST_F(TexBind, TextureListsApplyTheirFrame)
{
    ztTexture *f[3] = {pattern(4, 4, 3, 10), pattern(2, 8, 3, 11), pattern(8, 8, 4, 12)};
    ztTexture *list = pattern(4, 2, 3, 13);
    list->setList(listOf({f[0], f[1], f[2]}));
    list->setLoadMode(ZTTEX_LOAD_LIST, 1);
    // frame, texture bound, textures idled after the apply
    const struct {
        float frame;
        int bound;
        std::vector<int> idled, kept;
    } steps[] = {
        {0, 0, {}, {}},
        {1, 1, {0}, {}},
        {2.7f, 2, {0, 1}, {}},
        {0, 0, {1, 2}, {}},
        {-1, 3, {1, 2}, {0}},
    };
    ztTexture *all[4] = {f[0], f[1], f[2], list};
    for (const auto &s : steps) {
        const std::string what = "frame " + std::to_string(s.frame);
        list->setFrame(s.frame);
        glClear(GL_COLOR_BUFFER_BIT);
        list->apply();
        drawQuad();
        EXPECT_EQ(boundName(), name(all[s.bound])) << what;
        EXPECT_EQ(showsTexels(texelsOfTex(all[s.bound])), "") << what;
        EXPECT_EQ(boundEntry(state_, list), all[s.bound]) << what;
        for (int i : s.idled)
            EXPECT_EQ(priority(all[i]), 0.0f) << what << ", frame texture " << i;
        for (int i : s.kept)
            EXPECT_NE(priority(all[i]), 0.0f) << what << ", frame texture " << i;
        EXPECT_NO_GL_ERROR(what);
    }

    // A load of the list's frame idles nothing.
    list->setFrame(1);
    list->load();
    EXPECT_NE(priority(list), 0.0f);

    // Frames the list does not have apply nothing.
    list->setFrame(1);
    list->apply();
    const int bound = boundName();
    NotifyCapture nc(ZT_NFY_WARN);
    list->setFrame(3);
    list->apply();
    EXPECT_TRUE(nc.has("ztTexture::apply() - texture frame no 3 is beyond max of 3."));
    EXPECT_TRUE(nc.has("ztTexture::apply() - bad ztTexture list reference."));
    list->getList()->set(2, nullptr);
    list->setFrame(2.5f);
    list->apply();
    EXPECT_TRUE(nc.has("ztTexture::apply() - texture list has no frame 2.50."));
    EXPECT_EQ(boundName(), bound);
}

TEST_F(TexBind, FramesOfListMode2LoadIntoTheListsObject)
{
    ztTexture *big = pattern(8, 8, 3, 20), *small = pattern(4, 2, 3, 21);
    ztTexture *list = newTex();
    list->setImage(nullptr, 3, 8, 8, 1);
    nearest(list);
    list->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
    list->setLoadMode(ZTTEX_LOAD_LIST, 2);
    EXPECT_EQ(list->getFormat(ZTTEX_SUBLOAD_FORMAT), 1);
    list->setList(listOf({big, small}));

    Texels want = texelsOfTex(big);
    for (float frame : {0.0f, 0.0f, 1.0f, 1.0f, 0.0f}) {
        const std::string what = "frame " + std::to_string(frame);
        list->setFrame(frame);
        list->apply();
        EXPECT_EQ(boundName(), name(list)) << what;
        if (frame == 1.0f) {
            // The smaller frame fills its own size of the list's texels.
            const Texels s = texelsOfTex(small);
            for (int y = 0; y < s.h; y++)
                for (int x = 0; x < s.w; x++)
                    for (int z = 0; z < 3; z++)
                        want.b[((size_t)y * 8 + x) * 3 + z] = s.at(x, y, z);
        } else {
            want = texelsOfTex(big);
        }
        const Texels got = levelOf(0, 3);
        EXPECT_TRUE(got.b == want.b) << what;
        EXPECT_EQ(boundEntry(state_, list), frame == 1.0f ? small : big) << what;
    }
    // A change of the list formats its object again at the next apply,
    // the frame loaded anew; a load goes into the list's own object.
    list->setFilter(ZTTEX_MAGFILTER, ZTTEX_BILINEAR);
    list->apply();
    EXPECT_EQ(texParam((GLuint)name(list), GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_TRUE(levelOf(0, 3).b == texelsOfTex(big).b);
    glBindTexture(GL_TEXTURE_2D, 0);
    list->load();
    EXPECT_EQ(boundName(), name(list));
    // The frames never became GL textures of their own.
    EXPECT_EQ(big->getGLHandle(), -1);
    EXPECT_EQ(small->getGLHandle(), -1);
    EXPECT_NO_GL_ERROR("list mode 2");
}

TEST_F(TexBind, ListsThatLeadBackToTheirTextureAreRefused)
{
    ztTexture *a = pattern(2, 2, 1, 30), *b = pattern(2, 2, 1, 31), *c = pattern(2, 2, 1, 32);
    ztList *toB = listOf({c, b}), *toA = listOf({a}), *self = listOf({c});
    NotifyCapture nc(ZT_NFY_WARN);
    a->setList(toB);
    EXPECT_TRUE(nc.messages().empty());
    b->setList(toA); // b -> a -> b
    c->setList(self);
    EXPECT_EQ(b->getList(), nullptr);
    EXPECT_EQ(c->getList(), nullptr);
    EXPECT_EQ(nc.messages().size(), 2u);
    EXPECT_TRUE(nc.has("ztTexture::setList() - texture list of (null) contains the texture itself."));

    // A list changed after it was set is caught when applied.
    a->apply();
    const int bound = boundName();
    toB->set(0, a);
    a->setFrame(0);
    nc.clear();
    a->apply();
    EXPECT_TRUE(nc.has("ztTexture::apply() - texture list of (null) contains the texture itself."));
    EXPECT_TRUE(nc.has("ztTexture::apply() - bad ztTexture list reference."));
    EXPECT_EQ(boundName(), bound);
    a->setList(nullptr);
    qvDelete(toA);
    qvDelete(self);
}

TEST_F(TexBind, ADestroyedFrameLeavesNoEntryInListOrState)
{
    ztTexture *f0 = pattern(4, 4, 3, 40), *f1 = pattern(4, 4, 3, 41);
    ztTexture *list = pattern(2, 2, 3, 42);
    ztList *frames = listOf({f0, f1});
    list->setList(frames);
    list->setLoadMode(ZTTEX_LOAD_LIST, 1);
    list->setFrame(1);
    list->apply();
    EXPECT_EQ(boundEntry(state_, list), f1);

    // Another context state becomes current; the frame destroyed while
    // its list holds it leaves no entry in either state, nor in the list.
    ztState *other = ztNewState(NULL);
    ASSERT_EQ(ztGetCurState(), other);
    list->apply();
    EXPECT_EQ(boundEntry(other, list), f1);
    forget(f1);
    qvDelete(f1);
    EXPECT_EQ(frames->get(1), nullptr);
    EXPECT_EQ(frames->get(0), f0);
    EXPECT_EQ(boundEntry(other, list), nullptr);
    EXPECT_EQ(boundEntry(state_, list), nullptr);
    NotifyCapture nc(ZT_NFY_WARN);
    list->apply();
    EXPECT_TRUE(nc.has("ztTexture::apply() - texture list has no frame 1.00."));
    qvDelete(other);
    // Both states drive one GL context here: the first takes it back.
    state_->load();
    // Switching frames idles the frame applied before, which is gone.
    list->setFrame(0);
    glClear(GL_COLOR_BUFFER_BIT);
    list->apply();
    drawQuad();
    EXPECT_EQ(showsTexels(texelsOfTex(f0)), "");
    EXPECT_EQ(boundName(), name(f0));
}

TEST_F(TexBind, DestroyedTexturesGiveTheirGLObjectsBack)
{
    // Textures made, drawn and destroyed over and over, as texture objects
    // and as GL display lists: each GL object goes with its texture.
    const int word = _ztGetTexType();
    for (bool objects : {true, false}) {
        _ztSetTexType(objects ? word : word & ~0x10);
        auto exists = [objects](GLuint n) {
            return objects ? glIsTexture(n) == GL_TRUE : glIsList(n) == GL_TRUE;
        };
        std::vector<GLuint> seen, left;
        for (int round = 0; round < 20; round++) {
            std::vector<ztTexture *> made;
            for (int k = 0; k < 3; k++) {
                ztTexture *t = pattern(4, 4, 3, (unsigned)(round * 3 + k));
                forget(t);
                EXPECT_EQ(draws(t), "") << "round " << round;
                made.push_back(t);
            }
            for (ztTexture *t : made) {
                const GLuint n = (GLuint)name(t);
                seen.push_back(n);
                qvDelete(t);
                if (exists(n))
                    left.push_back(n);
            }
        }
        const char *what = objects ? "texture objects" : "display lists";
        EXPECT_EQ(left.size(), 0u) << what << " left right after their texture";
        EXPECT_EQ(std::count_if(seen.begin(), seen.end(), exists), 0) << what;
        EXPECT_NO_GL_ERROR(what);
    }
    _ztSetTexType(word);

    // Made in two name spaces (two context states on one GL context here):
    // the current one deletes its object at once, the other when its state
    // is selected again.
    ztTexture *t = pattern(4, 4, 3, 90);
    forget(t);
    t->apply();
    const GLuint mine = (GLuint)name(t);
    ztState *other = ztNewState(NULL);
    t->apply();
    const GLuint theirs = (GLuint)name(t);
    ASSERT_NE(mine, theirs);
    qvDelete(t);
    EXPECT_FALSE(glIsTexture(theirs));
    EXPECT_TRUE(glIsTexture(mine));
    state_->select();
    EXPECT_FALSE(glIsTexture(mine));

    // Selected while no GL context is current, a state deletes nothing; its
    // texture's id, come back and formatted there, deletes what it left.
    ztTexture *u = pattern(4, 4, 3, 91);
    forget(u);
    u->apply();
    const GLuint left = (GLuint)name(u);
    const int id = u->glId;
    other->select();
    qvDelete(u);
    glXMakeCurrent(display_, None, NULL);
    state_->select();
    glXMakeCurrent(display_, window_, context_);
    EXPECT_TRUE(glIsTexture(left));
    ztTexture *v = nullptr;
    for (int k = 0; k < 8 && (v == nullptr || v->glId != id); k++)
        v = pattern(4, 4, 3, 92); // ids given back earlier come first
    ASSERT_EQ(v->glId, id);
    v->apply();
    EXPECT_FALSE(glIsTexture(left) && (GLuint)name(v) != left);
    qvDelete(other);
    state_->load();
    EXPECT_NO_GL_ERROR("two name spaces");
}

TEST_F(TexBind, LODAppliesReachOnlyTheTextureTheirApplyBound)
{
    ztTexture *a = pattern(4, 4, 3, 80), *b = pattern(4, 4, 3, 81);
    ztTexture *f = pattern(4, 4, 3, 82), *list = pattern(4, 4, 3, 83);
    ztList *frames = listOf({f});
    ztMemory::ref(frames);
    b->apply();
    struct Case {
        const char *what;
        std::function<void()> spoil, mend;
    };
    // Each makes b's apply fail (b formatted before, so it has a target).
    const Case cases[] = {
        {"frame beyond the list",
         [&] {
             b->setList(frames);
             b->setFrame(3);
         },
         [&] {
             b->setFrame(-1);
             b->setList(NULL);
         }},
        {"no components", [&] { b->setImage(b->image, 0, 4, 4, 1); },
         [&] { b->setImage(b->image, 3, 4, 4, 1); }},
        {"texture overridden", [&] { ztOverride(ZTSTATE_TEXTURE, 1); },
         [&] { ztOverride(ZTSTATE_TEXTURE, 0); }},
    };
    for (const Case &c : cases) {
        a->apply();
        c.spoil();
        NotifyCapture quiet(ZT_NFY_WARN);
        b->applyMinLOD(2.5f);
        b->applyMaxLOD(3.5f);
        c.mend();
        EXPECT_EQ(boundName(), name(a)) << c.what;
        EXPECT_EQ(texParam((GLuint)name(a), GL_TEXTURE_MIN_LOD), -1000.0f) << c.what;
        EXPECT_EQ(texParam((GLuint)name(a), GL_TEXTURE_MAX_LOD), 1000.0f) << c.what;
    }
    // A texture list's applies reach the frame its apply bound.
    list->setList(frames);
    list->setLoadMode(ZTTEX_LOAD_LIST, 1);
    list->setFrame(0);
    a->apply();
    list->applyMinLOD(1.5f);
    EXPECT_EQ(boundName(), name(f));
    EXPECT_EQ(texParam((GLuint)name(f), GL_TEXTURE_MIN_LOD), 1.5f);
    EXPECT_EQ(texParam((GLuint)name(a), GL_TEXTURE_MIN_LOD), -1000.0f);
    EXPECT_NO_GL_ERROR("LOD applies");
    ztMemory::unrefDelete(frames);
}

TEST_F(TexBind, ATextureWithoutItsOwnLODGetsTheLODInForceAgain)
{
    ztTexture *own = pattern(4, 4, 3, 100);
    own->setLODRange(1, 3);
    ztTexLOD *lod = ztNewTLOD(NULL), *later = ztNewTLOD(NULL);
    ztTLODRange(lod, 2, 6);
    ztTLODRange(later, 0, 5);
    ztEnable(ZTEN_TEXLOD);
    ztApplyTLOD(lod);
    // Each texture is new, so it shows only what its apply sent.
    auto range = [&](ztTexture *t) {
        return std::make_pair(texParam((GLuint)name(t), GL_TEXTURE_MIN_LOD),
                              texParam((GLuint)name(t), GL_TEXTURE_MAX_LOD));
    };
    const auto inForce = std::make_pair(2.0f, 6.0f);
    own->apply();
    ztTexture *a = pattern(4, 4, 3, 101);
    a->apply();
    EXPECT_EQ(range(a), inForce) << "after a texture with its own";
    own->apply();
    own->apply();
    ztTexture *b = pattern(4, 4, 3, 102);
    b->apply();
    EXPECT_EQ(range(b), inForce) << "after the own one applied twice";
    EXPECT_EQ(range(own), std::make_pair(1.0f, 3.0f));
    // Another texture LOD applied over the own one is the one in force.
    own->apply();
    ztApplyTLOD(later);
    ztTexture *c = pattern(4, 4, 3, 103);
    c->apply();
    EXPECT_EQ(range(c), std::make_pair(0.0f, 5.0f)) << "after another LOD";
    // Through geometry states: the state's LOD reaches the next texture.
    ztApplyTLOD(lod);
    ztTexture *d = pattern(4, 4, 3, 104);
    ztGeoState *withOwn = new ztGeoState, *plain = new ztGeoState;
    withOwn->setAttr(ZTSTATE_TEXTURE, own);
    plain->setAttr(ZTSTATE_TEXTURE, d);
    withOwn->apply();
    plain->apply();
    EXPECT_EQ(range(d), inForce) << "geometry states";
    EXPECT_EQ(ztGetCurTLOD(), lod);
    EXPECT_NO_GL_ERROR("LOD in force");
    ztDisable(ZTEN_TEXLOD);
    qvDelete(withOwn);
    qvDelete(plain);
    qvDelete(lod);
    qvDelete(later);
}

TEST_F(TexBind, TargetsFollowTheImagesDimensions)
{
    ztEnable(ZTEN_TEXTURE);
    // One dimension: GL_TEXTURE_1D, no t wrap sent.
    const Texels row = texelsOf(imgtest::makeRaw(8, 1, 3, 1, 50));
    ztTexture *line = texOf(row);
    line->setImage(line->image, 3, 8, 0, 1);
    line->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
    nearest(line);
    line->setRepeat(ZTTEX_WRAP, GL_CLAMP);
    line->apply();
    EXPECT_EQ(line->qv_getBindTarget(), GL_TEXTURE_1D);
    EXPECT_EQ(boundName(GL_TEXTURE_BINDING_1D), name(line));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_1D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(texParam((GLuint)name(line), GL_TEXTURE_WRAP_S, GL_TEXTURE_1D), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texParam((GLuint)name(line), GL_TEXTURE_WRAP_T, GL_TEXTURE_1D), GL_REPEAT);
    Texels got = levelOf(0, 3, GL_TEXTURE_1D);
    EXPECT_TRUE(got.b == row.b);

    // Three dimensions: GL_TEXTURE_3D.
    Texels cube;
    cube.w = cube.h = 4;
    cube.c = 1;
    for (int i = 0; i < 4 * 4 * 4; i++)
        cube.b.push_back((unsigned char)(i * 3 + 1));
    ztTexture *vol = newTex();
    auto *block = (unsigned int *)ztMemory::malloc(64);
    memcpy(block, cube.b.data(), 64);
    vol->setImage(block, 1, 4, 4, 4);
    nearest(vol);
    vol->apply();
    EXPECT_EQ(vol->qv_getBindTarget(), GL_TEXTURE_3D);
    EXPECT_EQ(boundName(GL_TEXTURE_BINDING_3D), name(vol));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_3D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
    std::vector<unsigned char> texels(64);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_TRUE(texels == cube.b);

    // Back to two dimensions; with texturing off nothing stays enabled.
    ztTexture *flat = pattern(2, 2, 3, 51);
    flat->apply();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_3D));
    // Formatting a 1-D texture leaves the 2-D target enabled.
    line->setRepeat(GL_TEXTURE_WRAP_S, GL_REPEAT);
    line->format();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
    ztDisable(ZTEN_TEXTURE);
    line->setFilter(ZTTEX_MAGFILTER, ZTTEX_BILINEAR);
    line->apply();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D) || glIsEnabled(GL_TEXTURE_2D) ||
                 glIsEnabled(GL_TEXTURE_3D));
    EXPECT_EQ(texParam((GLuint)name(line), GL_TEXTURE_MAG_FILTER, GL_TEXTURE_1D), GL_LINEAR);
    EXPECT_NO_GL_ERROR("targets");

    // A texture made after another was destroyed takes its id, and the GL
    // name left for it, made for a 2-D texture: a 1-D texture gets its own.
    ztEnable(ZTEN_TEXTURE);
    const int id = flat->glId;
    const GLuint flatName = (GLuint)name(flat);
    forget(flat);
    qvDelete(flat);
    auto *rowBlock = (unsigned int *)ztMemory::malloc((unsigned int)row.b.size());
    memcpy(rowBlock, row.b.data(), row.b.size());
    ztTexture *again = newTex();
    ASSERT_EQ(again->glId, id);
    again->setImage(rowBlock, 3, 8, 0, 1);
    nearest(again);
    again->apply();
    EXPECT_NO_GL_ERROR("a recycled id");
    EXPECT_EQ(boundName(GL_TEXTURE_BINDING_1D), name(again));
    EXPECT_FALSE(glIsTexture(flatName) && (GLuint)name(again) != flatName);
}

TEST_F(TexBind, GeometryStatesBindTheirTextureAndOverridesHoldIt)
{
    ztTexture *a = pattern(4, 4, 3, 60), *b = pattern(2, 2, 3, 61);
    ztGeoState *ga = new ztGeoState, *gb = new ztGeoState, *plain = new ztGeoState;
    ga->setAttr(ZTSTATE_TEXTURE, a);
    gb->setAttr(ZTSTATE_TEXTURE, b);
    ztDisable(ZTEN_TEXTURE);
    ga->setMode(ZTSTATE_ENTEXTURE, 1);
    gb->setMode(ZTSTATE_ENTEXTURE, 1);
    ga->apply();
    EXPECT_EQ(boundName(), name(a));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    gb->apply();
    EXPECT_EQ(boundName(), name(b));
    // A geometry state that sets no texture gets the global one back,
    // here none: texturing goes off.
    plain->apply();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // An overridden texture stays while geometry states apply theirs.
    a->apply();
    ztOverride(ZTSTATE_TEXTURE, 1);
    gb->apply();
    EXPECT_EQ(boundName(), name(a));
    EXPECT_EQ(ztGetCurTex(), a);
    ztOverride(ZTSTATE_TEXTURE, 0);
    gb->apply();
    EXPECT_EQ(boundName(), name(b));
    EXPECT_NO_GL_ERROR("geometry states");
    qvDelete(ga);
    qvDelete(gb);
    qvDelete(plain);
}

TEST_F(TexBind, TheTextureLODInForceReachesEachTextureBound)
{
    ztTexture *a = pattern(4, 4, 3, 70), *b = pattern(4, 4, 3, 71), *own = pattern(4, 4, 3, 72);
    own->setLODRange(1, 3);
    ztTexLOD *lod = ztNewTLOD(NULL);
    ztTLODRange(lod, 2, 6);
    ztEnable(ZTEN_TEXLOD);
    ztApplyTLOD(lod);
    for (ztTexture *t : {a, b, own}) {
        t->apply();
        const float want[2] = {t == own ? 1.0f : 2.0f, t == own ? 3.0f : 6.0f};
        EXPECT_EQ(texParam((GLuint)name(t), GL_TEXTURE_MIN_LOD), want[0]) << name(t);
        EXPECT_EQ(texParam((GLuint)name(t), GL_TEXTURE_MAX_LOD), want[1]) << name(t);
    }
    EXPECT_NO_GL_ERROR("LOD in force");
    ztDisable(ZTEN_TEXLOD);
    qvDelete(lod);
}

// Text nodes: the bound is the sphere around the union of the strings'
// boxes (numpy), a frame draws the text inside it, and the string list
// keeps its order, references and refusals.
#include "kinds.h"
#include "textfixture.h"

#include <ztPartition.h>
#include <ztSCS.h>
#include <ztText.h>

#include "support/gltest.h"

#include <GL/gl.h>

#include <math.h>
#include <sstream>

using walktest::Lines;
using zttest::NotifyCapture;

namespace {

std::string boxJson(const ztBox &b)
{
    std::ostringstream s;
    s.precision(9);
    s << "[" << b.min[0] << ", " << b.min[1] << ", " << b.min[2] << ", " << b.max[0] << ", "
      << b.max[1] << ", " << b.max[2] << "]";
    return s.str();
}

} // namespace

TEST(TextPixels, BoundIsTheUnionAndTheTextDrawsInsideIt)
{
    frametest::startLibrary();
    ztFont *font = texttest::makeFont();
    ztChannel *chan = kinds::viewChannel();
    ztMatrix a, b, c;
    a.makeTrans(-3, 0, 1);
    b.makeScale(1.5f, 1.5f, 1.5f);
    b.postTrans(b, 0.5f, 0, -2);
    c.makeRot(20, 0, 1, 0);
    c.postTrans(c, 1, 0, 2);
    ztText *text = ztNewText();
    std::vector<ztString *> strings = {kinds::unlitString(font, "ABC", a), kinds::unlitString(font, "CA\nB", b),
                                       kinds::unlitString(font, "BAC", c)};
    std::string boxes;
    for (ztString *s : strings) {
        ASSERT_EQ(ztAddString(text, s), 1);
        boxes += (boxes.empty() ? "" : ", ") + boxJson(*s->getBBox());
    }
    const Lines want = kinds::oracle("box", {"{\"boxes\": [" + boxes + "]}"});
    ASSERT_EQ(want.size(), 1u);
    std::istringstream in(want[0]);
    float lo[3], hi[3], centre[3], radius;
    for (float &v : lo)
        in >> v;
    for (float &v : hi)
        in >> v;
    for (float &v : centre)
        in >> v;
    in >> radius;
    ztSphere bound;
    ztGetNodeBSphere((ztNode *)text, &bound);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(bound.center[k], centre[k], 1e-4) << k;
    EXPECT_NEAR(bound.radius, radius, 1e-4);

    // Every lit pixel lies inside the union box as the view projects it.
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, (ztNode *)text);
    ztChanScene(chan, scene);
    const std::vector<uint32_t> shown = kinds::frame();
    EXPECT_NO_GL_ERROR("text frame");
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (int k = 0; k < 8; k++) {
        const float x = (k & 1) ? hi[0] : lo[0], y = (k & 2) ? hi[1] : lo[1],
                    z = (k & 4) ? hi[2] : lo[2];
        const float d = y - kinds::kEye[1];
        const float sx = (x / d - kinds::kFrustum[0]) / 1.6f * kinds::kW;
        const float sy = (z / d - kinds::kFrustum[2]) / 1.28f * kinds::kH;
        x0 = fminf(x0, sx);
        x1 = fmaxf(x1, sx);
        y0 = fminf(y0, sy);
        y1 = fmaxf(y1, sy);
    }
    size_t lit = 0, outside = 0;
    for (int y = 0; y < kinds::kH; y++) {
        for (int x = 0; x < kinds::kW; x++) {
            if ((shown[(size_t)y * kinds::kW + x] & 0xffffff) == 0)
                continue;
            lit++;
            if (x < x0 - 1 || x > x1 + 1 || y < y0 - 1 || y > y1 + 1)
                outside++;
        }
    }
    EXPECT_GT(lit, 1000u);
    EXPECT_EQ(outside, 0u);
}

TEST(TextStrings, ListOrderReferencesAndRefusals)
{
    walktest::configure();
    ztFont *font = texttest::makeFont();
    ztMatrix ident;
    ident.makeIdent();
    ztString *s1 = kinds::unlitString(font, "A", ident), *s2 = kinds::unlitString(font, "B", ident),
             *s3 = kinds::unlitString(font, "C", ident);
    ztText *text = ztNewText();
    ztSphere bound;
    ztGetNodeBSphere((ztNode *)text, &bound);
    EXPECT_LT(bound.radius, 0.0f);
    NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(ztAddString(text, NULL), -1);
    EXPECT_EQ(ztInsertString(text, 0, s1), 1);
    EXPECT_EQ(ztInsertString(text, 2, s2), -1);
    EXPECT_EQ(ztInsertString(text, 0, NULL), -1);
    EXPECT_EQ(ztAddString(text, s2), 1);
    EXPECT_EQ(ztAddString(text, s2), 1);
    EXPECT_EQ(ztMemory::getRef(s2), 2);
    EXPECT_EQ(ztReplaceString(text, NULL, s3), -1);
    EXPECT_EQ(ztReplaceString(text, s1, NULL), -1);
    EXPECT_EQ(ztReplaceString(text, s3, s1), 0);
    EXPECT_EQ(ztReplaceString(text, s1, s3), 1);
    EXPECT_EQ(ztMemory::getRef(s1), 0);
    EXPECT_EQ(ztRemoveString(text, s1), 0);
    EXPECT_EQ(ztRemoveString(text, NULL), -1);
    EXPECT_EQ(ztRemoveString(text, s2), 1);
    EXPECT_EQ(ztMemory::getRef(s2), 1);
    EXPECT_EQ(cap.lines(), (Lines{"2/1 ztAddString(): Bad ztString.\n",
                                  "2/1 ztInsertString: Bad index 2.",
                                  "2/1 ztInsertString(): Bad ztString.\n",
                                  "2/1 ztReplaceString() Bad old ztString 0x0.",
                                  "2/1 ztReplaceString() Bad new ztString 0x0.",
                                  "2/1 ztRemoveString(): Bad ztString.\n"}));
    EXPECT_EQ(ztGetNumStrings(text), 2);
    EXPECT_EQ(ztGetString(text, 0), s3);
    EXPECT_EQ(ztGetString(text, 1), s2);
    EXPECT_EQ(ztGetString(text, -1), nullptr);
    EXPECT_EQ(ztGetString(text, 2), nullptr);

    // The intersection masks combine from the strings.
    s3->setIsectMask(1, ZTTRAV_SET_SELF, ZTBITOP_SET);
    s2->setIsectMask(4, ZTTRAV_SET_SELF, ZTBITOP_SET);
    ztNodeTravMask((ztNode *)text, ZTTRAV_ISECT, 0, ZTTRAV_SET_SELF | ZTTRAV_SET_FROM_CHILDREN,
                   ZTBITOP_OR);
    EXPECT_EQ(ztGetNodeTravMask((ztNode *)text, ZTTRAV_ISECT), 5u);
    // A text takes no transform.
    ztTraverser trav;
    EXPECT_EQ(text->nb_flatten(&trav), 1);
    EXPECT_EQ(trav.node, (ztNode *)text);
}

// A text node under a spatial partition is drawn as under any group, but
// segments never meet it through the partition: it is neither binned into
// the cells nor set aside to be met whole; below a static transform that
// the partition meets whole, it is met.
TEST(TextPixels, UnderAPartitionDrawnButNotMet)
{
    frametest::startLibrary();
    ztFont *font = texttest::makeFont();
    ztChannel *chan = kinds::viewChannel();
    ztMatrix ident;
    ident.makeIdent();
    auto textOf = [&] {
        ztText *t = ztNewText();
        ztAddString(t, kinds::unlitString(font, "AB", ident));
        return t;
    };
    // Segments along the line of sight across the string's box: those
    // that meet it under a plain group.
    ztText *plainText = textOf();
    const ztBox box = *ztGetString(plainText, 0)->getBBox();
    ztSegSet set = {};
    set.segMode = ZTSS_TRIS;
    set.segIsectMask = 0xffffffffu;
    for (int i = 0; i < ZT_MAX_SEGS; i++) {
        const float x = box.min[0] + (box.max[0] - box.min[0]) * ((float)i + 0.5f) / ZT_MAX_SEGS;
        set.segments[i].pos.set(x, -10, (box.min[2] + box.max[2]) / 2);
        set.segments[i].dir.set(0, 1, 0);
        set.segments[i].length = 20;
        set.activeSegs |= 1u << i;
    }
    ztHit **h[ZT_MAX_SEGS];
    ztGroup *group = ztNewGroup();
    ztAddChild(group, (ztNode *)plainText);
    const int met = ztNodeIsectSegs((ztNode *)group, &set, h);
    ASSERT_GT(met, 0);

    // Under a partition (beside a quad that gives it cells): drawn, not met.
    ztPartition *part = ztNewPart();
    ztText *text = textOf();
    ztAddChild((ztGroup *)part, (ztNode *)text);
    ztAddChild((ztGroup *)part, (ztNode *)kinds::flatGeode({4, -4, 6, -2, 3}, 0x00ff00));
    ztBuildPart(part);
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, (ztNode *)part);
    ztChanScene(chan, scene);
    size_t white = 0;
    for (uint32_t p : kinds::frame())
        white += (p & 0xffffff) == 0xffffff;
    EXPECT_GT(white, 1000u) << "the text is drawn";
    EXPECT_EQ(ztNodeIsectSegs((ztNode *)part, &set, h), 0);

    // Below a static transform under the partition: met whole.
    ztSCS *scs = ztNewSCS(&ident);
    ztRemoveChild((ztGroup *)part, (ztNode *)text);
    ztAddChild((ztGroup *)scs, (ztNode *)text);
    ztAddChild((ztGroup *)part, (ztNode *)scs);
    ztBuildPart(part);
    EXPECT_EQ(ztNodeIsectSegs((ztNode *)part, &set, h), met);
}

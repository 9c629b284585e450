// The sphere sets of the frustum benchmarks: a million spheres each,
// wholly inside a frustum, wholly outside one of its facets, or mixed
// (spread over and around the frustum, many near its edges and corners),
// and the plain six-plane test the sphere test is measured against.
#ifndef ZT_BENCH_SPHERESETS_H
#define ZT_BENCH_SPHERESETS_H

#include <qv.h>

#include <algorithm>
#include <random>
#include <vector>

const int kSpheres = 1000000;

enum Mix { kInside = 0, kOutside = 1, kMixed = 2 };

// The plain test: one pass over the six planes, out at the first plane the
// sphere lies wholly outside of; 7 inside all, else 1.
inline int plainSixPlanes(const ztPlane *planes, const ztSphere &s)
{
    int code = 7;
    for (int i = 0; i < 6; i++) {
        float e = planes[i].normal.dot(s.center) - planes[i].offset;
        if (e > s.radius)
            return 0;
        if (e > -s.radius)
            code = 1;
    }
    return code;
}

struct SphereSets {
    ztFrustum *frustum;
    std::vector<ztSphere> spheres[3];

    SphereSets()
    {
        qvInit();
        frustum = new ztFrustum;
        frustum->setNearFar(1, 100);
        ztPlane planes[6];
        for (int i = 0; i < 6; i++)
            frustum->getFacet(i, &planes[i]);
        std::mt19937 rng(1);
        auto uni = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        for (int mix = 0; mix < 3; mix++) {
            std::vector<ztSphere> &out = spheres[mix];
            out.reserve(kSpheres);
            while ((int)out.size() < kSpheres) {
                ztSphere s;
                float y = uni(-20, 120), span = std::max(y, 1.0f) * 0.6f;
                s.center.set(uni(-span, span), y, uni(-span, span));
                s.radius = uni(0.05f, 3);
                int code = frustum->contains(&s);
                // Outside: beyond one facet's plane, so that both tests
                // answer 0 (the edge refinement's extra outside answers
                // are part of the mixed set).
                bool keep = mix == kMixed ||
                            (mix == kInside ? code == 7 : code == 0 && plainSixPlanes(planes, s) == 0);
                if (keep)
                    out.push_back(s);
            }
        }
    }
};

inline SphereSets &sphereSets()
{
    static SphereSets s;
    return s;
}

#endif

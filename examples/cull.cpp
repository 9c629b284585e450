// A first look at the toolkit as an application uses it: start the
// library, make a viewing frustum, turn it around the scene and count the
// spheres it sees at each heading, the way a cull stage would.
#include <qv.h>

#include <math.h>
#include <stdio.h>

int main()
{
    qvInit();
    ztInitClock(0.0);

    // The scene: a ring of 36 spheres around the eye, 50 units away.
    const int kSpheres = 36;
    ztSphere spheres[kSpheres];
    for (int i = 0; i < kSpheres; i++) {
        float a = (float)i * 10.0f * 3.14159265f / 180.0f;
        spheres[i].center.set(50.0f * sinf(a), 50.0f * cosf(a), (float)(i % 3) - 1.0f);
        spheres[i].radius = 2.0f;
    }

    // A 45-degree view from near 1 to far 100, looking down +Y.
    ztFrustum *view = new ztFrustum;
    view->makeSimple(45.0f);
    view->setNearFar(1.0f, 100.0f);
    ztFrustum *world = new ztFrustum;

    printf("heading  inside  crossing  outside\n");
    double start = ztGetTime();
    for (int heading = 0; heading < 360; heading += 45) {
        ztMatrix turn;
        turn.makeRot((float)heading, 0.0f, 0.0f, 1.0f);
        world->orthoXform(view, turn);
        int inside = 0, crossing = 0, outside = 0;
        for (const ztSphere &s : spheres) {
            int code = world->contains(&s);
            if (code == ZTVOL_OUTSIDE)
                outside++;
            else if (code & ZTVOL_INSIDE)
                inside++;
            else
                crossing++;
        }
        printf("%7d  %6d  %8d  %7d\n", heading, inside, crossing, outside);
    }
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY, "culled %d spheres at 8 headings in %.3f ms",
             kSpheres, (ztGetTime() - start) * 1000.0);

    ztMemory::checkDelete(world);
    ztMemory::checkDelete(view);
    return 0;
}

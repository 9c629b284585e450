// The number of OpenGL state calls (enables, shade model, cull face,
// alpha function, blending, depth, polygon offset, hints, stencil,
// colour material) and GL display-list calls (glNewList, glCallList) made
// so far by the process.
#ifndef ZT_TESTS_QV_DISPLIST_GLCOUNT_H
#define ZT_TESTS_QV_DISPLIST_GLCOUNT_H

namespace dltest {
extern long glStateCalls;
}

#endif

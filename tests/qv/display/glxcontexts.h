// The GLX contexts alive in the test process, counted where the libraries
// create and destroy them: the test program's definitions of the two GLX
// calls come first in the process's symbol lookup.
#ifndef ZT_TESTS_QV_DISPLAY_GLXCONTEXTS_H
#define ZT_TESTS_QV_DISPLAY_GLXCONTEXTS_H

namespace zttest {

int liveGLXContexts();

} // namespace zttest

#endif

// base.x,y,z.trans: the base file under a static coordinate system moved by
// x, y, z.
#include <ztdplugins.h>

#include "common/pseudo.h"

extern "C" ztNode *ztdLoadFile_trans(const char *fileName)
{
    return ztplugin::loadTransformed("ztdLoadFile_trans", "zttrans", fileName,
                                     ztplugin::Transform::Translate, false);
}

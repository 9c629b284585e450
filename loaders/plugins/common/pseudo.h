// What the pseudo-loaders share: the bad-file-name warning, the report of
// a node that cannot be made, the load of the file they wrap and the
// transform placed above it.
#ifndef ZT_PLUGINS_COMMON_PSEUDO_H
#define ZT_PLUGINS_COMMON_PSEUDO_H

#include <ztNode.h>

#include "common/pseudoname.h"

namespace ztplugin {

// "<entry>: bad file name <name>", a usage Warning.
void badFileName(const char *entry, const char *name);

// "Assertion failed: _exp in <module> at line <line>", Fatal.
void cannotMake(const char *module, int line);

// The entry of a pseudo-loader that adjusts what it wraps: the base name
// (the name without its last extension) loaded and, when it loads,
// adjust(root) run on it; NULL when the name is bad or nothing loads.
ztNode *loadAdjusted(const char *entry, const char *fileName, void (*adjust)(ztNode *root));

// The transforms the file name can ask for.
enum class Transform { Rotate, Translate, Scale };

// The entry of a transform pseudo-loader: the numbers and base name from
// the file name, the base loaded, and a static coordinate system (double
// precision when `precise`) of the transform put above it; NULL when the
// name is bad or the base does not load.
ztNode *loadTransformed(const char *entry, const char *module, const char *fileName,
                        Transform kind, bool precise);

} // namespace ztplugin

#endif

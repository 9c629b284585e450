/* The file search path: data files are named relative to the current
 * directory, the directories of the environment variable ZTPATH and the
 * directories set with ztFilePath, searched in that order.
 * Compiles as C and as C++. */
#ifndef ZT_FILEPATH_H
#define ZT_FILEPATH_H

#include <ztBase.h>

/* Characters a found path may have; ztFindFile's buffer holds at least
 * ZT_FILEPATH_MAX + 1 characters (a directory and a name of 255
 * characters together, a slash and the terminator). */
#define ZT_FILEPATH_MAX 256

ZT_EXTERN_C_BEGIN

/* Sets the search list from a colon-separated string (empty parts add no
 * directory); NULL or "" leaves no list. */
extern ZTDLLEXPORT void ztFilePath(const char *path);
/* The string last given to ztFilePath, or NULL. */
extern ZTDLLEXPORT const char *ztGetFilePath(void);
/* Searches for name, then for the part of name from its last "/", and
 * tests each path with access(path, mode). Answers 1 with the path in
 * found, or 0 (found then holds the last path tried, or is empty). A name
 * or a joined path that would not fit found is not found; nothing is
 * written past ZT_FILEPATH_MAX + 1 characters. */
extern ZTDLLEXPORT int ztFindFile(const char *name, char *found, int mode);

ZT_EXTERN_C_END

#endif /* ZT_FILEPATH_H */

// The flat C interface of text nodes.
#include <ztText.h>

#include "runtime/capi.h"

// Creates text nodes and edits or reads their list of strings. The text is resolved first, then
// each string argument is checked, and only then is the list touched, so a rejected argument
// changes nothing.
extern "C" ztText *ztNewText(void) { return new ztText(); }

extern "C" ztType *ztGetTextClassType(void) { return ztText::getClassType(); }

extern "C" int ztAddString(ztText *text, ztString *str)
{
    ZT_RESOLVE(text, ztText, -1);
    ZT_CHECK_ARG(str, ztString, -1);
    return text->nb_addString(str);
}

extern "C" int ztInsertString(ztText *text, int i, ztString *str)
{
    ZT_RESOLVE(text, ztText, -1);
    ZT_CHECK_ARG(str, ztString, -1);
    return text->nb_insertString(i, str);
}

extern "C" int ztReplaceString(ztText *text, ztString *oldStr, ztString *newStr)
{
    ZT_RESOLVE(text, ztText, -1);
    // Both strings are checked before the call, so a bad newStr cannot leave oldStr already
    // removed.
    ZT_CHECK_ARG(oldStr, ztString, -1);
    ZT_CHECK_ARG(newStr, ztString, -1);
    return text->nb_replaceString(oldStr, newStr);
}

extern "C" int ztRemoveString(ztText *text, ztString *str)
{
    ZT_RESOLVE(text, ztText, -1);
    ZT_CHECK_ARG(str, ztString, -1);
    return text->nb_removeString(str);
}

extern "C" ztString *ztGetString(const ztText *text, int i)
{
    ZT_RESOLVE(text, ztText, NULL);
    return text->nb_getString(i);
}

extern "C" int ztGetNumStrings(const ztText *text)
{
    // A failed resolve gives -1, which stays distinct from the 0 of an empty list.
    ZT_RESOLVE(text, ztText, -1);
    return text->nb_getNumStrings();
}

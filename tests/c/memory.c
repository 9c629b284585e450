/* Memory blocks and run-time types through the flat interface, from C. */
#include <qv.h>

#include <string.h>

/* Follows one string block through reference counting, resizing and deletion, then checks that
   type derivation holds in one direction only. */
int main(void)
{
    char *s;
    void *p;
    ztType *base, *derived;

    s = ztStrdup("lights", NULL);
    /* Six letters and the terminator make 7. */
    if (s == NULL || strcmp(s, "lights") != 0 || ztGetSize(s) != 7)
        return 1;
    if (ztGetMemory(s) == NULL || ztGetType(s) != ztGetMemoryClassType())
        return 2;
    /* The count returns to 0 without deletion, so the block can still be resized. */
    if (ztRef(s) != 1 || ztGetRef(s) != 1 || qvUnrefGetRef(s) != 0)
        return 3;
    p = ztRealloc(s, 64);
    if (p == NULL || strcmp((char *)p, "lights") != 0)
        return 4;
    if (ztRef(p) != 1 || qvUnrefDelete(p) != 1)
        return 5;

    base = ztNewType(NULL, "base");
    derived = ztNewType(base, "derived");
    if (ztGetTypeParent(derived) != base || ztIsDerivedFrom(derived, base) == 0 ||
        ztIsDerivedFrom(base, derived) != 0)
        return 6;
    return 0;
}

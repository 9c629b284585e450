// Names kept in a table of names.
#include "runtime/names.h"

#include <ztArena.h>
#include <ztMemory.h>

#include <string.h>

int _ztNames::key(const char *s)
{
    if (s == NULL)
        return -1;
    uint32_t h = 0;
    for (const unsigned char *p = (const unsigned char *)s; *p; p++) {
        h = (h << 4) + *p;
        // The top four bits would be lost at the next shift, so they are first folded into bits 4
        // to 7. Short names never get there: "ab" gives 97 * 16 + 98 = 1650.
        const uint32_t g = h & 0xf0000000u;
        if (g)
            h ^= g >> 24;
    }
    // Without the sign bit no name can share the -1 of NULL.
    return (int)(h & 0x7fffffffu);
}

char *_ztNames::copy(const char *name)
{
    if (name == NULL)
        return NULL;
    const size_t n = strlen(name) + 1;
    char *c = static_cast<char *>(ztMemory::malloc((unsigned int)n, _ztSharedArena));
    if (c == NULL)
        return NULL;
    memcpy(c, name, n);
    // This reference belongs to the caller; rename gives it back with unrefDelete.
    ztMemory::ref(c);
    return c;
}

void _ztNames::remove(const char *name, void *obj) const
{
    if (name == NULL || table == NULL)
        return;
    std::lock_guard<std::mutex> guard(lock);
    table->removeValue(key(name), obj);
}

int _ztNames::enter(const char *name, void *obj, bool *held) const
{
    *held = false;
    if (table == NULL)
        return 1;
    const int k = key(name);
    std::lock_guard<std::mutex> guard(lock);
    *held = !table->enterValue(k, obj);
    void *found = NULL;
    // The search runs after obj was entered, under the same lock, so a unique match means that no
    // other entry has the name.
    return table->findUnique(k, named, (void *)name, found) ? 1 : 0;
}

void *_ztNames::find(const char *name) const
{
    if (table == NULL)
        return NULL;
    void *found = NULL;
    std::lock_guard<std::mutex> guard(lock);
    return table->findUnique(key(name), named, (void *)name, found) ? found : NULL;
}

// Update queues: the chain of a buffer's update lists and its clients'
// cursors; and the buffers' taking of updates from a queue or a list.
#include <ztBuffer.h>
#include <ztNotify.h>
#include <ztUpdatable.h>
#include <ztUpdateQueue.h>

#include <stdint.h>
#include <string>

// Publishes batches of update records to several clients that replay them at their own pace.
// startUpdate opens a list, getCurrentUpdateList hands it out for filling, and endUpdate publishes
// it by moving it into the chain's empty tail link and appending the open link as the new empty
// tail. executeUpdates walks from a client's cursor to the tail and applies each list to a buffer
// through zt_propagateUpdatesFromList. cleanUpdates retires links that no client still needs to
// the ready list, from which startUpdate takes them again.
ztType *ztUpdateQueue::classType = NULL;

namespace {

// Passed to each new _ztUpdateList; a recycled link keeps the list it was created with.
constexpr int queueListBuckets = 1021;

} // namespace

void ztUpdateQueue::init()
{
    // The constructor calls init each time, so a repeated call must leave the existing type alone.
    if (classType)
        return;
    ztObject::init();
    classType = new ztType(ztObject::getClassType(), "ztUpdateQueue", 1);
}

// A negative count becomes 0, which leaves cursors NULL; the loops over cursors are bounded by
// clientCount and so never touch it. Cursors start at the tail, so a client sees just what is
// published after construction.
ztUpdateQueue::ztUpdateQueue(int clients)
    : ready(NULL), open(NULL), clientCount(clients < 0 ? 0 : clients), cursors(NULL)
{
    init();
    setType(classType);
    head = zt_newLink(NULL);
    tail = zt_newLink(NULL);
    head->next = tail;
    tail->prev = head;
    if (clientCount > 0) {
        cursors = (Chain **)ztMemory::malloc((unsigned int)(sizeof(Chain *) * (size_t)clientCount),
                                             getArena());
        for (int i = 0; i < clientCount; i++)
            cursors[i] = tail;
    }
}

// The open link is in neither the chain nor the ready list, so it is freed separately. Each loop
// reads next before the link is freed.
ztUpdateQueue::~ztUpdateQueue()
{
    for (Chain *link = head; link != NULL;) {
        Chain *next = link->next;
        zt_freeLink(link);
        link = next;
    }
    for (Chain *link = ready; link != NULL;) {
        Chain *next = link->next;
        zt_freeLink(link);
        link = next;
    }
    if (open)
        zt_freeLink(open);
    ztMemory::free(cursors);
}

// The link takes ownership of list, which zt_freeLink deletes. The head and tail are made with
// NULL, which delete accepts.
ztUpdateQueue::Chain *ztUpdateQueue::zt_newLink(_ztUpdateList *list)
{
    Chain *link = (Chain *)ztMemory::malloc((unsigned int)sizeof(Chain), getArena());
    link->list = list;
    link->next = link->prev = NULL;
    return link;
}

void ztUpdateQueue::zt_freeLink(Chain *link)
{
    delete link->list;
    ztMemory::free(link);
}

ztUpdateQueue::Chain *ztUpdateQueue::getFirstUpdate() const { return head->next; }

ztUpdateQueue::Chain *ztUpdateQueue::getTail() const { return tail; }

int ztUpdateQueue::getNumClients() const { return clientCount; }

void ztUpdateQueue::endUpdate()
{
    if (open == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztUpdateQueue::endUpdate - No open update list.\n");
        return;
    }
    // The list goes into the old tail rather than into a link after it, because caught-up cursors
    // point at that tail. If a cursor stands on T0 and T0 is filled, the cursor now points at the
    // new list without being moved, and T1 becomes the empty tail.
    Chain *old = tail;
    old->list = open->list;
    old->next = open;
    open->list = NULL;
    open->next = NULL;
    open->prev = old;
    tail = open;
    open = NULL;
}

void ztUpdateQueue::startUpdate()
{
    // A list still open is published first, so its records are not lost.
    if (open)
        endUpdate();
    Chain *link = ready;
    if (link) {
        ready = link->next;
    } else {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "######\tMalloc a new ztUpdateChain node.\n");
        printUpdates();
        link = zt_newLink(new _ztUpdateList(queueListBuckets));
    }
    link->next = link->prev = NULL;
    // A recycled list still holds its old records, since cleanUpdates does not empty it.
    link->list->nb_reset();
    open = link;
}

_ztUpdateList *ztUpdateQueue::getCurrentUpdateList()
{
    if (open == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "\n\n\n### ERROR: ztUpdateQueue::getCurrentUpdateList - Returning NULL "
                 "!!!\n\n\n\n");
        return NULL;
    }
    return open->list;
}

bool ztUpdateQueue::zt_checkClient(int client, const char *op) const
{
    if (client >= 0 && client < clientCount)
        return true;
    ztNotify(ZT_NFY_FATAL, ZT_NFY_PRINTONLY,
             "\n\n\n\n\n####### ztUpdateQueue::%s - Bad Client Id %d\n\n\n", op, client);
    return false;
}

// A negative client replays everything still in the chain and moves no cursor. Otherwise replay
// starts at the client's cursor, which ends on the tail, so a second call with nothing published
// in between does nothing.
void ztUpdateQueue::executeUpdates(int client, ztBuffer *dst, ztBuffer *src)
{
    if (client >= 0 && !zt_checkClient(client, "executeUpdates"))
        return;
    Chain *link = client < 0 ? head->next : cursors[client];
    while (link != tail) {
        if (link->list)
            dst->zt_propagateUpdatesFromList(src, link->list);
        // The chain must reach tail before it runs out. If it does not, the cursor stays where it
        // was.
        if (link->next == NULL) {
            ztNotify(ZT_NFY_FATAL, ZT_NFY_PRINTONLY,
                     "\n\n\n\n\n####### ztUpdateQueue::executeUpdates - Bad Tail\n\n\n");
            return;
        }
        link = link->next;
    }
    if (client >= 0)
        cursors[client] = tail;
}

void ztUpdateQueue::skipClientUpdates(int client)
{
    if (zt_checkClient(client, "skipClientUpdates"))
        cursors[client] = tail;
}

// Works from the oldest link and stops at the first one a cursor stands on, as that client has yet
// to apply it. With cursors on the second and third links, just the first is retired. The tail is
// never retired.
void ztUpdateQueue::cleanUpdates()
{
    for (Chain *link = head->next; link != tail;) {
        for (int c = 0; c < clientCount; c++)
            if (cursors[c] == link)
                return;
        Chain *next = link->next;
        head->next = next;
        next->prev = head;
        link->prev = NULL;
        link->next = ready;
        ready = link;
        link = next;
    }
}

void ztUpdateQueue::printUpdates() const
{
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "------------- UPDATE LIST Pointers\n");
    for (int c = 0; c < clientCount; c++)
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "ptr[%d] == %p\n", c, (void *)cursors[c]);
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "------------- UPDATE LIST\n");
    // The numbering runs on into the ready list: in an empty queue the head is 0, the tail 1 and
    // the first ready link 2.
    int n = 0;
    for (const Chain *link = head; link != NULL; link = link->next, n++) {
        std::string marks;
        if (link == head)
            marks += "head, ";
        if (link == tail)
            marks += "tail, ";
        for (int c = 0; c < clientCount; c++)
            if (cursors[c] == link)
                marks += "ptr[" + std::to_string(c) + "], ";
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "\t[%d] %p%s\n", n, (const void *)link,
                 marks.empty() ? "" : ("<--- " + marks).c_str());
    }
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "------------- READY LIST\n");
    for (const Chain *link = ready; link != NULL; link = link->next, n++)
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "\tReady [%d] %p\n", n, (const void *)link);
}

/* ---------------- buffers taking updates ---------------- */

void ztBuffer::zt_propagateUpdatesFromQueue(ztBuffer *src, int all)
{
    if (src == NULL)
        src = parent;
    if (src == NULL || src->updateQueue == NULL)
        return;
    // A nonzero all passes -1, which replays the whole chain and leaves this buffer's cursor in
    // place.
    src->updateQueue->executeUpdates(all ? -1 : clientIndex, this, src);
}

void ztBuffer::zt_propagateUpdatesFromList(ztBuffer *src, _ztUpdateList *list)
{
    ztBuffer *s = src ? src : parent;
    if (s == NULL || list == NULL)
        return;
    cycleBufferIndex = s->cycleBufferIndex;
    needsUpdateList = s->needsUpdateList;
    // Entries come in pairs, a client index stored as a pointer and then the object. With (2, A),
    // (3, B), the buffer whose clientIndex is 3 registers B alone. New objects are registered
    // before the records are applied, so that records naming them find a copy here.
    for (int i = 0; i + 1 < list->newObjects.count; i += 2) {
        if ((int)(intptr_t)list->newObjects[i] != clientIndex)
            continue;
        ztUpdatable *obj = list->newObjects[i + 1];
        if (obj == NULL) {
            ztNotify(ZT_NFY_FATAL, ZT_NFY_PRINTONLY,
                     "\n\n\n\nERROR: ztBuffer::zt_propagateUpdatesFromList - New updatable is "
                     "NULL\n\n\n");
            continue;
        }
        zt_setId(obj->zt_getztId(), obj);
    }
    for (int i = 0; i < list->getNumRecords(); i++) {
        const _ztUpdateList::Record &r = list->getRecord(i);
        ztUpdatable *mine = _ztIdLookup(this, r.id);
        const ztUpdatable *theirs = _ztIdLookup(s, r.id);
        // A record supplies an id and a code, and both copies are looked up at replay time. An
        // object missing on either side is skipped.
        if (mine && theirs)
            mine->zt_applyUpdate(theirs, r.code);
    }
}

/* Update queues: the chain of the update lists of the frames in flight,
 * read by the client buffers of a buffer. The application fills the open
 * list during a frame; startUpdate closes it into the chain and opens the
 * next. Each client has a cursor on the first list it has not applied;
 * lists that every client has passed are recycled with their records.
 *
 * A buffer has a queue only when it has client buffers, which no buffer
 * has in one process: the queue works on its own, for buffers made with
 * clients.
 *
 * Compiles as C and as C++ (in C a ztUpdateQueue is an opaque struct). */
#ifndef ZT_UPDATE_QUEUE_H
#define ZT_UPDATE_QUEUE_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztType.h>

#ifdef __cplusplus

#include <ztUpdateList.h>

class ztBuffer;

class ZTDLLEXPORT ztUpdateQueue : public ztObject {
public:
    /* A link of the chain; the head and tail sentinels hold no list. */
    struct Chain {
        _ztUpdateList *list;
        Chain *next;
        Chain *prev;
    };

    /* A queue read by `clients` clients (below 0 taken as 0), every
     * cursor at the tail, no list open. */
    explicit ztUpdateQueue(int clients);
    /* Destroys every link (chain, ready and open) with its list. */
    ~ztUpdateQueue() override;
    ztUpdateQueue(const ztUpdateQueue &) = delete;
    ztUpdateQueue &operator=(const ztUpdateQueue &) = delete;

    /* Registers "ztUpdateQueue" (parent ztObject) once; a queue's
     * construction does it too. */
    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- virtual operations after ztObject's, in slot order ---- */
    /* The oldest link (the tail when the chain is empty). */
    virtual Chain *getFirstUpdate() const;
    virtual Chain *getTail() const;
    /* The open list joins the chain: the tail sentinel takes it and the
     * open link becomes the new tail, so a client that had seen every
     * list now points at it. Without an open list: a warning. */
    virtual void endUpdate();
    /* Closes the open list, if any, and opens a reset one (recycled, or
     * new with a Debug report and dump). */
    virtual void startUpdate();
    /* Recycles the lists in front of the oldest one some client has not
     * applied. */
    virtual void cleanUpdates();
    /* The open list; NULL, with a warning, when none is open. */
    virtual _ztUpdateList *getCurrentUpdateList();
    /* Applies to dst every list from the client's cursor (from the first
     * list for a negative client) up to the tail, with src as source;
     * the client's cursor then stands at the tail. A client index at or
     * beyond the client count is Fatal. */
    virtual void executeUpdates(int client, ztBuffer *dst, ztBuffer *src);
    /* Moves a client's cursor to the tail; an index outside the clients
     * is Fatal. */
    virtual void skipClientUpdates(int client);
    virtual int getNumClients() const;
    /* Debug dump of the cursors, the chain and the ready links. */
    virtual void printUpdates() const;

    /* ---- the layout other code reads ---- */
    Chain *head;     /* before the oldest list */
    Chain *tail;     /* after the newest list */
    Chain *ready;    /* recycled links with their lists, through next */
    Chain *open;     /* the list being filled; NULL between frames */
    int clientCount;
    Chain **cursors; /* per client, the first link not yet applied */

protected:
    static ztType *classType;

private:
    Chain *zt_newLink(_ztUpdateList *list);
    void zt_freeLink(Chain *link);
    /* Whether `client` is a valid index (Fatal report otherwise). */
    bool zt_checkClient(int client, const char *op) const;
};

#else
typedef struct ztUpdateQueue ztUpdateQueue;
#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* A queue for `clients` clients in `arena` (NULL: the heap). */
extern ZTDLLEXPORT ztUpdateQueue *ztNewUpdateQueue(int clients, void *arena);
/* The registered class type; NULL until it is registered. */
extern ZTDLLEXPORT ztType *ztGetUpdateQueueClassType(void);

ZT_EXTERN_C_END

#endif /* ZT_UPDATE_QUEUE_H */

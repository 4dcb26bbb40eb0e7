// Queues of alignments ordered by subject end, and the ranked link tables of
// the grouping sweep. The window queue holds every MA of the window; each
// diagonal of the AVL tree holds a diagonal queue of the MAs ending on it,
// whose elements carry a customer table (best MAs that could follow) and a
// producer table (best MAs that could precede), each of at most four links
// ranked by link score. Links are kept symmetric: c is a customer of p
// exactly when p is a producer of c. A queue owns its elements, an element
// its tables; tables only refer to elements.
#ifndef QARN_GROUPING_LIST_H
#define QARN_GROUPING_LIST_H

struct MA;

namespace grouping {
struct avl_data;
struct list_MA;

constexpr int TABLE_MA_SIZE = 4;

// Ranked table of at most four links, best first.
struct table_MA {
  int nb_entries;                  // entries in use, 0..4
  int score[TABLE_MA_SIZE];        // link score of each entry, non-increasing
  list_MA *entry[TABLE_MA_SIZE];   // linked diagonal-queue elements; unused ones null
};

// Queue element.
struct list_MA {
  MA *ma;               // the MA this element stands for
  list_MA *next;        // toward the tail (larger subject ends)
  list_MA *prev;        // toward the head
  list_MA *sweep_elem;  // diagonal queue: the MA's window-queue element; else null
  table_MA *customer;   // diagonal queue: MAs that could follow; else null
  table_MA *producer;   // diagonal queue: MAs that could precede; else null
};

struct queue {
  list_MA *head;  // smallest subject end; null when empty
  list_MA *tail;  // largest subject end; null when empty
};

// New element for ma (tables null) placed after the last element whose
// subject end is not greater than ma's, searching from the tail.
list_MA *queue_push_and_sort_MA(queue *q, MA *ma, list_MA *sweep_elem);

// Removes and returns the head element (its next cleared); null when empty.
list_MA *queue_pop_MA(queue *q);

// Removes and returns the first element, from the head, that holds ma;
// warns and returns null when there is none. The element keeps next/prev.
list_MA *queue_extract_MA(queue *q, MA *ma);

// Removes elem, known to be in q, in constant time; returns it.
list_MA *queue_unlink_MA(queue *q, list_MA *elem);

// Gives a payload just added by avl_insert a queue of one element for the MA
// of the window element w, with two empty tables, sets its dist and links
// it between its neighbours (near: avl_find's answer before the insertion).
// Returns the element, or null when payload is null.
list_MA *new_data(avl_data *payload, avl_data *near, list_MA *w);

// Unlinks a payload from its neighbours and releases its empty queue.
avl_data *free_data(avl_data *payload);

int table_MA_init(table_MA *table);

// Offers the link (elem, score) to the table of owner; 1 if entered. A full
// table evicts its weakest link, and the evicted element loses its reverse
// link to owner.
int table_MA_insert(table_MA *table, list_MA *elem, int score, list_MA *owner);

// Removes elem from the table (warns when absent); returns 1.
int table_MA_delete(table_MA *table, list_MA *elem);

// Puts replacement in the slot of the first entry naming elem, keeping its
// score and rank; returns 1, or 0 when elem is absent.
int table_MA_replace(table_MA *table, list_MA *elem, list_MA *replacement);

// A new empty table (allocation reported with the given names).
table_MA *NewTableMA(const char *object, const char *function);

// Releases an element and the tables it owns.
void FreeListMA(list_MA *elem);

}  // namespace grouping

#endif

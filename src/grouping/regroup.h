// Grouping sweep: merges alignments of a job's list that continue one
// another, in passes over windows of growing size, with an AVL tree of
// diagonals, queues ordered by subject end and ranked link tables.
// A pass enters the MAs of one run (same strand and subject record) in list
// order, links each to its best earlier neighbours (producers), and when an
// MA falls behind the window it absorbs its best customer if that customer's
// best producer is the MA itself. Absorbed MAs are unlinked at the end of
// the pass; a pass is repeated while it merges.
#ifndef QARN_GROUPING_REGROUP_H
#define QARN_GROUPING_REGROUP_H

struct FeatureAssemble;
struct MA;

namespace grouping {
struct queue;
struct avl_tree;
struct list_MA;

// State of one job's sweep.
struct sweep {
  int window;            // current window size W, in subject positions
  queue *window_queue;   // every MA of the window, by subject end
  int front;             // MAs whose subject end is below it leave the window
  avl_tree *tree;        // the window's end diagonals with their queues
  MA *before_run;        // MA preceding the current run; null when the run opens the list
};

// All passes over the job's list; first is the job's first_MA. An absorbed
// MA that opened the list moves first_MA to its successor; last_MA follows
// an absorbed last MA.
int main_multi_regroup(MA *first, FeatureAssemble *job);

// The passes of one window size over the run starting with first; returns
// the first MA after the run (null at the end of the list).
MA *main_regroup(MA *first, int strand, FeatureAssemble *job, sweep *sw);

// Link search for the MA of diagonal-queue element d, just entered.
int regroup(list_MA *d, FeatureAssemble *job, sweep *sw);

// Takes every MA whose subject end is below front out of the window,
// merging mutually best pairs.
int window_deleter(int front, FeatureAssemble *job, sweep *sw);

// Empties and releases the tree and the window queue of a pass.
int clear_tree(sweep *sw);

}  // namespace grouping

#endif

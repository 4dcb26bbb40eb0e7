#include "driver/scan_crew.h"

#include <algorithm>

#include "driver/fatal.h"
#include "driver/global_var.h"

namespace {

constexpr int kLongestBlock = 16384;  // windows of a block on long sequences
constexpr int kShortestBlock = 128;   // and on short ones, which still get several blocks

// Block length of a scan of `windows` windows: the longest that still
// gives each member a few blocks.
int BlockLength(int windows, int nb_members) {
  int length = kLongestBlock;
  while (length > kShortestBlock && windows / length < 4 * nb_members) length /= 2;
  return length;
}

// One pattern's key index, in a thread of its own.
struct PatternTask {
  QueryIndex *index;
  const char *indexed;
  int n, p;
  ThreadEnd end;  // a FatalExit of its index (throwing mode)
  bool started = false;
  pthread_t thread;
};

void *RunPatternTask(void *arg) {
  PatternTask &t = *static_cast<PatternTask *>(arg);
  t.end.Run([&t] { BuildPatternIndex(t.index, t.indexed, t.n, t.p); });
  return nullptr;
}

// The first pattern's index in this thread, every other one in a thread
// of its own (in this one when no thread can be had: the index is the same).
void BuildIndex(void *, QueryIndex *index, const char *indexed, int n) {
  std::vector<PatternTask> tasks(size_t(std::max(gp_nb_seeds - 1, 0)));
  for (size_t k = 0; k < tasks.size(); k++) {
    PatternTask &t = tasks[k];
    t.index = index;
    t.indexed = indexed;
    t.n = n;
    t.p = int(k) + 1;
    t.started = pthread_create(&t.thread, nullptr, RunPatternTask, &t) == 0;
  }
  ThreadEnd first;  // this thread's, then the first task's to fail
  first.Run([&] {
    if (gp_nb_seeds > 0) BuildPatternIndex(index, indexed, n, 0);
  });
  for (PatternTask &t : tasks) {
    if (t.started)
      pthread_join(t.thread, nullptr);
    else if (!first.failed)
      RunPatternTask(&t);
    if (t.end.failed && !first.failed) first = t.end;
  }
  first.Rethrow();
}

int Start(void *context, const ScanShape *shape) {
  ScanCrew &c = *static_cast<ScanCrew *>(context);
  std::lock_guard<std::mutex> lock(c.mutex);
  c.shape = *shape;
  c.block_length = BlockLength(shape->windows, int(c.members.size()));
  c.nb_blocks = (shape->windows + c.block_length - 1) / c.block_length;
  c.next_block = c.released = 0;
  for (ScanCrewSlot &slot : c.slots) {
    slot.block = -1;
    slot.ready = false;
  }
  c.scanning = true;
  c.wake.notify_all();
  return c.block_length;
}

// Searches the block into its slot with workspace w, the lock released
// meanwhile; false when the search ended by FatalExit (the crew has failed).
bool SearchTaken(ScanCrew &c, FeatureAssemble &w, int block, std::unique_lock<std::mutex> &lock) {
  ScanCrewSlot &slot = c.slots[size_t(block) % c.slots.size()];
  const ScanShape shape = c.shape;
  const int start = block * c.block_length, end = std::min(shape.windows, start + c.block_length);
  c.next_block = block + 1;
  c.busy++;
  lock.unlock();
  try {
    SearchPartnersOfBlock(&w, shape, start, end, &slot.found);
  } catch (const FatalExit &e) {
    lock.lock();
    c.busy--;
    c.failed = true;
    c.fatal_status = e.status;
    c.wake.notify_all();
    return false;
  }
  lock.lock();
  c.busy--;
  slot.block = block;
  slot.ready = true;
  c.wake.notify_all();
  return true;
}

// The scan's thread waits for the block; while it is not ready, the
// thread searches the next block no member has taken yet, if the ring has
// room for it, rather than wait.
const HitEvents *Take(void *context, int block) {
  ScanCrew &c = *static_cast<ScanCrew *>(context);
  ScanCrewSlot &slot = c.slots[size_t(block) % c.slots.size()];
  std::unique_lock<std::mutex> lock(c.mutex);
  auto can_take = [&c] { return c.next_block < c.nb_blocks && c.next_block < c.released + int(c.slots.size()); };
  for (;;) {
    if (c.failed) throw FatalExit{c.fatal_status};
    if (slot.ready && slot.block == block) return &slot.found;
    if (can_take())
      SearchTaken(c, c.own, c.next_block, lock);
    else
      c.wake.wait(lock, [&] { return (slot.ready && slot.block == block) || c.failed || can_take(); });
  }
}

void Release(void *context, int block) {
  ScanCrew &c = *static_cast<ScanCrew *>(context);
  std::lock_guard<std::mutex> lock(c.mutex);
  c.slots[size_t(block) % c.slots.size()].ready = false;
  c.released = block + 1;
  c.wake.notify_all();
}

// Closes the scan once no member is inside one of its blocks.
void Finish(void *context) {
  ScanCrew &c = *static_cast<ScanCrew *>(context);
  std::unique_lock<std::mutex> lock(c.mutex);
  c.scanning = false;
  c.wake.wait(lock, [&] { return c.busy == 0; });
}

// Takes the blocks of the open scan in order, as long as the ring has room
// for them, until the crew closes.
void SearchBlocks(ScanCrewMember &m) {
  ScanCrew &c = *m.crew;
  std::unique_lock<std::mutex> lock(c.mutex);
  for (;;) {
    c.wake.wait(lock, [&] {
      return c.closing || c.failed ||
             (c.scanning && c.next_block < c.nb_blocks && c.next_block < c.released + int(c.slots.size()));
    });
    if (c.closing || c.failed) return;
    if (!SearchTaken(c, m.workspace, c.next_block, lock)) return;
  }
}

void *RunMember(void *arg) {
  ScanCrewMember &m = *static_cast<ScanCrewMember *>(arg);
  SearchBlocks(m);
  m.cpu_seconds = ThreadCpuSeconds();
  return nullptr;
}

// Closes the crew and joins every member started.
void JoinMembers(ScanCrew &c) {
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    c.closing = true;
    c.wake.notify_all();
  }
  for (ScanCrewMember &m : c.members)
    if (m.started) {
      pthread_join(m.thread, nullptr);
      m.started = false;
    }
}

void ReleaseCrew(ScanCrew &c) {
  for (ScanCrewMember &m : c.members) EndPartnerWorkspace(&m.workspace);
  EndPartnerWorkspace(&c.own);
  for (ScanCrewSlot &slot : c.slots) FreeHitEvents(&slot.found);
  c.members.clear();
  c.slots.clear();
}

}  // namespace

void StartScanCrew(ScanCrew *crew, FeatureAssemble *job, int nb_threads) {
  ScanCrew &c = *crew;
  c.members.resize(size_t(nb_threads));
  c.slots.resize(size_t(2 * nb_threads + 2));
  c.scanning = c.closing = c.failed = false;
  c.busy = c.fatal_status = 0;
  for (ScanCrewMember &m : c.members) {
    m.crew = &c;
    InitFeatureAssemble(&m.workspace);
    StartPartnerWorkspace(&m.workspace);
  }
  InitFeatureAssemble(&c.own);
  StartPartnerWorkspace(&c.own);
  for (ScanCrewMember &m : c.members) {
    if (pthread_create(&m.thread, nullptr, RunMember, &m) != 0) {
      JoinMembers(c);
      ReleaseCrew(c);
      RefuseThread();
    }
    m.started = true;
  }
  c.feed = PartnerFeed{&c, BuildIndex, Start, Take, Release, Finish};
  job->partner_feed = &c.feed;
}

void FinishScanCrew(ScanCrew *crew, FeatureAssemble *job) {
  ScanCrew &c = *crew;
  job->partner_feed = nullptr;
  JoinMembers(c);
  for (const ScanCrewMember &m : c.members) job->clock_chain += m.cpu_seconds;
  const bool failed = c.failed;
  const int status = c.fatal_status;
  ReleaseCrew(c);
  if (failed) throw FatalExit{status};
}

void AbandonScanCrew(ScanCrew *crew) {
  ScanCrew &c = *crew;
  if (c.members.empty()) return;
  JoinMembers(c);
  ReleaseCrew(c);
}

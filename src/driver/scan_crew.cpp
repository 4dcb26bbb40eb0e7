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

const HitEvents *Take(void *context, int block) {
  ScanCrew &c = *static_cast<ScanCrew *>(context);
  ScanCrewSlot &slot = c.slots[size_t(block) % c.slots.size()];
  std::unique_lock<std::mutex> lock(c.mutex);
  c.wake.wait(lock, [&] { return (slot.ready && slot.block == block) || c.failed; });
  if (c.failed) throw FatalExit{c.fatal_status};
  return &slot.found;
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
    const int block = c.next_block++;
    ScanCrewSlot &slot = c.slots[size_t(block) % c.slots.size()];
    const ScanShape shape = c.shape;
    const int start = block * c.block_length, end = std::min(shape.windows, start + c.block_length);
    c.busy++;
    lock.unlock();
    try {
      SearchPartnersOfBlock(&m.workspace, shape, start, end, &slot.found);
    } catch (const FatalExit &e) {
      lock.lock();
      c.busy--;
      c.failed = true;
      c.fatal_status = e.status;
      c.wake.notify_all();
      return;
    }
    lock.lock();
    c.busy--;
    slot.block = block;
    slot.ready = true;
    c.wake.notify_all();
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
  for (ScanCrewMember &m : c.members) {
    if (pthread_create(&m.thread, nullptr, RunMember, &m) != 0) {
      JoinMembers(c);
      ReleaseCrew(c);
      Fatal(1, "ERROR:QARN Can not create thread\nUse Qarn mono thread");
    }
    m.started = true;
  }
  c.feed = PartnerFeed{&c, Start, Take, Release, Finish};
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

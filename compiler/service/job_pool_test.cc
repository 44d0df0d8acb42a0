#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "compiler/service/group_sync.h"
#include "compiler/service/job_pool.h"
#include "compiler/testing/temp_dir.h"

namespace vmx {
namespace {

// Every job runs once; two jobs of one number never overlap; at most `workers` compute at once,
// and jobs that only wait for the disk let others start.
TEST(JobPool, RunsEveryJobOnceWithinItsLimits) {
  for (size_t workers : {1u, 3u}) {
    std::mutex mutex;
    std::map<uint32_t, int> running, done;
    std::atomic<int> computing = 0, most = 0, overlaps = 0;
    std::vector<uint32_t> order;
    {
      JobPool pool(workers, [&](JobPool::Job& job, const std::function<void()>& stop_computing) {
        int now = ++computing;
        most = std::max(most.load(), now);
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (running[job.seqid]++ > 0) ++overlaps;
          order.push_back(job.seqid);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --computing;
        stop_computing();
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // the disk
        std::lock_guard<std::mutex> lock(mutex);
        --running[job.seqid];
        ++done[job.seqid];
      });
      for (uint32_t n = 0; n < 200; ++n) pool.submit({-1, n % 7, {}});
      pool.wait_idle();
      std::lock_guard<std::mutex> lock(mutex);
      int total = 0;
      for (auto& [seqid, count] : done) total += count;
      EXPECT_EQ(total, 200) << workers;
    }
    EXPECT_EQ(overlaps, 0) << workers;
    EXPECT_LE(most, int(workers)) << workers;
    if (workers == 1) {
      for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i % 7);
    }
  }
}

// Folder syncs asked for at once are shared, and every caller hears whether one that started
// after its call succeeded.
TEST(GroupSync, SharedFolderSyncsAnswerEveryCaller) {
  testing::TempDir dir;
  GroupSync sync;
  std::atomic<int> succeeded = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 20; ++k) succeeded += sync.sync_folder(dir.path().string());
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(succeeded, 16 * 20);
  EXPECT_FALSE(sync.sync_folder((dir.path() / "missing").string()));
  EXPECT_TRUE(sync.sync_folder(dir.path().string()));
}

}  // namespace
}  // namespace vmx

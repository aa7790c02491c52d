// The worker thread: jobs run one at a time in the order posted, on a thread of their own; waiting
// for a job's number waits for it and every job before it; the end runs what is still posted.
// Without worker threads every job runs at once in the posting thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "platform/worker_thread.h"

namespace {

namespace pf = tolvex::platform;

// A gate the test opens: a job that waits at it holds the worker until then.
struct gate {
    pf::mutex m;
    pf::condition opened_changed;
    bool opened = false;
    void wait() {
        pf::mutex_hold hold(m);
        while (!opened) opened_changed.wait(m);
    }
    void open() {
        pf::mutex_hold hold(m);
        opened = true;
        opened_changed.wake_all();
    }
};

TEST(PlatformWorkerThread, jobs_run_in_order_on_another_thread) {
    std::vector<int> order;
    std::thread::id ran_on;
    const std::thread::id here = std::this_thread::get_id();
    unsigned long long last = 0;
    {
        pf::worker_thread worker;
        ASSERT_TRUE(worker.has_thread());
        for (int i = 0; i < 50; ++i)
            last = worker.post([&, i] {
                order.push_back(i);
                ran_on = std::this_thread::get_id();
            });
        EXPECT_EQ(last, 50u);
        worker.wait_for(last);
        ASSERT_EQ(order.size(), 50u);
        EXPECT_TRUE(worker.has_run(last));
    }
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_NE(ran_on, here);
}

TEST(PlatformWorkerThread, waiting_for_a_job_waits_for_it_and_no_later_one) {
    gate first_held, second_held;
    std::atomic<int> done{0};
    pf::worker_thread worker;
    const auto one = worker.post([&] {
        first_held.wait();
        ++done;
    });
    const auto two = worker.post([&] {
        second_held.wait();
        ++done;
    });
    EXPECT_FALSE(worker.has_run(one));
    first_held.open();
    worker.wait_for(one);
    EXPECT_EQ(done.load(), 1);
    EXPECT_TRUE(worker.has_run(one));
    EXPECT_FALSE(worker.has_run(two));
    second_held.open();
    worker.wait_all();
    EXPECT_EQ(done.load(), 2);
}

TEST(PlatformWorkerThread, its_end_runs_every_job_still_posted) {
    gate held;
    std::atomic<int> done{0};
    {
        pf::worker_thread worker;
        worker.post([&] { held.wait(); });
        for (int i = 0; i < 5; ++i) worker.post([&] { ++done; });
        held.open();
    }
    EXPECT_EQ(done.load(), 5);
}

TEST(PlatformWorkerThread, without_threads_each_job_runs_at_once_in_the_posting_thread) {
    pf::set_worker_threads(false);
    std::thread::id ran_on;
    int done = 0;
    {
        pf::worker_thread worker;
        EXPECT_FALSE(worker.has_thread());
        const auto n = worker.post([&] {
            ran_on = std::this_thread::get_id();
            ++done;
        });
        EXPECT_EQ(done, 1);
        EXPECT_TRUE(worker.has_run(n));
        worker.wait_all();
    }
    pf::set_worker_threads(true);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

} // namespace

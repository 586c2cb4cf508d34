/*
 * Runs a work function on its own thread and polls a shared slot from the event loop until the
 * thread marks it finished, then passes the stored error to the completion step.
 */
#include "ui/background_job.h"

#include <atomic>
#include <system_error>
#include <utility>

#include "worker/background_tasks.h"

namespace zelpan {

// What the work's thread hands back: its error is written before `finished` is set.
struct BackgroundJob::Slot {
  std::atomic<bool> finished{false};
  std::exception_ptr error;
};

BackgroundJob::BackgroundJob(WindowContext& ctx, int poll_ms)
    : ctx_(ctx), poll_ms_(poll_ms), poll_job_(ctx.scheduler()) {}

void BackgroundJob::start(Work work, Done done) {
  auto slot = std::make_shared<Slot>();
  try {
    // The thread gets copies, so `work` is still intact for the fallback below.
    start_background_thread([slot, work, stop = ctx_.closing_token()] {
      try {
        work(stop);
      } catch (...) {
        slot->error = std::current_exception();
      }
      // Pairs with the acquire load in poll(), which makes the error written above visible there.
      slot->finished.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    std::exception_ptr error;
    try {
      work(ctx_.closing_token());
    } catch (...) {
      error = std::current_exception();
    }
    done(error);
    return;
  }
  slot_ = std::move(slot);
  done_ = std::move(done);
  poll_job_.set(poll_ms_, [this] { poll(); });
}

void BackgroundJob::poll() {
  if (!slot_->finished.load(std::memory_order_acquire)) {
    poll_job_.set(poll_ms_, [this] { poll(); });
    return;
  }
  const std::exception_ptr error = slot_->error;
  // Slot and step are cleared before the call, so the step itself may start the next work.
  slot_.reset();
  const Done done = std::exchange(done_, nullptr);
  done(error);
}

}  // namespace zelpan

#include "Vizadera/engine/TTScrollbackRewrapJob.h"

#include "host/foundation/TTCriticalAssertion.h"
#include "host/foundation/TTMainQueue.h"

namespace {

uint64_t inFlight = 0;  // main thread only

}  // namespace

uint64_t TTScrollbackRewrapJob::threadsInFlight() { return inFlight; }

TTScrollbackRewrapJob::TTScrollbackRewrapJob(std::vector<Record> records, uint64_t columnCount,
                                             TTAmbiguousWidth widths)
    : records_(std::move(records)), columnCount_(columnCount), widths_(widths) {}

// Only when the main queue cannot take the job does its last owner go on its own thread, whose
// handle then detaches instead of waiting for itself.
TTScrollbackRewrapJob::~TTScrollbackRewrapJob() = default;

void TTScrollbackRewrapJob::start(const std::shared_ptr<TTScrollbackRewrapJob>& job, Arrival arrival) {
    job->arrival_ = std::move(arrival);
    ++inFlight;
    // The thread's owner moves into the main-queue call, so the thread keeps none once it has
    // handed the job over; the job is then released on the main thread.
    job->thread_ = TTThread(kThreadName, [owner = job]() mutable {
        owner->run();
        TTMainQueue::async([job = std::move(owner)] { job->arrive(); });
    });
}

void TTScrollbackRewrapJob::abandon() {
    cancel();
    arrival_ = nullptr;
}

void TTScrollbackRewrapJob::run() {
    uint64_t column = 0;
    for (uint64_t i = 0; i < records_.size(); ++i) {
        if (isCancelled()) break;
        Record& record = records_[i];
        record.wrappedLineOffsets.reset(TTBufferCreateWithUnitSize(sizeof(uint64_t), TTMultiLineBuffer::kOffsetsUnit));
        if (!record.wrappedLineOffsets)
            TTAllocationFailure("-[TTScrollbackTextStorage rewrappingThread:]", "TTScrollbackTextStorage", __LINE__,
                                "info->wrappedLineOffsets");
        column = record.block->wrapLineOffsets(record.wrappedLineOffsets.get(), columnCount_, column, widths_, true);
        record.endColumn = column;
        completed_.store(i + 1, std::memory_order_release);
    }
}

void TTScrollbackRewrapJob::arrive() {
    // The thread has handed over and is ending; joining also orders all it wrote before what
    // the main thread reads next.
    thread_.join();
    --inFlight;
    if (Arrival arrival = std::move(arrival_)) arrival(*this);
    releaseRecords();
}

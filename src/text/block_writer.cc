#include "text/block_writer.h"

#include <cerrno>
#include <new>
#include <utility>

#include "text/failure.h"
#include "text/interrupts.h"
#include "text/output_file.h"

#if defined(__linux__)
#include <fcntl.h>
#endif

namespace basz80 {

namespace {

// Allocates the disk space of `size` bytes at the stream's end before they are written.
// A file given its blocks this way holds no delayed allocation when it is renamed over
// an old listing, so ext4 has nothing to flush in the rename: for the 71 MB listing of
// 10^6 statements the rename went from 31-61 ms to 11 ms (strace), what is left being
// the old file's pages freed. Only a hint: where it fails (a pipe, a file system
// without it) the write goes on as before.
void allocate_ahead(std::FILE* file, std::size_t size) {
#if defined(__linux__)
  const int descriptor = fileno(file);
  const off_t at = ftello(file);
  if (descriptor >= 0 && at >= 0)
    (void)fallocate(descriptor, FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(size));
#else
  (void)file;
  (void)size;
#endif
}

}  // namespace

void write_block(std::FILE* file, const std::string& name, std::string_view bytes, std::string* copy) {
  allocate_ahead(file, bytes.size());
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0)
    throw CompileError("errore di scrittura su \"" + name + "\": " + describe_errno(errno), kNoLine);
  if (copy != nullptr) copy->append(bytes);
}

BlockWriter::BlockWriter(std::FILE* file, std::string name, std::string* copy)
    : file_(file), name_(std::move(name)), copy_(copy) {
  without_interrupts([this] { thread_ = std::thread(&BlockWriter::run, this); });
}

BlockWriter::~BlockWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  thread_.join();
}

Block BlockWriter::free_block(std::size_t capacity) {
  Block block;
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return queued_ < kInFlight || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    if (free_count_ > 0) block = std::move(free_[--free_count_]);
  }
  if (block.capacity < capacity) {
    void* data = std::realloc(block.data.get(), capacity);
    if (data == nullptr) throw std::bad_alloc();
    (void)block.data.release();
    block.data.reset(static_cast<char*>(data));
    block.capacity = capacity;
  }
  block.size = 0;
  return block;
}

void BlockWriter::write(Block block) {
  {
    const std::lock_guard lock(mutex_);
    queue_[(first_ + queued_) % kInFlight] = std::move(block);
    ++queued_;
  }
  work_.notify_one();
}

void BlockWriter::finish() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return queued_ == 0; });
  if (failure_) std::rethrow_exception(failure_);
}

void BlockWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return queued_ > 0 || stopping_; });
    if (stopping_) return;
    Block& block = queue_[first_];
    // After a failure the rest is dropped: the run fails, and the file is not kept.
    if (!failure_) {
      lock.unlock();
      std::exception_ptr failure;
      try {
        write_block(file_, name_, std::string_view(block.data.get(), block.size), copy_);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      failure_ = failure;
    }
    free_[free_count_++] = std::move(block);
    first_ = (first_ + 1) % kInFlight;
    --queued_;
    done_.notify_one();
  }
}

}  // namespace basz80

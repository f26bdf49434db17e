// A thread of its own that writes blocks of bytes to a stream, so that the thread that
// fills them goes on meanwhile. At most two blocks are on their way; a block written
// comes back to be filled again, so that no bytes are copied to hand one over.
//
// At 10^6 statements (a listing of 71 MB) the compiling thread spent 25-35 ms of a
// 0.2-0.3 s run in writes; now it waits 3-5 ms for them in all, and the median whole
// run is about 5 % shorter (0.277 s to 0.264 s, 60 runs each, alternated), at the edge
// of this machine's noise; the peak grows from 6.5 MB to 7.9 MB (bench/README.md).
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace basz80 {

struct FreeBytes {
  void operator()(char* p) const { std::free(p); }
};
/// Bytes in a malloc'd buffer, so that growing it can move pages instead of bytes.
using Bytes = std::unique_ptr<char, FreeBytes>;

/// A buffer and the number of its bytes in use.
struct Block {
  Bytes data;
  std::size_t capacity = 0;
  std::size_t size = 0;
};

/// Writes `bytes` to `file` and flushes it, then appends them to `copy` unless it is
/// null. Throws CompileError (no line) naming `name` when the write or the flush fails.
void write_block(std::FILE* file, const std::string& name, std::string_view bytes, std::string* copy);

class BlockWriter {
 public:
  /// Starts the thread, which does write_block(file, name, ..., copy) for each block in
  /// turn. Throws std::system_error when no thread can be started.
  BlockWriter(std::FILE* file, std::string name, std::string* copy);
  /// Stops the thread once the block it is writing is done; blocks not written yet are
  /// dropped. The stream is left alone from then on.
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  /// An empty block of at least `capacity` bytes, a written one when there is one.
  /// Waits while two blocks are on their way. Throws what a write before threw.
  Block free_block(std::size_t capacity);
  /// Hands the first `block.size` bytes of `block` over, to be written after the
  /// blocks handed over before; one call for each free_block.
  void write(Block block);
  /// Waits until every block handed over is written, or dropped after a failure;
  /// throws what the first failed write threw. The stream is idle afterwards.
  void finish();

 private:
  // Two rather than one: at 10^6 statements the waits for a free block went from 5-7 ms
  // to 3-5 ms (the thread is sometimes held up in the kernel), for 1 MB more of peak.
  static constexpr std::size_t kInFlight = 2;

  void run();

  std::FILE* file_;
  std::string name_;
  std::string* copy_;
  std::mutex mutex_;
  std::condition_variable work_;        // a block handed over, or the end
  std::condition_variable done_;        // a block written
  std::array<Block, kInFlight> queue_;  // a ring; its first block is the one being written
  std::size_t first_ = 0;
  std::size_t queued_ = 0;
  std::array<Block, kInFlight> free_;
  std::size_t free_count_ = 0;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::thread thread_;  // last, so that it starts once the rest is ready
};

}  // namespace basz80

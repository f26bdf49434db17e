// SIGINT, SIGTERM and SIGHUP, at once and deferred; each case in a death test, since
// each ends its process by the signal.
#include "text/interrupts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace basz80 {
namespace {

namespace fs = std::filesystem;

struct Row {
  int signal_number;
  int other;  // raised after it, while still deferred
  const char* message;
};
const Row kRows[] = {
    {SIGTERM, SIGINT, "interrotto dal segnale SIGTERM"},
    {SIGINT, SIGHUP, "interrotto dal segnale SIGINT"},
    {SIGHUP, SIGTERM, "interrotto dal segnale SIGHUP"},
};

class InterruptsDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temporary_ =
        fs::temp_directory_path() / ("basz80_interrupts_" + std::to_string(::getpid()) + "_" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { fs::remove(temporary_); }
  fs::path temporary_;
};

TEST_F(InterruptsDeathTest, ADeferredSignalIsKeptUntilTheRunEndsByIt) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.message);
    std::ofstream(temporary_) << "x";
    EXPECT_EXIT(
        {
          register_temporary(temporary_.string());
          {
            const DeferredInterrupts deferred;
            std::raise(row.signal_number);
            std::raise(row.other);
          }
          if (pending_interrupt() != row.signal_number) std::_Exit(2);
          if (!fs::exists(temporary_)) std::_Exit(3);
          try {
            throw_if_interrupted();
          } catch (const Interrupted& interrupted) {
            if (interrupted.what() != std::string(row.message)) std::_Exit(4);
            end_by_signal(interrupted.signal_number());
          }
          std::_Exit(1);
        },
        ::testing::KilledBySignal(row.signal_number), "");
    EXPECT_FALSE(fs::exists(temporary_));
  }
}

TEST_F(InterruptsDeathTest, OtherwiseASignalRemovesTheTemporariesAndEndsTheRunAtOnce) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.message);
    std::ofstream(temporary_) << "x";
    EXPECT_EXIT(
        {
          register_temporary(temporary_.string());
          { const DeferredInterrupts left_before; }
          std::raise(row.signal_number);
          std::_Exit(1);
        },
        ::testing::KilledBySignal(row.signal_number), "");
    EXPECT_FALSE(fs::exists(temporary_));
  }
}

TEST(Interrupts, NoSignalNoInterruption) {
  const DeferredInterrupts deferred;
  EXPECT_EQ(pending_interrupt(), 0);
  EXPECT_NO_THROW(throw_if_interrupted());
}

}  // namespace
}  // namespace basz80

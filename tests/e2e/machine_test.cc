// The runner itself, on hand-assembled bytes and on small pasmo listings, so that a
// failing e2e test can be blamed on the generated code and not on the machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "harness.h"
#include "z80_machine.h"

namespace basz80::e2e {
namespace {

TEST(Z80Machine, RunsToHaltWithPortsAndExactTStates) {
  const std::vector<std::uint8_t> code = {
      0x3E, 0x05,        // LD A,5          7
      0xD3, 0x07,        // OUT (7),A      11
      0xDB, 0x03,        // IN A,(3)       11
      0x32, 0x00, 0x80,  // LD (8000h),A   13
      0xDB, 0x03,        // IN A,(3)       11
      0x32, 0x01, 0x80,  // LD (8001h),A   13
      0x76,              // HALT            4
  };
  Z80Machine machine;
  machine.load(code);
  const std::vector<std::uint8_t> input = {0x42};
  machine.feed(3, input);
  machine.set_idle_input(0xAA);

  ASSERT_EQ(machine.run(1000), StopReason::halted);
  EXPECT_EQ(machine.tstates(), 70U);
  EXPECT_EQ(machine.pc(), 14U);  // PC stays on the HALT
  EXPECT_EQ(machine.ram()[0x8000], 0x42);
  EXPECT_EQ(machine.ram()[0x8001], 0xAA);  // queue empty: the idle value
  EXPECT_EQ(machine.port_writes(), (std::vector<PortAccess>{{7, 5}}));
  EXPECT_EQ(machine.port_reads(), (std::vector<PortAccess>{{3, 0x42}, {3, 0xAA}}));
  EXPECT_EQ(machine.run(1000), StopReason::halted);  // stays halted, costs nothing
  EXPECT_EQ(machine.tstates(), 70U);
}

TEST(Z80Machine, EndlessLoopStopsAtTheBudget) {
  const std::vector<std::uint8_t> code = {0x18, 0xFE};  // JR $ (12 T-states)
  Z80Machine machine;
  machine.load(code);
  EXPECT_EQ(machine.run(1000), StopReason::tstate_limit);
  EXPECT_EQ(machine.tstates(), 1008U);  // 84 jumps: the first total at or above 1000
}

TEST(Harness, AssemblesWithPasmoAndRuns) {
  const Outcome run = run_assembly(R"(        ORG 0
        LD SP,65000
        LD A,(value)
        CALL double
        LD (32768),A
        OUT (254),A
        HALT
double: ADD A,A
        RET
value:  DEFB 21
        END
)");
  ASSERT_TRUE(ran_to_halt(run));
  EXPECT_EQ(run.at(32768), 42);
  EXPECT_EQ(run.sp, 65000);
  EXPECT_EQ(run.outputs, (std::vector<PortAccess>{{254, 42}}));
}

TEST(Harness, ReportsWhatPasmoRejects) {
  const Outcome run = run_assembly("        LD Q,1\n        END\n");
  EXPECT_FALSE(run.halted());
  EXPECT_NE(run.failure.find("l'assemblatore rifiuta \"LD Q,1\""), std::string::npos) << run.failure;
}

}  // namespace
}  // namespace basz80::e2e

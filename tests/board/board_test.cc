/*
 * Runs small Z80 programs, given as machine code bytes, on the simulated board and checks the port
 * events, the reason for stopping and the faults. A Program supplies the image and the address
 * map, and each of its rows counts as one BASIC line, from 1, which is how a fault gets its line
 * number. Inputs and listeners are set up on the Board first; run() then executes the program,
 * calls the listeners as things happen and returns a RunResult. Times are in T-states, so the
 * expected figures are sums of instruction lengths.
 */
#include "board/board.h"

#include <gtest/gtest.h>

#include <csignal>
#include <new>

#include "test_board.h"

namespace basz80::board {
namespace {

using testing::fault_line;
using testing::Program;
using testing::Recorder;

// OUT (n),A takes 11 T-states; the port cycle is its last four, so the write lands on the
// instruction's eighth T-state.
const Program kTwoPorts({
    {0x3E, 0x05},  // LD A,5       7
    {0xD3, 0x01},  // OUT (1),A   11
    {0xD3, 0x01},  // OUT (1),A   11
    {0x3E, 0x80},  // LD A,80h     7
    {0xD3, 0x02},  // OUT (2),A   11
    {0x76},        // HALT         4
});

// The instructions add up to 7+11+11+7+11+4 = 51. The three OUTs start at 7, 18 and 36, and each
// write is stamped 8 later. The second write repeats the same value on the same port and must
// still be reported.
TEST(Board, OutEventsAtExactTStates) {
  Board board(kTwoPorts.map, kTwoPorts.image, {});
  Recorder recorder;
  board.add_listener(recorder);
  const RunResult result = board.run();
  EXPECT_EQ(result.reason, StopReason::halted);
  EXPECT_EQ(result.tstates, 51U);
  EXPECT_EQ(result.clock_hz, 4'000'000U);
  EXPECT_TRUE(result.faults.empty());
  const std::vector<PortEvent> expected = {{7 + 8, 1, 5}, {18 + 8, 1, 5}, {36 + 8, 2, 0x80}};
  EXPECT_EQ(recorder.outputs, expected);
}

TEST(Board, MemoryRunningOutInAListenerEndsTheRunWithTheException) {
  // A listener runs inside the emulator's callbacks, which no exception may cross.
  struct Greedy : BoardListener {
    int outputs = 0;
    void output(const PortEvent&) override {
      // Thrown at the second of the program's three writes: a final count of 2 shows that the
      // listener was not called again after the exception.
      if (++outputs == 2) throw std::bad_alloc();
    }
  } greedy;
  Board board(kTwoPorts.map, kTwoPorts.image, {});
  board.add_listener(greedy);
  // run() must pass on the listener's own exception, not turn it into a fault or a stop reason.
  EXPECT_THROW(board.run(), std::bad_alloc);
  EXPECT_EQ(greedy.outputs, 2);
}

TEST(Board, PortsAreEightBits) {
  // LD BC,1234h; LD A,7; OUT (C),A; IN A,(C); HALT
  const Program program({{0x01, 0x34, 0x12}, {0x3E, 0x07}, {0xED, 0x79}, {0xED, 0x78}, {0x76}});
  Board board(program.map, program.image, {});
  // B holds 12h and C holds 34h: the Z80 puts all of BC on the address bus, but just the low byte
  // may select the port, so input and output both use 34h.
  board.inputs().set_constant(0x34, 9);
  Recorder recorder;
  board.add_listener(recorder);
  board.run();
  ASSERT_EQ(recorder.outputs.size(), 1U);
  EXPECT_EQ(recorder.outputs[0].port, 0x34);
  ASSERT_EQ(recorder.inputs.size(), 1U);
  EXPECT_EQ(recorder.inputs[0].port, 0x34);
  EXPECT_EQ(recorder.inputs[0].value, 9);
}

// loop: IN A,(2); OUT (1),A; JR loop -- 34 T-states a turn; the IN reads on T-state 8 of
// its 11, so turn k reads at 34k + 8 and writes at 34k + 19.
const Program kEcho({{0xDB, 0x02}, {0xD3, 0x01}, {0x18, 0xFA}});

TEST(Board, InReadsTheValueInForce) {
  BoardConfig config;
  config.time_limit_seconds = 0.00005;  // 200 T-states: 6 turns
  Board board(kEcho.map, kEcho.image, config);
  // At 4 MHz a T-state is 250 ns: the changes fall on T-state 42 (turn 1 reads) and 109.
  board.inputs().add({{0, 2, 1}, {10'500, 2, 2}, {27'250, 2, 3}});
  Recorder recorder;
  board.add_listener(recorder);
  const RunResult result = board.run();
  EXPECT_EQ(result.reason, StopReason::time_limit);
  // The limit of 200 falls inside the JR of the sixth turn, which runs from 192 to 204: the
  // instruction is completed before the run stops.
  EXPECT_EQ(result.tstates, 204U);
  std::vector<int> values;
  for (const PortEvent& e : recorder.outputs) values.push_back(e.value);
  EXPECT_EQ(values, (std::vector<int>{1, 2, 2, 3, 3, 3}));
  EXPECT_EQ(recorder.inputs[1].tstate, 42U);
  EXPECT_EQ(recorder.inputs[3].tstate, 110U);
}

TEST(Board, UnsetPortReadsZero) {
  BoardConfig config;
  // At 4 MHz this is 40 T-states: enough for the first write, at 19, but not for the second, at
  // 53.
  config.time_limit_seconds = 0.00001;
  Board board(kEcho.map, kEcho.image, config);
  Recorder recorder;
  board.add_listener(recorder);
  board.run();
  ASSERT_FALSE(recorder.outputs.empty());
  EXPECT_EQ(recorder.outputs[0].value, 0);
}

TEST(Board, StopRequestEndsTheRun) {
  // Already set when the run begins. The board gets a pointer to it, so the variable must live as
  // long as the run; its type is the one a signal handler may write.
  volatile std::sig_atomic_t stop = 1;
  BoardConfig config;
  config.stop = &stop;
  Board board(kEcho.map, kEcho.image, config);
  const RunResult result = board.run();
  EXPECT_EQ(result.reason, StopReason::interrupted);
  // Some instructions run even so, which means the flag is not tested ahead of the first one; the
  // upper bound keeps the delay under 25 ms of simulated time.
  EXPECT_GT(result.tstates, 0U);
  EXPECT_LT(result.tstates, 100'000U);
}

TEST(Board, ClockSetsTheTimeLimit) {
  BoardConfig config;
  config.clock_mhz = 2.5;
  config.time_limit_seconds = 0.01;
  Board board(kEcho.map, kEcho.image, config);
  const RunResult result = board.run();
  EXPECT_EQ(result.clock_hz, 2'500'000U);
  EXPECT_GE(result.tstates, 25'000U);
  // 2.5 MHz for 0.01 s is 25000 T-states. The run ends with the instruction that reaches the
  // limit, and the longest in this loop takes 12, so the excess stays below 12.
  EXPECT_LT(result.tstates, 25'012U);
}

TEST(Board, RejectsClockAndTimeOutOfRange) {
  // Each pair has one value out of range, below or above, and the other acceptable, so a missing
  // check on either setting shows. The constructor must refuse it, before any run.
  for (const auto& [clock, time] : {std::pair{0.0, 1.0}, {2000.0, 1.0}, {4.0, 0.0}, {4.0, 20000.0}}) {
    BoardConfig config;
    config.clock_mhz = clock;
    config.time_limit_seconds = time;
    EXPECT_THROW(Board(kEcho.map, kEcho.image, config), CompileError);
  }
}

TEST(Board, Summary) {
  struct Case {
    StopReason reason;
    std::uint64_t tstates;
    const char* text;
  };
  // Seconds are cut to three decimals, not rounded: 6143999 cycles at 4 MHz are 1.53599975 s and
  // must print as 1.535. The exact cycle count follows, so short runs that print as 0.000 can
  // still be told apart.
  const Case cases[] = {
      {StopReason::halted, 51,
       "programma terminato (HALT) dopo 0.000 s di tempo simulato, 51 cicli di clock"},
      {StopReason::time_limit, 40'000'011,
       "tempo limite raggiunto dopo 10.000 s di tempo simulato, 40000011 cicli di clock"},
      {StopReason::interrupted, 6'143'999,
       "interrotto dall'utente dopo 1.535 s di tempo simulato, 6143999 cicli di clock"},
      {StopReason::fault, 4000, "fermato per un errore dopo 0.001 s di tempo simulato, 4000 cicli di clock"},
      {StopReason::write_failed, 80'000,
       "fermato per un errore di scrittura dopo 0.020 s di tempo simulato, 80000 cicli di clock"},
  };
  for (const Case& c : cases) {
    RunResult result;
    result.reason = c.reason;
    result.tstates = c.tstates;
    result.clock_hz = 4'000'000;
    EXPECT_EQ(format_summary(result), c.text);
  }
}

// Each faulty program, its map, and the message it must give.
struct FaultCase {
  const char* name;
  Program program;
  // In the order they are reported; an empty list means the run must give no fault at all.
  std::vector<std::string> messages;
  StopReason reason;
};

// Takes the program by value and returns the changed copy, so a table row can be written as one
// expression. Without a third argument the map has no stack_top.
Program with_variables(Program program, std::vector<NamedAddress> variables,
                       std::optional<std::uint32_t> stack_top = {}) {
  program.map.variables = std::move(variables);
  program.map.stack_top = stack_top;
  return program;
}

TEST(Board, FaultsNamedOnBasicLines) {
  // A variable placed on the code is blamed on the line that declares it, 14, but a plain write
  // into the code on the line that writes. For the stack and the variables, each PUSH takes two
  // bytes down from 8010h, so the eighth one writes at 8001h and meets y before x. The read of x
  // is only a warning: it comes once for two reads, and the program goes on to HALT.
  const FaultCase cases[] = {
      {"variable on the code",
       with_variables(Program({{0x3E, 0x01}, {0x32, 0x10, 0x00}, {0x76}}, 0x20), {{"fase", 0x10, 14}}),
       {"semaforo.bas:14: errore: la variabile \"fase\" sta sul codice: scrittura all'indirizzo 0010h"},
       StopReason::fault},
      {"write into the code",
       Program({{0x3E, 0x01}, {}, {0x32, 0x03, 0x00}, {0x76}}),
       {"semaforo.bas:3: errore: scrittura sul codice all'indirizzo 0003h"},
       StopReason::fault},
      {"runaway jump",
       Program({{0x3E, 0x01}, {0xC3, 0x00, 0x80}, {0x76}}),
       {"semaforo.bas:2: errore: il programma è uscito dal codice e ora esegue l'indirizzo 8000h"},
       StopReason::fault},
      {"stack into the variables",
       with_variables(Program({{0x31, 0x10, 0x80}, {0xF5, 0x18, 0xFD}}), {{"x", 0x8000, 1}, {"y", 0x8001, 1}},
                      0x8010),
       {"semaforo.bas:2: errore: lo stack è sceso fino alla variabile \"y\" (indirizzo 8001h)"},
       StopReason::fault},
      {"stack into the code",
       with_variables(Program({{0x31, 0x10, 0x00}, {0xF5, 0x18, 0xFD}}, 0x10), {}, 0x10),
       {"semaforo.bas:2: errore: lo stack è sceso fino al codice (indirizzo 000Fh)"},
       StopReason::fault},
      {"read before write, warned once",
       with_variables(
           Program({{0x3A, 0x00, 0x80}, {0x3A, 0x00, 0x80}, {0x32, 0x01, 0x80}, {0x3A, 0x01, 0x80}, {0x76}}),
           {{"x", 0x8000, 1}, {"y", 0x8001, 1}}),
       {"semaforo.bas:1: avviso: la variabile \"x\" è letta prima di ricevere un valore: all'accensione la "
        "RAM contiene valori a caso"},
       StopReason::halted},
      {"correct program",
       with_variables(Program({{0x31, 0x10, 0x80},
                               {0x3E, 0x05, 0x32, 0x00, 0x80},
                               {0xCD, 0x0C, 0x00},
                               {0x3A, 0x00, 0x80, 0x76},
                               {0x3A, 0x00, 0x80, 0xC9}}),
                      {{"x", 0x8000, 1}}, 0x8010),
       {},
       StopReason::halted},
  };
  for (const FaultCase& c : cases) {
    // The default configuration stops at the first error, which is why the erroneous rows expect
    // one message and StopReason::fault.
    Board board(c.program.map, c.program.image, {});
    Recorder recorder;
    board.add_listener(recorder);
    const RunResult result = board.run();
    std::vector<std::string> messages;
    for (const Fault& fault : result.faults) messages.push_back(fault_line(fault, "semaforo.bas"));
    EXPECT_EQ(messages, c.messages) << c.name;
    EXPECT_EQ(result.reason, c.reason) << c.name;
    // Listeners must be told of as many faults as the result holds, warnings included.
    EXPECT_EQ(recorder.faults.size(), result.faults.size()) << c.name;
  }
}

TEST(Board, WriteIntoCodeLeavesTheImageAlone) {
  const Program program({{0x3E, 0x01}, {0x32, 0x00, 0x00}, {0x76}});
  Board board(program.map, program.image, {});
  board.run();
  // A is 1 when the program writes at address 0, so 3Eh shows that the write was reported but not
  // carried out.
  EXPECT_EQ(board.memory()[0], 0x3E);
}

// Four bad writes give two messages: the second turn repeats the same lines and addresses. The
// loop can finish because the writes leave the code as it was.
TEST(Board, KeepGoingReportsEachFaultOnce) {
  // loop: LD (0),A; LD (1),A; DJNZ loop; HALT -- twice around
  const Program program({{0x06, 0x02}, {0x32, 0x00, 0x00}, {0x32, 0x01, 0x00}, {0x10, 0xF8}, {0x76}});
  BoardConfig config;
  config.keep_going = true;
  Board board(program.map, program.image, config);
  const RunResult result = board.run();
  EXPECT_EQ(result.reason, StopReason::halted);
  std::vector<std::string> messages;
  for (const Fault& fault : result.faults) messages.push_back(fault_line(fault, "p.bas"));
  EXPECT_EQ(messages,
            (std::vector<std::string>{"p.bas:2: errore: scrittura sul codice all'indirizzo 0000h",
                                      "p.bas:3: errore: scrittura sul codice all'indirizzo 0001h"}));
  // A run that goes on to HALT still counts as having errors, so the stop reason alone does not
  // tell whether it went well.
  EXPECT_TRUE(result.has_errors());
}

TEST(Board, RoutineWriteNamesTheCallerAndTheRoutine) {
  // line 1: CALL 0004h; line 2: HALT; padding; the routine at 4: LD (0),A; RET
  Program program({{0xCD, 0x04, 0x00}, {0x76}});
  // The two rows above fill bytes 0 to 3, so the appended routine starts at 4, the address the
  // CALL uses. Changing the length of either row would move it.
  program.image.insert(program.image.end(), {0x32, 0x00, 0x00, 0xC9});
  program.map.code.push_back({4, 8, 0, "_wait"});
  // Must grow together with the new entry, so that addresses 4 to 7 count as part of the program.
  program.map.code_end = 8;
  Board board(program.map, program.image, {});
  const RunResult result = board.run();
  ASSERT_EQ(result.faults.size(), 1U);
  EXPECT_EQ(fault_line(result.faults[0], "p.bas"),
            "p.bas:1: errore: scrittura sul codice all'indirizzo 0000h (nella routine _wait)");
}

// With no line set, the message starts with the program's own name and leaves out the file name,
// even though one is passed.
TEST(Board, FaultWithoutLineNamesTheProgram) {
  Fault fault;
  fault.text = "scrittura sul codice all'indirizzo 0000h";
  EXPECT_EQ(fault_line(fault, "p.bas"), "basz80: errore: scrittura sul codice all'indirizzo 0000h");
}

}  // namespace
}  // namespace basz80::board

namespace basz80::board {
namespace {

TEST(Board, RealtimeRunGivesTheSameResult) {
  BoardConfig config;
  config.time_limit_seconds = 0.02;
  config.realtime = true;
  Board board(kEcho.map, kEcho.image, config);
  testing::Recorder recorder;
  board.add_listener(recorder);
  const RunResult result = board.run();
  EXPECT_EQ(result.reason, StopReason::time_limit);
  // The limit is 80000 T-states. After 2352 full turns, 79968, one more turn starts, and its JR
  // runs from 79990 to 80002. That makes 2353 writes, one per turn, the same figures the loop
  // gives when not run in real time.
  EXPECT_EQ(result.tstates, 80'002U);
  EXPECT_EQ(recorder.outputs.size(), 2353U);
}

}  // namespace
}  // namespace basz80::board

namespace basz80::board {
namespace {

TEST(Board, RunsOnce) {
  Board board(kTwoPorts.map, kTwoPorts.image, {});
  board.run();
  // A board is good for one run: a second call must throw instead of going on from the state the
  // first one left.
  EXPECT_THROW(board.run(), std::logic_error);
}

}  // namespace
}  // namespace basz80::board

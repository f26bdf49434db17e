// Whole runs to the board as a careful user or an unlucky one meets them: how often pasmo
// runs, HEX files at the top of memory, runs at the same time, listings on devices, and
// outputs that would land on an input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "executable_run.h"

namespace basz80::test {
namespace {

// Runs the built executable on small programs in a scratch folder and checks its exit status, its
// messages and the files it leaves. A .bas source becomes a .msa listing, pasmo turns that into an
// image, and the image is written as HEX or binary or run in the simulator. The tests follow this
// path with good input, wrong input and awkward file names. What one step leaves for the next
// passes through files in dir_ and the BASZ80_PASMO variable, which puts a script in pasmo's
// place, so tests that loop over rows clear old outputs wherever they could be taken for new ones.
const fs::path kExamples = BASZ80_EXAMPLES_DIR;

// The fixture adds to the scratch folder a way to count pasmo's runs and a second reader for HEX
// files, srec_cat, so that HEX output is not judged by the program that wrote it.
class ToolchainRuns : public ScratchFolderTest {
 protected:
  // The environment belongs to the whole process: left set, BASZ80_PASMO would send the next test
  // to a script in this test's folder.
  void TearDown() override {
    unsetenv("BASZ80_PASMO");
    ScratchFolderTest::TearDown();
  }
  void copy_example(const std::string& name) {
    fs::copy_file(kExamples / (name + ".bas"), dir_ / (name + ".bas"), fs::copy_options::overwrite_existing);
  }
  // A pasmo that notes each run in runs.txt, then is the real one.
  void count_pasmo_runs() {
    // The script appends a line and then execs the real pasmo, so the arguments and the exit
    // status pass through untouched. Both paths are written out whole, because the script cannot
    // count on being started in dir_.
    write_file(dir_ / "pasmo-counting", "#!/bin/sh\necho run >> '" + (dir_ / "runs.txt").string() +
                                            "'\nexec '" BASZ80_TEST_PASMO "' \"$@\"\n");
    // The shell script must be executable to be started by its name.
    fs::permissions(dir_ / "pasmo-counting", fs::perms::owner_all);
    setenv("BASZ80_PASMO", (dir_ / "pasmo-counting").c_str(), 1);
  }
  // Reading also resets: the file is removed, so each call gives the runs since the call before.
  // Each run is one line, hence one line feed.
  int pasmo_runs() {
    const std::string runs = read_file(dir_ / "runs.txt");
    fs::remove(dir_ / "runs.txt");
    return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
  }
  // The memory srec_cat reads in an Intel HEX file, from address 0 to its last byte.
  std::string hex_as_binary(const std::string& hex_name) {
    // In the binary that srec_cat writes, the offset of a byte is its address, so a HEX file whose
    // last byte is at FFFFh gives 65536 bytes however few it holds. Its messages go to srec.txt,
    // to be shown if the command fails.
    const std::string command = "cd '" + dir_.string() + "' && srec_cat '" + hex_name +
                                "' -intel -o from_hex.bin -binary 2> srec.txt";
    EXPECT_EQ(std::system(command.c_str()), 0) << read_file(dir_ / "srec.txt");
    return read_file(dir_ / "from_hex.bin");
  }
};

// However many outputs are asked for, one assembly must serve them all, and --run must use that
// same image. A count of 2 would mean that an output went back to pasmo for itself.
TEST_F(ToolchainRuns, PasmoRunsOnceWhateverIsAskedOfIt) {
  copy_example("semaforo");
  count_pasmo_runs();
  const std::vector<std::vector<std::string>> asks = {
      {"--hex"},
      {"--bin"},
      {"--map"},
      {"--hex", "--bin"},
      {"--hex", "--map"},
      {"--hex", "--bin", "--map"},
      {"--run", "--time", "1"},
      {"--hex", "--bin", "--map", "--run", "--time", "1"},
  };
  // A copy of the row, since -w goes in front and the program's name at the end. The count is
  // taken after every run, which also clears it for the next row.
  for (std::vector<std::string> ask : asks) {
    SCOPED_TRACE(ask.front() + (ask.size() > 1 ? " " + ask[1] : ""));
    ask.insert(ask.begin(), "-w");
    ask.push_back("semaforo");
    const RunResult r = run(ask);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pasmo_runs(), 1);
  }
}

TEST_F(ToolchainRuns, HexFilesReachTheTopOfMemory) {
  // A program of n bytes at 65536 - n: its last byte is FFFFh.
  struct Row {
    const char* what;
    int bytes;
  };
  // The sizes sit around a record of 16 data bytes: below it, exactly one, one byte over, and two
  // full records with 8 bytes left.
  const Row rows[] = {{"one byte at FFFFh", 1},
                      {"one whole record", 16},
                      {"a last record of one byte", 17},
                      {"several records", 40}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string data;
    for (int i = 0; i < row.bytes; ++i) {
      if (i > 0) data += ',';
      // The bytes are 1, 2, 3 and so on, all different, so a byte lost or moved in the image shows
      // up.
      data += std::to_string(i + 1);
    }
    write_file(dir_ / "top.bas", "asm\r\n defb " + data + "\r\nendasm\r\n");
    // For 17 bytes the origin is 65519, which is FFEFh, and the last byte falls on FFFFh. One more
    // would pass the end of the address space, so an end address kept in 16 bits would wrap to 0
    // here.
    const RunResult r = run({"-w", "--hex", "--bin", "--org", std::to_string(65536 - row.bytes), "top"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string image = read_file(dir_ / "top.bin");
    ASSERT_EQ(image.size(), static_cast<std::size_t>(row.bytes));
    const std::string memory = hex_as_binary("top.hex");
    ASSERT_EQ(memory.size(), 65536U);
    // Compared inside EXPECT_TRUE, so a failure does not print binary data.
    EXPECT_TRUE(memory.substr(65536 - image.size()) == image);
    const std::string hex = read_file(dir_ / "top.hex");
    // The end-of-file record is 11 characters, and CR LF makes 13. It must close the file even
    // when the data reaches the last address.
    EXPECT_EQ(hex.substr(hex.size() - 13), ":00000001FF\r\n");
  }
}

TEST_F(ToolchainRuns, AnOrgInAnAsmBlockPutsItsBytesWherePasmoDoes) {
  // A sub placed by an asm block at 0100h, below the program's 8000h.
  write_file(dir_ / "low.bas",
             "rambottom 49152\r\nramtop 65000\r\nstart\r\ngosub s\r\nend\r\n"
             "asm\r\n org 0x100\r\ns: ld a,1\r\n out (1),a\r\n ret\r\nendasm\r\n");
  const RunResult r = run({"-w", "--hex", "--bin", "--run", "--org", "0x8000", "low"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "    0.000 s  porta   1  valore   1  01h  00000001  00000001");
  EXPECT_NE(r.out.find("programma terminato (HALT)"), std::string::npos) << r.out;
  // pasmo's binary runs from the lowest address it filled; the HEX has no records between.
  const std::string image = read_file(dir_ / "low.bin");
  // The program is seven bytes at 8000h, up to 8006h, and the image begins at 0100h, so its size
  // is 8007h - 0100h, the gap included.
  ASSERT_EQ(image.size(), 0x8007U - 0x100U);
  const std::string hex = read_file(dir_ / "low.hex");
  // The first record is the sub's five bytes at 0100h. The second is the main program: 31 E8 FD
  // loads SP with 65000, CD 00 01 calls 0100h and 76 is HALT. The records come in address order
  // although the sub stands last in the source.
  EXPECT_EQ(hex, ":050100003E01D301C91E\r\n:0780000031E8FDCD0001761F\r\n:00000001FF\r\n");
  const std::string memory = hex_as_binary("low.hex");
  // The two files count from different places: memory from address 0, the image from 0100h.
  // Address 8000h is therefore offset 8000h in one and 7F00h in the other.
  EXPECT_TRUE(memory.substr(0x100, 5) == image.substr(0, 5));
  EXPECT_TRUE(memory.substr(0x8000) == image.substr(0x8000 - 0x100));
}

// These programs are right but come close to what the simulator reports as faults, such as reading
// a byte that has no value yet. A check made stricter must still let them pass.
TEST_F(ToolchainRuns, CorrectProgramsRunWithoutFalseAlarms) {
  struct Row {
    const char* what;
    const char* source;
    const char* out;  // every OUT line, then the summary's first words
  };
  const Row rows[] = {
      // LD DE,(a) reads a and the byte after it, b, which the multiplication does not use.
      {"a multiplication of a variable whose neighbour has no value yet",
       "rambottom 49152\r\nramtop 65000\r\nstart\r\ndeclare a\r\ndeclare b\r\na = 3\r\n"
       "b = a * 2\r\noutput #1, b\r\nend\r\n",
       "    0.000 s  porta   1  valore   6  06h  00000110  00000110\nprogramma terminato (HALT)"},
      {"a division the same way",
       "rambottom 49152\r\nramtop 65000\r\nstart\r\ndeclare a\r\ndeclare b\r\na = 9\r\n"
       "b = a / 3\r\noutput #1, b\r\nend\r\n",
       "    0.000 s  porta   1  valore   3  03h  00000011  00000011\nprogramma terminato (HALT)"},
      // The stack comes down to 49154, just above b: a store into b is no push.
      {"a sub writing the top variable just below the stack",
       "rambottom 49152\r\nramtop 49156\r\nstart\r\ndeclare a\r\ndeclare b\r\na = 1\r\n"
       "gosub s\r\noutput #1, b\r\nend\r\nsub s\r\nb = 5\r\nendsub\r\n",
       "    0.000 s  porta   1  valore   5  05h  00000101  00000101\nprogramma terminato (HALT)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(dir_ / "ok.bas", row.source);
    const RunResult r = run({"-w", "--run", "ok"});
    EXPECT_EQ(r.status, 0);
    // With -w the warnings are off, so whatever appears on standard error here would be a false
    // alarm.
    EXPECT_EQ(r.err, "");
    // Just the beginning is compared, up to the summary's first words; the rest of the summary is
    // left free.
    EXPECT_EQ(r.out.substr(0, std::string(row.out).size()), row.out);
  }
}

TEST_F(ToolchainRuns, KeepGoingReportsFaultsInOrderAndKeepsTheStatus) {
  // A write into the code, then an OUT: the fault comes after the OUT before it.
  write_file(dir_ / "k.bas",
             "rambottom 49152\r\nramtop 65000\r\nstart\r\noutput #1, 1\r\nasm\r\n ld (0),a\r\nendasm\r\n"
             "output #1, 2\r\nend\r\n");
  // Both streams go into one file, because the order of the fault and the OUT lines is the point
  // and separate captures would lose it. The status is saved by echo, since std::system gives back
  // the status of the last command, which is echo itself. NO_COLOR keeps colour codes out of the
  // text compared.
  const std::string command = "cd '" + dir_.string() +
                              "' && NO_COLOR=1 '" BASZ80_EXE
                              "' -w --run --keep-going k > log.txt 2>&1; echo $? > status.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // With --keep-going a reported fault does not turn into a failing status.
  EXPECT_EQ(read_file(dir_ / "status.txt"), "0\n");
  const std::string log = read_file(dir_ / "log.txt");
  EXPECT_EQ(log.substr(0, log.find("programma terminato")),
            "    0.000 s  porta   1  valore   1  01h  00000001  00000001\n"
            "k.bas:6: errore: scrittura sul codice all'indirizzo 0000h\n"
            "    0.000 s  porta   1  valore   2  02h  00000010  00000010\n");
}

// The same finding is a warning while just the listing is made, and an error once the code would
// go to pasmo. -Wno-error=valore makes it a warning again, -Wno-valore silences it, and
// -Werror=valore makes it an error even for a listing alone.
TEST_F(ToolchainRuns, CodeThatDiffersFromItsLineDoesNotGoToTheBoard) {
  // x = 300 keeps only 300 - 256: the program would not do what the line says.
  write_file(dir_ / "cut.bas", "rambottom 32768\r\nramtop 65000\r\nstart\r\nx = 300\r\nend\r\n");
  const std::string warning =
      "cut.bas:4: avviso: il numero 300 non sta in un byte: il programma riceve 44 (valori da 0 a 255) "
      "[-Wvalore]";
  const std::string error =
      "cut.bas:4: errore: il numero 300 non sta in un byte: il programma riceve 44 (valori da 0 a 255) "
      "[-Wvalore] "
      "(non va alla scheda: il codice non fa quello che dice la riga; per assemblare lo stesso, "
      "-Wno-error=valore)";
  // image tells whether cut.hex must exist after the run. It is false in the first row too, where
  // nothing fails but no HEX was asked for.
  struct Row {
    std::vector<std::string> options;
    int status;
    std::string err;
    bool image;
  };
  const std::vector<Row> rows = {
      {{}, 0, warning + "\ncut.bas: 1 avviso\n", false},
      {{"--hex"}, 1, error + "\ncut.bas: 1 errore\n", false},
      {{"--run"}, 1, error + "\ncut.bas: 1 errore\n", false},
      {{"--hex", "-Wno-error=valore"}, 0, warning + "\ncut.bas: 1 avviso\n", true},
      {{"-Werror=valore"},
       1,
       "cut.bas:4: errore: il numero 300 non sta in un byte: il programma riceve 44 (valori da 0 a 255) "
       "[-Werror=valore]\ncut.bas: 1 errore\n",
       false},
      {{"--hex", "-Wno-valore"}, 0, "", true},
  };
  for (Row row : rows) {
    SCOPED_TRACE(row.options.empty() ? "listing" : row.options.front() + " " + row.options.back());
    // Files from the row before would otherwise pass for this row's, above all a cut.hex where
    // none may be written.
    fs::remove(dir_ / "cut.hex");
    fs::remove(dir_ / "cut.msa");
    row.options.push_back("cut");
    const RunResult r = run(row.options);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(fs::exists(dir_ / "cut.hex"), row.image);
    EXPECT_TRUE(fs::exists(dir_ / "cut.msa"));  // the listing is the user's, always written
  }
  // A warning about where things are in memory does not change the code: it goes on.
  write_file(dir_ / "mem.bas", "rambottom 32768\r\nramtop 65000\r\ndeclare a\r\na = 1\r\nend\r\n");
  const RunResult memory = run({"--hex", "mem"});
  EXPECT_EQ(memory.status, 0) << memory.err;
  // The warning's tag directly before the total shows that it was the only finding counted and
  // that it stayed a warning.
  EXPECT_NE(memory.err.find("[-Wmemoria]\nmem.bas: 1 avviso\n"), std::string::npos) << memory.err;
  EXPECT_TRUE(fs::exists(dir_ / "mem.hex"));
}

TEST_F(ToolchainRuns, EveryKindThatChangesTheCodeStopsTheWayToTheBoard) {
  struct Row {
    const char* kind;
    const char* lines;  // the example of --help, with what it needs around it
  };
  // Each source line sets off one kind, and the kind is also the word after -W in the message and
  // in the option that lets it through. A new kind that changes the code needs a row here.
  const Row rows[] = {
      {"valore", "x = 300\r\n"},
      {"operatori", "declare a\r\nx = a * 2 + 1\r\n"},
      {"confronto", "declare a\r\nif a >= 10\r\nendif\r\n"},
      {"ciclo", "for i = 10 to 1 step -1\r\nnext\r\n"},
      {"commento", "a = 1 ' uno\r\n"},
      {"registro", "output #1, c\r\n"},
      {"sconosciuta", "declare x\r\nouput #1, x\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    write_file(dir_ / "k.bas",
               std::string("rambottom 32768\r\nramtop 65000\r\nstart\r\n") + row.lines + "end\r\n");
    const RunResult r = run({"--hex", "k"});
    EXPECT_EQ(r.status, 1);
    // The tag must stand right before the note about the board, so the error is known to come from
    // this kind and not from another finding in the same program.
    EXPECT_NE(r.err.find(std::string("[-W") + row.kind + "] (non va alla scheda"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(std::string("per assemblare lo stesso, -Wno-error=") + row.kind + ")"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "k.hex"));
    // Kept a warning, the line goes on to pasmo, which takes it or says why not.
    const RunResult anyway = run({"--hex", std::string("-Wno-error=") + row.kind, "k"});
    EXPECT_EQ(anyway.err.find("(non va alla scheda"), std::string::npos) << anyway.err;
    // Status and file must agree: a HEX file exists exactly when the run succeeded. The next check
    // leaves a single excuse for failing, a refusal by pasmo itself.
    EXPECT_EQ(anyway.status == 0, fs::exists(dir_ / "k.hex")) << anyway.err;
    EXPECT_TRUE(anyway.status == 0 || anyway.err.find("l'assemblatore rifiuta") != std::string::npos)
        << anyway.err;
    // The next row expects no k.hex after its first run.
    fs::remove(dir_ / "k.hex");
  }
}

// Digits alone are read as decimal, so --org 8000 means 1F40h. The value is used as given and the
// warning shows both spellings for 8000h. An address marked with 0x or h is not questioned, nor
// are 32768, 256 and 0.
TEST_F(ToolchainRuns, ADecimalOrgThatLooksHexadecimalIsWarned) {
  copy_example("blink");
  struct Row {
    const char* org;
    const char* warning;  // the first line on standard error, or "" for none
  };
  const Row rows[] = {
      {"8000",
       "basz80: avviso: --org 8000 vale 8000 decimale (1F40h): per 8000h scrivere 0x8000 o 8000h "
       "[-Wmemoria]"},
      {"4000",
       "basz80: avviso: --org 4000 vale 4000 decimale (FA0h): per 4000h scrivere 0x4000 o 4000h "
       "[-Wmemoria]"},
      {"32768", ""},
      {"0x8000", ""},
      {"8000h", ""},
      {"256", ""},
      {"0", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.org);
    const RunResult r = run({"--bin", "--org", row.org, "blink"});
    // Only the first line is compared. When nothing was written, find gives npos and substr the
    // whole empty text, which matches the rows without a warning.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), row.warning);
  }
}

TEST_F(ToolchainRuns, RunsAtTheSameTimeEachAssembleTheirOwnProgram) {
  // Every run's listing is the same file, through a link: what one run assembles must
  // still be its own program when another has replaced that file meanwhile.
  constexpr int kPairs = 12;
  // The shared file is made first, so that every link has a target from the start.
  write_file(dir_ / "shared.msa", "");
  for (int i = 0; i < kPairs; ++i)
    for (const char* name : {"blink", "semaforo"}) {
      const fs::path folder = dir_ / (std::string(name) + std::to_string(i));
      fs::create_directories(folder);
      fs::copy_file(kExamples / (std::string(name) + ".bas"), folder / "p.bas");
      // p.msa is the name the listing of p.bas gets, so all 24 runs write through their links into
      // one file, half of them with another program. The HEX files stay apart, each in its own
      // folder.
      fs::create_symlink(dir_ / "shared.msa", folder / "p.msa");
    }
  std::vector<std::thread> runs;
  for (int i = 0; i < kPairs; ++i)
    for (const char* name : {"blink", "semaforo"}) {
      const fs::path folder = dir_ / (std::string(name) + std::to_string(i));
      // The folder is captured by value, because the loop's variable is gone before the thread is
      // done with it.
      runs.emplace_back([folder] {
        // The change of folder is made in the shell started for this run: the working directory
        // belongs to the whole process, and changing it here would move the other threads too.
        const std::string command = "cd '" + folder.string() + "' && '" BASZ80_EXE "' -w --hex p 2> err.txt";
        EXPECT_EQ(std::system(command.c_str()), 0) << read_file(folder / "err.txt");
      });
    }
  // All runs must have ended before their files are read, and a std::thread destroyed without a
  // join ends the process.
  for (std::thread& t : runs) t.join();
  for (const char* name : {"blink", "semaforo"}) {
    copy_example(name);
    // The expected HEX comes from a run on its own afterwards, with a listing that nobody shares.
    ASSERT_EQ(run({"-w", "--hex", name}).status, 0);
    const std::string expected = read_file(dir_ / (std::string(name) + ".hex"));
    for (int i = 0; i < kPairs; ++i)
      EXPECT_EQ(read_file(dir_ / (std::string(name) + std::to_string(i)) / "p.hex"), expected) << name << i;
  }
}

// An ordinary run gives the listing and the image to compare with. Its files are then removed, so
// what is found later was written by the later runs.
TEST_F(ToolchainRuns, AListingOnADeviceIsAssembledAsWritten) {
  copy_example("blink");
  ASSERT_EQ(run({"-w", "--bin", "blink"}).status, 0);
  const std::string listing = read_file(dir_ / "blink.msa");
  const std::string image = read_file(dir_ / "blink.bin");
  fs::remove(dir_ / "blink.msa");
  fs::remove(dir_ / "blink.bin");

  const RunResult to_stdout = run({"-w", "-o", "/dev/stdout", "--bin", "blink"});
  ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
  // Standard output must hold the listing and nothing else; a message mixed into it would spoil it
  // for a program reading it.
  EXPECT_TRUE(to_stdout.out == listing);
  EXPECT_TRUE(read_file(dir_ / "blink.bin") == image);
  fs::remove(dir_ / "blink.bin");

  // Reading /dev/null gives nothing back, so an equal image shows that pasmo was given the listing
  // itself and not what the device returns.
  const RunResult to_null = run({"-w", "-o", "/dev/null", "--bin", "blink"});
  ASSERT_EQ(to_null.status, 0) << to_null.err;
  EXPECT_TRUE(read_file(dir_ / "blink.bin") == image);
  EXPECT_FALSE(fs::exists(dir_ / "blink.msa"));
}

TEST_F(ToolchainRuns, NoOutputLandsOnAnInputOrAnotherOutput) {
  copy_example("blink");
  const std::string source = read_file(dir_ / "blink.bas");
  const std::string scenario = "0 0 1\n";
  write_file(dir_ / "scen.txt", scenario);
  // The links stand for names that differ while the file is the same: comparing the names as text
  // would not find that to-source is blink.bas.
  fs::create_symlink("blink.bas", dir_ / "to-source");
  fs::create_symlink("scen.txt", dir_ / "to-scenario");
  struct Row {
    std::vector<std::string> options;
    std::string message;  // after "basz80: errore: ", before ": nessun file è stato scritto"
  };
  // Three kinds of clash: an output on the source, an output on the scenario, and two outputs on
  // one file. Some names are not given but follow from the program's name, as blink.hex does in
  // the row with --hex and --vcd.
  const std::vector<Row> rows = {
      {{"--run", "--vcd", "blink.bas"}, "il file VCD \"blink.bas\" è il sorgente stesso"},
      {{"--run", "--svg", "blink.bas"}, "il file SVG \"blink.bas\" è il sorgente stesso"},
      {{"--run", "--vcd", "to-source"}, "il file VCD \"to-source\" è il sorgente stesso"},
      {{"-o", "to-source"}, "il listato \"to-source\" è il sorgente stesso"},
      {{"--run", "--input", "scen.txt", "--vcd", "scen.txt"},
       "il file VCD \"scen.txt\" è lo scenario stesso"},
      {{"--run", "--input", "scen.txt", "--svg", "to-scenario"},
       "il file SVG \"to-scenario\" è lo scenario stesso"},
      {{"--run", "--input", "to-scenario", "-o", "scen.txt"}, "il listato \"scen.txt\" è lo scenario stesso"},
      {{"-o", "x.hex", "--hex"}, "il file HEX \"x.hex\" è anche il listato"},
      {{"-o", "blink.map", "--map", "--bin"}, "la mappa \"blink.map\" è anche il listato"},
      {{"--hex", "--run", "--vcd", "blink.hex"}, "il file VCD \"blink.hex\" è anche il file HEX"},
      {{"--run", "--vcd", "w.out", "--svg", "w.out"}, "il file SVG \"w.out\" è anche il file VCD"},
  };
  for (Row row : rows) {
    SCOPED_TRACE(row.message);
    row.options.push_back("blink");
    const RunResult r = run(row.options);
    EXPECT_EQ(r.status, 1);
    // The whole of standard error is compared, so one clash gives one message and no warning
    // beside it.
    EXPECT_EQ(r.err, "basz80: errore: " + row.message + ": nessun file è stato scritto\n");
    EXPECT_EQ(read_file(dir_ / "blink.bas"), source);
    EXPECT_EQ(read_file(dir_ / "scen.txt"), scenario);
    // Not even the listing may be there: the names have to be checked before the first file is
    // written, or a refused run would leave some outputs behind.
    for (const char* written : {"blink.msa", "x.hex", "blink.hex", "blink.map", "w.out"})
      EXPECT_FALSE(fs::exists(dir_ / written)) << written;
  }
}

TEST_F(ToolchainRuns, WhatPasmoSaysIsOneSafeLine) {
  // An escape sequence in a rejected asm line, quoted back, must not reach the terminal.
  write_file(dir_ / "esc.bas", "asm\r\n ld a,\x1b[2J\r\nendasm\r\n");
  const RunResult esc = run({"-w", "--bin", "esc"});
  EXPECT_EQ(esc.status, 1);
  EXPECT_EQ(esc.err.find('\x1b'), std::string::npos) << esc.err;
  EXPECT_NE(esc.err.find("esc.bas:2: errore: l'assemblatore rifiuta \"ld a,\\x1b[2j\""), std::string::npos)
      << esc.err;

  // A pasmo that fails with megabytes of words: the message keeps their first lines.
  copy_example("blink");
  // yes repeats its line without end and head stops it after 20000000 bytes, so the script ends by
  // itself, with status 1.
  write_file(dir_ / "pasmo-loquace",
             "#!/bin/sh\nyes 'ERROR: something went wrong here' | head -c 20000000 >&2\nexit 1\n");
  fs::permissions(dir_ / "pasmo-loquace", fs::perms::owner_all);
  setenv("BASZ80_PASMO", (dir_ / "pasmo-loquace").c_str(), 1);
  const RunResult loud = run({"-w", "--hex", "blink"});
  EXPECT_EQ(loud.status, 1);
  // The flood is reduced to its text given once, without the ERROR: in front, on a single line.
  EXPECT_EQ(loud.err, "basz80: errore: l'assemblatore ha rifiutato il listato: something went wrong here\n");
}

// The folder is found before anything is written, so the listing is missing too, although its own
// name was free. The folder must be left in place, not replaced by the HEX file.
TEST_F(ToolchainRuns, AFolderInAnOutputsPlaceStaysAndNothingIsWritten) {
  copy_example("blink");
  fs::create_directory(dir_ / "blink.hex");
  const RunResult r = run({"--hex", "blink"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "basz80: errore: impossibile creare \"blink.hex\": è una cartella\n");
  EXPECT_TRUE(fs::is_directory(dir_ / "blink.hex"));
  EXPECT_FALSE(fs::exists(dir_ / "blink.msa"));
}

}  // namespace
}  // namespace basz80::test

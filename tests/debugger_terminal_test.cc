// basz80 --debug through a pipe: whole sessions, commands on standard input, the
// transcript on standard output compared whole.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "debugger_programs.h"

namespace basz80::test {
namespace {

struct Session {
  const char* name;
  const char* program;  ///< one of debugger_programs.h
  std::vector<std::string> options;
  const char* commands;
  const char* transcript;
};

class DebuggerTerminal : public ScratchFolderTest, public ::testing::WithParamInterface<Session> {};

TEST_P(DebuggerTerminal, TranscriptIsExact) {
  write_debugger_programs(dir_);
  std::vector<std::string> arguments = {"--debug"};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  arguments.push_back(GetParam().program);
  const RunResult r = run(arguments, GetParam().commands);
  EXPECT_EQ(r.out, GetParam().transcript);
  EXPECT_EQ(r.status, 0);
}

// wait 3 at 4 MHz: from the stop at its line (30 T) to the next line (33744 T) is
// 2 units of 16838 T and the 38 T of the load, the decrement, the call and the return.
const Session kSessions[] = {
    {"LineAndContinue",
     "w",
     {},
     R"(b 9
c
c
)",
     R"(w.bas:5  start
  inizio del programma
  tempo 0.000000 s, 0 cicli
(basz80) b 9
punto di arresto 1 alla riga 9
(basz80) c
w.bas:9  x = x + 1
  punto di arresto 1
  tempo 0.008448 s, 33795 cicli
  cambiate: x 1 (era 0)
  porta 1: 1  01h  00000001
(basz80) c
w.bas:11  end
  programma terminato (HALT)
  tempo 0.008465 s, 33860 cicli
  cambiate: x 2 (era 1)
(basz80) 
)"},
    {"StepOverWait",
     "w",
     {},
     R"(b 7
c
s
t
)",
     R"(w.bas:5  start
  inizio del programma
  tempo 0.000000 s, 0 cicli
(basz80) b 7
punto di arresto 1 alla riga 7
(basz80) c
w.bas:7  wait 3
  punto di arresto 1
  tempo 0.000007 s, 30 cicli
  cambiate: x 1 (era 0)
(basz80) s
w.bas:8  gosub accendi
  tempo 0.008436 s, 33744 cicli
(basz80) t
tempo 0.008436 s, 33744 cicli
(basz80) 
)"},
    {"IntoAndOutOfSub",
     "w",
     {},
     R"(b 8
c
e
w
r
r
)",
     R"(w.bas:5  start
  inizio del programma
  tempo 0.000000 s, 0 cicli
(basz80) b 8
punto di arresto 1 alla riga 8
(basz80) c
w.bas:8  gosub accendi
  punto di arresto 1
  tempo 0.008436 s, 33744 cicli
  cambiate: x 1 (era 0)
(basz80) e
w.bas:13  output #1, x
  tempo 0.008440 s, 33761 cicli
(basz80) w
  #0  riga 13 nella sub accendi: output #1, x
  #1  riga 8 nel programma principale: gosub accendi
(basz80) r
w.bas:9  x = x + 1
  tempo 0.008448 s, 33795 cicli
  porta 1: 1  01h  00000001
(basz80) r
la riga 9 non è in una sub: non c'è un gosub a cui tornare
(basz80) 
)"},
    {"PortBit",
     "porta",
     {},
     R"(b porta 1 bit 1
c
c
)",
     R"(porta.bas:3  start
  inizio del programma
  tempo 0.000000 s, 0 cicli
(basz80) b porta 1 bit 1
punto di arresto 1 sul bit 1 della porta 1
(basz80) c
porta.bas:8  x = 2
  punto di arresto 1: il bit 1 della porta 1 è cambiato alla riga 7
  tempo 0.000024 s, 98 cicli
  cambiate: x 3 (era 0)
  porta 1: 3  03h  00000011
(basz80) c
porta.bas:10  end
  programma terminato (HALT)
  tempo 0.000036 s, 146 cicli
  cambiate: x 2 (era 3)
  porta 1: 2  02h  00000010  (era 3)
(basz80) 
)"},
    {"PortWhole",
     "porta",
     {},
     R"(b porta 1
c
c
c
)",
     R"(porta.bas:3  start
  inizio del programma
  tempo 0.000000 s, 0 cicli
(basz80) b porta 1
punto di arresto 1 sulla porta 1
(basz80) c
porta.bas:6  x = 3
  punto di arresto 1: la porta 1 è cambiata alla riga 5
  tempo 0.000013 s, 54 cicli
  cambiate: x 1 (era 0)
  porta 1: 1  01h  00000001
(basz80) c
porta.bas:8  x = 2
  punto di arresto 1: la porta 1 è cambiata alla riga 7
  tempo 0.000024 s, 98 cicli
  cambiate: x 3 (era 1)
  porta 1: 3  03h  00000011  (era 1)
(basz80) c
porta.bas:10  end
  punto di arresto 1: la porta 1 è cambiata alla riga 9
  tempo 0.000035 s, 142 cicli
  cambiate: x 2 (era 3)
  porta 1: 2  02h  00000010  (era 3)
(basz80) 
)"},
    {"VariableWatch",
     "porta",
     {},
     R"(o x
c
c
d 1
c
)",
     R"(porta.bas:3  start
  inizio del programma
  tempo 0.000000 s, 0 cicli
(basz80) o x
punto di arresto 1 sulla variabile x
(basz80) c
porta.bas:5  output #1, x
  punto di arresto 1: la variabile x è cambiata alla riga 4
  tempo 0.000007 s, 30 cicli
  cambiate: x 1 (era 0)
(basz80) c
porta.bas:7  output #1, x
  punto di arresto 1: la variabile x è cambiata alla riga 6
  tempo 0.000018 s, 74 cicli
  cambiate: x 3 (era 1)
  porta 1: 1  01h  00000001
(basz80) d 1
tolto il punto di arresto 1
(basz80) c
porta.bas:10  end
  programma terminato (HALT)
  tempo 0.000036 s, 146 cicli
  cambiate: x 2 (era 3)
  porta 1: 2  02h  00000010  (era 1)
(basz80) 
)"},
    {"FaultOnItsLine",
     "giu",
     {},
     R"(c
v
c
)",
     R"(giu.bas:4  start
  inizio del programma
  tempo 0.000000 s, 0 cicli
(basz80) c
giu.bas:9  gosub giu
  fermato per un errore: lo stack è sceso fino alla variabile "x" (indirizzo 8000h)
  tempo 0.000209 s, 837 cicli
  cambiate: x 19 (era 0)
(basz80) v
  x = 19  13h  00010011
(basz80) c
il programma è finito: si possono ancora vedere variabili, porte e tempo (q per uscire)
(basz80) 
)"},
    {"WriteIntoTheCode",
     "scrive",
     {},
     "c\nw\n",
     "scrive.bas:3  start\n  inizio del programma\n  tempo 0.000000 s, 0 cicli\n(basz80) c\n"
     "scrive.bas:6  ld (0),a\n  fermato per un errore: scrittura sul codice all'indirizzo 0000h\n"
     "  tempo 0.000010 s, 43 cicli\n  cambiate: x 1 (era 0)\n(basz80) w\n"
     "  #0  riga 6 nel programma principale: ld (0),a\n(basz80) \n"},
    {"LeavingTheCode",
     "esce",
     {},
     "c\n",
     "esce.bas:3  start\n  inizio del programma\n  tempo 0.000000 s, 0 cicli\n(basz80) c\n"
     "esce.bas:6  jp 4000h\n  fermato per un errore: il programma è uscito dal codice e ora esegue "
     "l'indirizzo "
     "4000h\n  tempo 0.000011 s, 44 cicli\n  cambiate: x 1 (era 0)\n(basz80) \n"},
    {"ScenarioWhileStepping",
     "tasto",
     {"--input", "tasto.txt"},
     R"(s
s
s
s
p
)",
     R"(tasto.bas:3  start
  inizio del programma
  tempo 0.000000 s, 0 cicli
(basz80) s
tasto.bas:4  input #2, k
  tempo 0.000002 s, 10 cicli
(basz80) s
tasto.bas:5  wait 2
  tempo 0.000008 s, 34 cicli
(basz80) s
tasto.bas:6  input #2, k
  tempo 0.004227 s, 16910 cicli
(basz80) s
tasto.bas:7  end
  tempo 0.004233 s, 16934 cicli
  cambiate: k 5 (era 0)
(basz80) p
  porta 2 (ingresso): 5  05h  00000101
(basz80) 
)"},
    {"CommandsAndMistakes",
     "w",
     {},
     R"(b 2
b 99
b accendi
b nessuno
ferma porta 300
o y
b
d 9
d
zz
l
elenca 13
v
q
c
)",
     R"(w.bas:5  start
  inizio del programma
  tempo 0.000000 s, 0 cicli
(basz80) b 2
punto di arresto 1 alla riga 5 (la riga 2 non ha codice)
(basz80) b 99
nessuna riga con codice dalla riga 99 in poi
(basz80) b accendi
punto di arresto 2 su accendi, riga 13
(basz80) b nessuno
"nessuno" non è una riga, una sub o un'etichetta del programma
(basz80) ferma porta 300
si scrive: ferma porta P, oppure ferma porta P bit N (N da 0 a 7)
(basz80) o y
"y" non è una variabile del programma
(basz80) b
  punto di arresto 1 alla riga 5 (la riga 2 non ha codice)
  punto di arresto 2 su accendi, riga 13
(basz80) d 9
nessun punto di arresto "9" (b per l'elenco)
(basz80) d
tolti tutti i punti di arresto
(basz80) zz
comando sconosciuto "zz" (h per l'elenco dei comandi)
(basz80) l
     1  rambottom 32768
     2  ramtop 65535
     3  declare x
     4  declare k
=>   5  start
     6  x = 1
     7  wait 3
     8  gosub accendi
     9  x = x + 1
(basz80) elenca 13
     9  x = x + 1
    10  input #2, k
    11  end
    12  sub accendi
    13  output #1, x
    14  endsub
(basz80) v
  x = 0  00h  00000000
  k = 0  00h  00000000
(basz80) q
)"},
    {"EmptyLineRepeats",
     "w",
     {},
     R"(s


)",
     R"(w.bas:5  start
  inizio del programma
  tempo 0.000000 s, 0 cicli
(basz80) s
w.bas:6  x = 1
  tempo 0.000002 s, 10 cicli
(basz80) 
w.bas:7  wait 3
  tempo 0.000007 s, 30 cicli
  cambiate: x 1 (era 0)
(basz80) 
w.bas:8  gosub accendi
  tempo 0.008436 s, 33744 cicli
(basz80) 
)"},
};

INSTANTIATE_TEST_SUITE_P(Sessions, DebuggerTerminal, ::testing::ValuesIn(kSessions),
                         [](const ::testing::TestParamInfo<Session>& info) { return info.param.name; });

TEST_F(ScratchFolderTest, DebuggerFaultIsAlsoAMessageOnItsLine) {
  write_file(dir_ / "giu.bas", kDeepStack);
  const RunResult r = run({"--debug", "giu"}, "c\n");
  EXPECT_EQ(
      r.err,
      "giu.bas:8: avviso: la variabile \"x\" è letta prima di ricevere un valore: all'accensione la RAM "
      "contiene valori a caso\n"
      "giu.bas:9: errore: lo stack è sceso fino alla variabile \"x\" (indirizzo 8000h)\n");
}

TEST_F(ScratchFolderTest, DebuggerHelpNamesEveryCommand) {
  write_file(dir_ / "w.bas", kWaitAndSub);
  const RunResult r = run({"--debug", "w"}, "aiuto\n");
  for (const char* word : {"s, passo", "e, entra", "r, ritorna", "c, continua", "b, ferma RIGA", "o, osserva",
                           "d, togli", "l, elenca", "v, variabili", "p, porte", "t, tempo", "w, dove",
                           "reg, registri", "h, aiuto", "q, esci"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// Stops on a sub, a port bit and a variable, then a continue to the end: the program
// ends at the very T-state of --run, so the stops took back every instruction they caught.
TEST_F(ScratchFolderTest, DebuggerStopsLeaveTheTimingOfTheRun) {
  fs::copy_file(fs::path(BASZ80_EXAMPLES_DIR) / "semaforo.bas", dir_ / "semaforo.bas");
  const RunResult plain = run({"--run", "semaforo"});
  EXPECT_NE(
      plain.out.find("programma terminato (HALT) dopo 4.580 s di tempo simulato, 18321945 cicli di clock\n"),
      std::string::npos);
  const RunResult r =
      run({"--debug", "semaforo"}, "b fase\nb porta 1 bit 0\no durata\nc\nc\nc\nc\nc\nc\nd\nc\n");
  EXPECT_NE(r.out.find("  programma terminato (HALT)\n  tempo 4.580486 s, 18321945 cicli\n"),
            std::string::npos)
      << r.out;
  const RunResult trace = run({"--trace", "semaforo"});
  EXPECT_NE(
      trace.out.find("programma terminato (HALT) dopo 4.580 s di tempo simulato, 18321945 cicli di clock\n"),
      std::string::npos);
}

// Ctrl-C while the program runs pauses it at the prompt; the session goes on.
TEST_F(ScratchFolderTest, DebuggerInterruptPausesARunningProgram) {
  fs::copy_file(fs::path(BASZ80_EXAMPLES_DIR) / "blink.bas", dir_ / "blink.bas");
  int to_child[2];
  int from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(127);
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[1]);
    close(from_child[0]);
    setenv("NO_COLOR", "1", 1);
    execl(BASZ80_EXE, BASZ80_EXE, "--debug", "--time", "10000", "blink", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  // Reads until `text` has come, the output ends or ten seconds pass without a byte.
  std::string out;
  auto read_until = [&](const std::string& text) {
    char chunk[4096];
    while (out.find(text) == std::string::npos) {
      pollfd fd{from_child[0], POLLIN, 0};
      if (poll(&fd, 1, 10'000) <= 0) break;
      const ssize_t n = read(from_child[0], chunk, sizeof chunk);
      if (n <= 0) break;
      out.append(chunk, static_cast<std::size_t>(n));
    }
  };
  read_until("(basz80) ");
  ASSERT_EQ(write(to_child[1], "c\n", 2), 2);
  read_until("(basz80) c\n");
  kill(pid, SIGINT);
  read_until("fermato a richiesta");
  ASSERT_EQ(write(to_child[1], "q\n", 2), 2);
  close(to_child[1]);
  read_until("\x04");  // to the end
  close(from_child[0]);
  int status = 0;
  for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10'000);
  if (waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_NE(out.find("  fermato a richiesta\n  tempo "), std::string::npos) << out;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace basz80::test

#include "debugger/terminal.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "board/inputs.h"
#include "debugger/describe.h"
#include "text/diagnostic.h"
#include "text/number_reader.h"

namespace basz80::debugger {

namespace {

// Set by Ctrl-C while the program runs: the run pauses at the next look.
volatile std::sig_atomic_t g_pause_requested = 0;
extern "C" void request_pause(int) { g_pause_requested = 1; }

struct Command {
  const char* brief;
  const char* name;
  const char* arguments;  ///< as aiuto shows them after the name
  const char* what;
};

// The commands, their two names and their line of aiuto; a command with several forms
// has a row for each.
constexpr Command kCommands[] = {
    {"s", "passo", "", "esegue la riga e si ferma alla prossima (wait e gosub in un passo solo)"},
    {"e", "entra", "", "come passo, ma entra nella sub di un gosub"},
    {"r", "ritorna", "", "esegue fino alla fine della sub e si ferma dopo il suo gosub"},
    {"c", "continua", "", "esegue fino a un punto di arresto o alla fine del programma"},
    {"b", "ferma", "RIGA", "punto di arresto su una riga (o sulla prima riga con codice dopo)"},
    {"b", "ferma", "SUB", "punto di arresto sulla prima riga di una sub o di un'etichetta"},
    {"b", "ferma", "porta P", "si ferma quando un'uscita cambia la porta P"},
    {"b", "ferma", "porta P bit N", "si ferma quando cambia il bit N (da 0 a 7) della porta P"},
    {"b", "ferma", "", "elenca i punti di arresto"},
    {"o", "osserva", "VAR", "si ferma quando cambia il valore della variabile VAR"},
    {"d", "togli", "[N]", "toglie il punto di arresto N; senza numero li toglie tutti"},
    {"l", "elenca", "[RIGA]", "le righe del sorgente attorno alla riga corrente (o a RIGA)"},
    {"v", "variabili", "", "il valore di ogni variabile"},
    {"p", "porte", "", "il valore delle porte scritte e di quelle d'ingresso"},
    {"t", "tempo", "", "il tempo simulato"},
    {"w", "dove", "", "la catena dei gosub fino alla riga corrente"},
    {"reg", "registri", "", "i registri dello Z80"},
    {"h", "aiuto", "", "questo elenco"},
    {"q", "esci", "", "termina la sessione"},
};

// The long name of the command `word` names, or "" when none.
std::string command_named(const std::string& word) {
  for (const Command& c : kCommands)
    if (word == c.brief || word == c.name) return c.name;
  if (word == "?" || word == "help") return "aiuto";
  return "";
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

class Dialogue {
 public:
  Dialogue(Engine& engine, const SourceText& source, board::CheckedStream& out,
           const TerminalSettings& settings)
      : engine_(engine), source_(source), out_(out), settings_(settings) {}

  void show(const Stop& stop) { out_.write(describe_stop(stop, engine_, source_, settings_.style)); }

  // Runs one command; false when the session ends.
  bool execute(const std::vector<std::string>& words) {
    const std::string command = command_named(words[0]);
    const std::vector<std::string> args(words.begin() + 1, words.end());
    if (command.empty()) {
      out_.line("comando sconosciuto \"" + escape_control_bytes(words[0]) +
                "\" (h per l'elenco dei comandi)");
    } else if (command == "esci") {
      return false;
    } else if (command == "passo") {
      go(Goal::over);
    } else if (command == "entra") {
      go(Goal::into);
    } else if (command == "ritorna") {
      if (engine_.frames().size() < 2 && !engine_.ended()) {
        out_.line("la riga " + std::to_string(engine_.line()) +
                  " non è in una sub: non c'è un gosub a cui tornare");
      } else {
        go(Goal::out);
      }
    } else if (command == "continua") {
      go(Goal::proceed);
    } else if (command == "ferma") {
      set_break(args);
    } else if (command == "osserva") {
      set_watch(args);
    } else if (command == "togli") {
      remove(args);
    } else if (command == "elenca") {
      list(args);
    } else if (command == "variabili") {
      out_.write(describe_variables(engine_));
    } else if (command == "porte") {
      out_.write(describe_ports(engine_, settings_.style));
    } else if (command == "tempo") {
      out_.line("tempo " + time_text(engine_.tstates(), engine_.clock_hz()));
    } else if (command == "dove") {
      out_.write(describe_frames(engine_, source_));
    } else if (command == "registri") {
      out_.write(describe_registers(engine_.board().registers()));
    } else if (command == "aiuto") {
      out_.write(terminal_help());
    }
    return true;
  }

 private:
  void go(Goal goal) {
    if (engine_.ended()) {
      out_.line("il programma è finito: si possono ancora vedere variabili, porte e tempo (q per uscire)");
      return;
    }
    engine_.go(goal);
    std::optional<Stop> stop = engine_.run([] { return g_pause_requested != 0; });
    if (!stop) stop = engine_.pause();
    show(*stop);
  }

  static std::optional<long> number(const std::string& text, long low, long high) {
    const std::optional<std::int64_t> n = read_integer(text, Spelling::decimal);
    if (!n || *n < low || *n > high) return std::nullopt;
    return static_cast<long>(*n);
  }

  void set_break(const std::vector<std::string>& args) {
    if (args.empty()) {
      out_.write(describe_breakpoints(engine_));
      return;
    }
    if (args[0] == "porta") {
      std::uint8_t port = 0;
      std::uint8_t bit = 0;
      const bool has_bit = args.size() == 4 && args[2] == "bit";
      if ((args.size() != 2 && !has_bit) || !board::parse_byte(args[1], port) ||
          (has_bit && (!board::parse_byte(args[3], bit) || bit > 7))) {
        out_.line("si scrive: ferma porta P, oppure ferma porta P bit N (N da 0 a 7)");
        return;
      }
      out_.line(describe_breakpoint(engine_.break_on_port(port, has_bit ? bit : -1)));
      return;
    }
    if (args.size() != 1) {
      out_.line("si scrive: ferma RIGA, ferma SUB oppure ferma porta P [bit N]");
      return;
    }
    if (const std::optional<long> line = number(args[0], 1, 1L << 30)) {
      if (const std::optional<Breakpoint> b = engine_.break_at_line(*line)) {
        out_.line(describe_breakpoint(*b));
      } else {
        out_.line("nessuna riga con codice dalla riga " + std::to_string(*line) + " in poi");
      }
      return;
    }
    if (const std::optional<Breakpoint> b = engine_.break_at_sub(args[0])) {
      out_.line(describe_breakpoint(*b));
    } else {
      out_.line("\"" + escape_control_bytes(args[0]) +
                "\" non è una riga, una sub o un'etichetta del programma");
    }
  }

  void set_watch(const std::vector<std::string>& args) {
    if (args.size() != 1) {
      out_.line("si scrive: osserva VARIABILE");
      return;
    }
    if (const std::optional<Breakpoint> b = engine_.watch(args[0])) {
      out_.line(describe_breakpoint(*b));
    } else {
      out_.line("\"" + escape_control_bytes(args[0]) + "\" non è una variabile del programma");
    }
  }

  void remove(const std::vector<std::string>& args) {
    if (args.empty()) {
      engine_.remove_all({Breakpoint::Kind::line, Breakpoint::Kind::sub, Breakpoint::Kind::port,
                          Breakpoint::Kind::variable});
      out_.line("tolti tutti i punti di arresto");
      return;
    }
    const std::optional<long> id = number(args[0], 1, 1L << 30);
    if (args.size() != 1 || !id || !engine_.remove(static_cast<int>(*id))) {
      out_.line("nessun punto di arresto \"" + escape_control_bytes(args[0]) + "\" (b per l'elenco)");
      return;
    }
    out_.line("tolto il punto di arresto " + args[0]);
  }

  void list(const std::vector<std::string>& args) {
    std::int64_t around = engine_.line();
    if (!args.empty()) {
      const std::optional<long> line = number(args[0], 1, 1L << 30);
      if (!line) {
        out_.line("si scrive: elenca, oppure elenca RIGA");
        return;
      }
      around = *line;
    }
    out_.write(describe_listing(source_, around, engine_.line()));
  }

  Engine& engine_;
  const SourceText& source_;
  board::CheckedStream& out_;
  const TerminalSettings& settings_;
};

}  // namespace

std::string terminal_help() {
  std::string text = "Comandi (forma breve e forma lunga):\n";
  for (const Command& c : kCommands) {
    std::string row =
        std::string("  ") + c.brief + ", " + c.name + (*c.arguments != '\0' ? " " : "") + c.arguments;
    row.resize(std::max<std::size_t>(row.size() + 2, 27), ' ');
    text += row + c.what + "\n";
  }
  return text + "Una riga vuota ripete l'ultimo comando. Ctrl-C ferma il programma in esecuzione.\n";
}

void run_terminal(Engine& engine, const SourceText& source, std::FILE* in, board::CheckedStream& out,
                  const TerminalSettings& settings) {
  // Ctrl-C pauses a running program and is ignored at the prompt, for the whole session.
  struct PauseOnInterrupt {
    void (*previous)(int) = std::signal(SIGINT, request_pause);
    ~PauseOnInterrupt() { std::signal(SIGINT, previous == SIG_ERR ? SIG_DFL : previous); }
  } pause_on_interrupt;
  Dialogue dialogue(engine, source, out, settings);
  dialogue.show(engine.start());
  std::vector<std::string> last;
  for (;;) {
    out.write("(basz80) ");
    out.flush();
    if (out.error() != 0) return;
    std::string line;
    int ch = 0;
    while ((ch = std::fgetc(in)) != EOF && ch != '\n') line += static_cast<char>(ch);
    if (ch == EOF && line.empty()) {
      out.line("");
      return;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A Ctrl-C at the prompt is forgotten; one from here on pauses the command's run.
    g_pause_requested = 0;
    if (settings.echo) {
      // Out before the command runs, so that whoever drives the pipe sees it taken.
      out.line(escape_control_bytes(line));
      out.flush();
    }
    std::vector<std::string> words = words_of(line);
    if (words.empty()) words = last;
    if (words.empty()) continue;
    // Only the commands that run the program are repeated by an empty line.
    const std::string name = command_named(words[0]);
    if (name == "passo" || name == "entra" || name == "ritorna" || name == "continua" || name == "elenca")
      last = words;
    if (!dialogue.execute(words)) return;
  }
}

}  // namespace basz80::debugger

// Lines that compile without a murmur and do something else than meant: each is told
// once, on its line, and the programs that get them right stay silent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/compile.h"
#include "warning_rows.h"

namespace basz80 {
namespace {

// Memory, two variables and start: the lines of a mistake begin at line 6.
const std::vector<std::string> kFrame = {"rambottom 32768", "ramtop 65000", "declare a", "declare x",
                                         "start"};

struct Mistake {
  const char* name;
  bool framed;  ///< the lines follow kFrame
  std::vector<std::string> lines;
  std::vector<std::string> warnings;
};

std::string source_of(const Mistake& m) {
  return test::source_text(m.framed ? kFrame : std::vector<std::string>{}, m.lines);
}

const std::vector<Mistake>& mistakes() {
  static const std::vector<Mistake> table = {
      // for VAR = START to LIMIT with START above LIMIT
      {"count_down",
       true,
       {"for i = 8 to 1", "next", "end"},
       {"prog.bas:6: avviso: il for conta solo in avanti: i vale 8, 9, … 255, 0, 1 e il ciclo gira 250 "
        "volte; per contare all'indietro, contare in avanti con un'altra variabile e calcolare da quella i "
        "(\"for j = 0 to 7\" e nel ciclo \"i = 8 - j\"), oppure far scendere i a mano con if e goto "
        "[-Wciclo]"}},
      {"count_down_to_zero",
       true,
       {"for i = 255 to 0", "next", "end"},
       {"prog.bas:6: avviso: il for conta solo in avanti: i vale 255, 0 e il ciclo gira 2 volte; per contare "
        "all'indietro, contare in avanti con un'altra variabile e calcolare da quella i (\"for j = 0 to "
        "255\" e nel ciclo \"i = 255 - j\"), oppure far scendere i a mano con if e goto [-Wciclo]"}},
      {"count_down_near_the_top",
       true,
       {"for i = 254 to 2", "next", "end"},
       {"prog.bas:6: avviso: il for conta solo in avanti: i vale 254, 255, 0, 1, 2 e il ciclo gira 5 volte; "
        "per contare all'indietro, contare in avanti con un'altra variabile e calcolare da quella i (\"for j "
        "= 0 to 252\" e nel ciclo \"i = 254 - j\"), oppure far scendere i a mano con if e goto [-Wciclo]"}},
      {"count_down_from_a_constant",
       false,
       {"rambottom 32768", "static alto = 8", "declare i", "start", "for i = alto to 3", "next", "end"},
       {"prog.bas:5: avviso: il for conta solo in avanti: i vale 8, 9, … 255, 0, 1, … 3 e il ciclo gira 252 "
        "volte; per contare all'indietro, contare in avanti con un'altra variabile e calcolare da quella i "
        "(\"for j = 0 to 5\" e nel ciclo \"i = alto - j\"), oppure far scendere i a mano con if e goto "
        "[-Wciclo]"}},
      // A ";" comment after the limit stays out of the code: the loop counts the same.
      {"count_down_with_a_comment",
       true,
       {"for i = 8 to 1 ; giù", "next", "end"},
       {"prog.bas:6: avviso: il for conta solo in avanti: i vale 8, 9, … 255, 0, 1 e il ciclo gira 250 "
        "volte; per contare all'indietro, contare in avanti con un'altra variabile e calcolare da quella i "
        "(\"for j = 0 to 7\" e nel ciclo \"i = 8 - j\"), oppure far scendere i a mano con if e goto "
        "[-Wciclo]"}},
      // With step the step warning says it all.
      {"count_down_with_step",
       true,
       {"for i = 10 to 1 step -1", "next", "end"},
       {"prog.bas:6: avviso: \"step\" non esiste nel dialetto e viene ignorato: il ciclo conta sempre in "
        "avanti di 1 (da 10 conta 10, 11, … 255, 0, 1); per contare all'indietro usare un'altra variabile "
        "che scende [-Wciclo]"}},

      // for inside a for on the same variable
      {"same_variable_never_ends",
       true,
       {"for i = 1 to 3", "for i = 1 to 5", "next", "next", "end"},
       {"prog.bas:7: avviso: for i dentro il ciclo for i della riga 6: il ciclo interno lascia i a 6, e "
        "quello esterno, che esce solo se arriva al suo next con i a 3, ricomincia ogni volta e non finisce "
        "più; per il ciclo interno usare un'altra variabile (\"for j = 1 to 5\") [-Wciclo]"}},
      {"same_variable_runs_once",
       true,
       {"for i = 1 to 6", "for i = 1 to 5", "next", "next", "end"},
       {"prog.bas:7: avviso: for i dentro il ciclo for i della riga 6: il ciclo interno lascia i a 6, il "
        "limite di quello esterno, che così gira una volta sola; per il ciclo interno usare un'altra "
        "variabile (\"for j = 1 to 5\") [-Wciclo]"}},
      // Inside an if the inner loop may not run at all: no count is promised.
      {"same_variable_inside_an_if",
       true,
       {"for i = 1 to 3", "if a = 1", "for i = 1 to 5", "next", "endif", "next", "end"},
       {"prog.bas:8: avviso: for i dentro il ciclo for i della riga 6: i due cicli contano con la stessa "
        "variabile, e quello interno cambia il conto di quello esterno; per il ciclo interno usare "
        "un'altra variabile (\"for j = 1 to 5\") [-Wciclo]"}},
      // j counts the loop between them: the advice takes another name.
      {"same_variable_two_levels_out",
       true,
       {"for i = 1 to 3", "for j = 1 to 2", "for i = 1 to 4", "next", "next", "next", "end"},
       {"prog.bas:8: avviso: for i dentro il ciclo for i della riga 6: il ciclo interno lascia i a 5, e "
        "quello esterno, che esce solo se arriva al suo next con i a 3, ricomincia ogni volta e non finisce "
        "più; per il ciclo interno usare un'altra variabile (\"for k = 1 to 4\") [-Wciclo]"}},
      // Deeper than the loops compared one by one.
      {"same_variable_deep",
       true,
       {"for v1 = 1 to 2",
        "for v2 = 1 to 2",
        "for v3 = 1 to 2",
        "for v4 = 1 to 2",
        "for v5 = 1 to 2",
        "for v6 = 1 to 2",
        "for v7 = 1 to 2",
        "for v8 = 1 to 2",
        "for v9 = 1 to 2",
        "for v10 = 1 to 2",
        "for v9 = 1 to 3",
        "for v2 = 1 to 2",
        "next",
        "next",
        "next",
        "next",
        "next",
        "next",
        "next",
        "next",
        "next",
        "next",
        "next",
        "next",
        "end"},
       {"prog.bas:16: avviso: for v9 dentro il ciclo for v9 della riga 14: il ciclo interno lascia v9 a 4, "
        "e quello esterno, che esce solo se arriva al suo next con v9 a 2, ricomincia ogni volta e non "
        "finisce più; per il ciclo interno usare un'altra variabile (\"for j = 1 to 3\") [-Wciclo]",
        "prog.bas:17: avviso: for v2 dentro il ciclo for v2 della riga 7: il ciclo interno lascia v2 a 3, e "
        "quello esterno, che esce solo se arriva al suo next con v2 a 2, ricomincia ogni volta e non "
        "finisce più; per il ciclo interno usare un'altra variabile (\"for j = 1 to 2\") [-Wciclo]"}},

      // wait 0
      {"wait_zero",
       true,
       {"wait 0", "end"},
       {"prog.bas:6: avviso: wait 0 non è un'attesa nulla: il conteggio scende di uno prima della chiamata, "
        "diventa 255 e l'attesa dura 255 unità, circa 1,07 secondi a 4 MHz; per non aspettare togliere la "
        "riga, per l'attesa più breve scrivere \"wait 1\" [-Wvalore]"}},
      {"wait_zero_in_hexadecimal",
       true,
       {"wait &h00", "end"},
       {"prog.bas:6: avviso: \"&h00\" vale 0, e wait 0 non è un'attesa nulla: il conteggio scende di uno "
        "prima della chiamata, diventa 255 e l'attesa dura 255 unità, circa 1,07 secondi a 4 MHz; per non "
        "aspettare togliere la riga, per l'attesa più breve scrivere \"wait 1\" [-Wvalore]"}},
      {"wait_constant_zero",
       false,
       {"rambottom 32768", "ramtop 65000", "static niente = 0", "start", "wait niente", "end"},
       {"prog.bas:5: avviso: la costante \"niente\" vale 0, e wait 0 non è un'attesa nulla: il conteggio "
        "scende di uno prima della chiamata, diventa 255 e l'attesa dura 255 unità, circa 1,07 secondi a 4 "
        "MHz; per non aspettare togliere la riga, per l'attesa più breve scrivere \"wait 1\" [-Wvalore]"}},

      // A label or a sub used as a variable
      {"label_written_by_input",
       true,
       {"giro:", "input #0, giro", "goto giro"},
       {"prog.bas:7: avviso: \"giro\" è un'etichetta (riga 6), non una variabile: il programma scrive sopra "
        "il proprio codice, all'indirizzo dell'etichetta; per una variabile scegliere un altro nome e "
        "dichiararla con \"declare\" [-Wregistro]"}},
      {"label_written_by_rotate",
       true,
       {"giro:", "rotate giro, l", "goto giro"},
       {"prog.bas:7: avviso: \"giro\" è un'etichetta (riga 6), non una variabile: il programma scrive sopra "
        "il proprio codice, all'indirizzo dell'etichetta; per una variabile scegliere un altro nome e "
        "dichiararla con \"declare\" [-Wregistro]"}},
      {"label_read",
       true,
       {"giro:", "x = giro", "goto giro"},
       {"prog.bas:7: avviso: \"giro\" è un'etichetta (riga 6), non una variabile: il programma usa al posto "
        "del valore il byte basso dell'indirizzo dell'etichetta; per una variabile scegliere un altro nome e "
        "dichiararla con \"declare\" [-Wregistro]"}},
      {"label_sent_to_a_port",
       true,
       {"giro:", "output #1, giro", "goto giro"},
       {"prog.bas:7: avviso: \"giro\" è un'etichetta (riga 6), non una variabile: il programma usa al posto "
        "del valore il byte basso dell'indirizzo dell'etichetta; per una variabile scegliere un altro nome e "
        "dichiararla con \"declare\" [-Wregistro]"}},
      {"label_multiplied",
       true,
       {"giro:", "x = giro * 2", "goto giro"},
       {"prog.bas:7: avviso: \"giro\" è un'etichetta (riga 6), non una variabile: il programma usa al posto "
        "del valore l'indirizzo dell'etichetta; per una variabile scegliere un altro nome e dichiararla con "
        "\"declare\" [-Wregistro]"}},
      {"sub_read",
       true,
       {"gosub lampo", "end", "sub lampo", "x = 1", "endsub", "sub altro", "x = lampo", "endsub"},
       {"prog.bas:12: avviso: \"lampo\" è il nome di una sub (riga 8), non una variabile: il programma usa "
        "al "
        "posto del valore il byte basso dell'indirizzo della sub; per una variabile scegliere un altro nome "
        "e dichiararla con \"declare\" [-Wregistro]"}},
      // Defined after the use: the use is told as a name never declared, the definition
      // says what that line does.
      {"label_defined_after_the_write",
       true,
       {"input #0, giro", "giro:", "goto giro"},
       {"prog.bas:6: avviso: \"giro\" non è una variabile dichiarata né una costante: l'assemblatore lo "
        "cerca "
        "come etichetta e, se non c'è, rifiuta la riga; per una variabile scrivere prima \"declare giro\" "
        "[-Wsimbolo]",
        "prog.bas:7: avviso: il nome \"giro\" è già usato come variabile alla riga 6, senza declare: lì il "
        "programma scrive sopra il proprio codice, all'indirizzo di questa etichetta; per la variabile "
        "scegliere un altro nome e dichiararla con \"declare\" [-Wregistro]"}},
      {"sub_defined_after_the_write",
       true,
       {"rotate lampo, l", "gosub lampo", "end", "sub lampo", "endsub"},
       {"prog.bas:6: avviso: \"lampo\" non è una variabile dichiarata né una costante: l'assemblatore lo "
        "cerca come etichetta e, se non c'è, rifiuta la riga; per una variabile scrivere prima \"declare "
        "lampo\" [-Wsimbolo]",
        "prog.bas:9: avviso: il nome \"lampo\" è già usato come variabile alla riga 6, senza declare: lì il "
        "programma scrive sopra il proprio codice, all'indirizzo di questa sub; per la variabile scegliere "
        "un altro nome e dichiararla con \"declare\" [-Wregistro]"}},

      // Parentheses after a name. The gosub that names the sub as meant is right.
      {"parentheses_after_a_sub",
       true,
       {"gosub lampo", "end", "sub lampo()", "endsub"},
       {"prog.bas:8: avviso: le parentesi non vanno dopo il nome della sub: l'assemblatore rifiuterà la "
        "riga; "
        "scrivere \"sub lampo\" [-Wstruttura]"}},
      {"parentheses_after_a_sub_and_its_call",
       true,
       {"gosub lampo()", "end", "sub lampo()", "endsub"},
       {"prog.bas:6: avviso: le parentesi non vanno dopo il nome della sub: l'assemblatore rifiuterà la "
        "riga; "
        "scrivere \"gosub lampo\" [-Wstruttura]",
        "prog.bas:8: avviso: le parentesi non vanno dopo il nome della sub: l'assemblatore rifiuterà la "
        "riga; "
        "scrivere \"sub lampo\" [-Wstruttura]"}},
      {"parameters",
       true,
       {"gosub beep(3)", "end", "sub beep(x)", "endsub"},
       {"prog.bas:6: avviso: le parentesi non vanno dopo il nome della sub: l'assemblatore rifiuterà la "
        "riga; "
        "scrivere \"gosub beep\" (una sub non ha parametri: i valori passano nelle variabili) [-Wstruttura]",
        "prog.bas:8: avviso: le parentesi non vanno dopo il nome della sub: l'assemblatore rifiuterà la "
        "riga; "
        "scrivere \"sub beep\" (una sub non ha parametri: i valori passano nelle variabili) [-Wstruttura]"}},
      {"parentheses_in_a_label",
       true,
       {"giro():", "goto giro"},
       {"prog.bas:6: avviso: le parentesi non vanno nel nome dell'etichetta: l'assemblatore rifiuterà la "
        "riga; scrivere \"giro:\" [-Wstruttura]"}},
      {"parentheses_after_a_goto",
       true,
       {"giro:", "goto giro()"},
       {"prog.bas:7: avviso: le parentesi non vanno dopo il nome dell'etichetta: l'assemblatore rifiuterà la "
        "riga; scrivere \"goto giro\" [-Wstruttura]"}},

      // Names that begin with a digit
      {"label_beginning_with_a_digit",
       true,
       {"1prova:", "goto 1prova"},
       {"prog.bas:6: avviso: il nome dell'etichetta \"1prova\" comincia con una cifra: l'assemblatore prende "
        "\"1\" per un numero di riga e definisce l'etichetta \"prova\", non \"1prova\"; un nome comincia con "
        "una lettera, per esempio \"prova1\" [-Wstruttura]",
        "prog.bas:7: avviso: il nome \"1prova\" comincia con una cifra: l'assemblatore rifiuterà la riga; un "
        "nome comincia con una lettera, per esempio \"prova1\" [-Wstruttura]"}},
      {"sub_beginning_with_a_digit",
       true,
       {"gosub 2x", "end", "sub 2x", "endsub"},
       {"prog.bas:6: avviso: il nome \"2x\" comincia con una cifra: l'assemblatore rifiuterà la riga; un "
        "nome "
        "comincia con una lettera, per esempio \"x2\" [-Wstruttura]",
        "prog.bas:8: avviso: il nome della sub \"2x\" comincia con una cifra: l'assemblatore prende \"2\" "
        "per "
        "un numero di riga e definisce la sub \"x\", non \"2x\"; un nome comincia con una lettera, per "
        "esempio \"x2\" [-Wstruttura]"}},
      // The digits and a register's name: pasmo refuses "1b:".
      {"label_of_a_digit_and_a_register",
       true,
       {"1b:", "end"},
       {"prog.bas:6: avviso: il nome dell'etichetta \"1b\" comincia con una cifra: l'assemblatore rifiuterà "
        "la riga; un nome comincia con una lettera, per esempio \"b1\" [-Wstruttura]"}},
      {"label_of_digits",
       true,
       {"50:", "end"},
       {"prog.bas:6: avviso: il nome dell'etichetta \"50\" è un numero: l'assemblatore rifiuterà la riga; un "
        "nome comincia con una lettera, per esempio \"riga50\" [-Wstruttura]"}},
      // Once "etichetta mai definita" at the end; the line says more.
      {"target_read_as_a_number",
       true,
       {"goto 10h", "end"},
       {"prog.bas:6: avviso: goto 10h salta all'indirizzo 16: per l'assemblatore \"10h\" è un numero, non un "
        "nome; un nome comincia con una lettera, per esempio \"h10\" [-Wstruttura]"}},
      {"constant_beginning_with_a_digit",
       false,
       {"rambottom 32768", "static 3k = 5", "declare x", "start", "x = 3k", "end"},
       {"prog.bas:2: avviso: il nome della costante \"3k\" comincia con una cifra: l'assemblatore prende "
        "\"3\" "
        "per un numero di riga e definisce la costante \"k\", non \"3k\"; un nome comincia con una lettera, "
        "per esempio \"k3\" [-Wstruttura]"}},
  };
  return table;
}

TEST(Mistakes, EachIsToldOnItsLine) {
  for (const Mistake& m : mistakes()) {
    SCOPED_TRACE(m.name);
    test::expect_warnings(source_of(m), m.warnings);
  }
}

TEST(Mistakes, NeverChangeTheListing) {
  for (const Mistake& m : mistakes()) {
    SCOPED_TRACE(m.name);
    test::expect_same_listing_without_warnings(source_of(m));
  }
}

// The loops, waits, labels and subs of programs written as the manual asks.
TEST(Mistakes, CorrectProgramsAreSilent) {
  const std::vector<std::pair<const char*, std::string>> programs = {
      {"keyboard",
       "rem Scansione di una tastiera di 3 righe e 4 colonne\r\n"
       "rambottom 32768\r\n"
       "ramtop 65535\r\n"
       "static righe = 3\r\n"
       "declare riga\r\n"
       "declare colonna\r\n"
       "declare tasto\r\n"
       "declare conta\r\n"
       "start\r\n"
       "inizio:\r\n"
       "conta = 0\r\n"
       "for riga = 1 to righe\r\n"
       "  for colonna = 1 to 4\r\n"
       "    gosub leggi\r\n"
       "    wait 1\r\n"
       "  next colonna\r\n"
       "next riga\r\n"
       "output #1, conta\r\n"
       "if conta = 0\r\n"
       "  goto inizio\r\n"
       "endif\r\n"
       "end\r\n"
       "sub leggi\r\n"
       "  input #2, tasto\r\n"
       "  if tasto # 0\r\n"
       "    gosub conta_tasto\r\n"
       "  endif\r\n"
       "endsub\r\n"
       "sub conta_tasto\r\n"
       "  conta = conta + 1\r\n"
       "  gosub lampeggia\r\n"
       "endsub\r\n"
       "sub lampeggia\r\n"
       "  output #3, 255\r\n"
       "  wait 1\r\n"
       "  output #3, 0\r\n"
       "endsub\r\n"},
      {"loops_one_after_another",
       "rambottom 32768\r\n"
       "ramtop 65535\r\n"
       "declare i\r\n"
       "declare j\r\n"
       "declare x\r\n"
       "start\r\n"
       "for i = 0 to 255\r\n"
       "  output #1, i\r\n"
       "next\r\n"
       "for i = 5 to 5\r\n"
       "  output #1, i\r\n"
       "next\r\n"
       "rem da 8 a 1, contando in avanti\r\n"
       "for j = 0 to 7\r\n"
       "  x = 8 - j\r\n"
       "  output #2, x\r\n"
       "next\r\n"
       "wait 255\r\n"
       "end\r\n"},
      {"count_down_by_hand",
       "rambottom 32768\r\n"
       "ramtop 65535\r\n"
       "declare i\r\n"
       "start\r\n"
       "i = 8\r\n"
       "giu:\r\n"
       "  output #1, i\r\n"
       "  wait 10\r\n"
       "  i = i - 1\r\n"
       "  if i # 0\r\n"
       "    goto giu\r\n"
       "  endif\r\n"
       "end\r\n"},
      {"deep_loops_closed_and_opened_again",
       "rambottom 32768\r\n"
       "ramtop 65535\r\n"
       "start\r\n"
       "for v1 = 1 to 2\r\nfor v2 = 1 to 2\r\nfor v3 = 1 to 2\r\nfor v4 = 1 to 2\r\nfor v5 = 1 to 2\r\n"
       "for v6 = 1 to 2\r\nfor v7 = 1 to 2\r\nfor v8 = 1 to 2\r\nfor v9 = 1 to 2\r\nfor v10 = 1 to 2\r\n"
       "next\r\nnext\r\nnext\r\nnext\r\nnext\r\nnext\r\nnext\r\nnext\r\nnext\r\nnext\r\n"
       "for v1 = 1 to 2\r\nfor v2 = 1 to 2\r\nfor v3 = 1 to 2\r\nfor v4 = 1 to 2\r\nfor v5 = 1 to 2\r\n"
       "for v6 = 1 to 2\r\nfor v7 = 1 to 2\r\nfor v8 = 1 to 2\r\nfor v9 = 1 to 2\r\nfor v10 = 1 to 2\r\n"
       "next\r\nnext\r\nnext\r\nnext\r\nnext\r\nnext\r\nnext\r\nnext\r\nnext\r\nnext\r\n"
       "end\r\n"},
      {"labels_and_subs_with_digits_at_the_end",
       "rambottom 32768\r\n"
       "ramtop 65535\r\n"
       "declare giri\r\n"
       "declare tempo\r\n"
       "start\r\n"
       "tempo = 0\r\n"
       "giro1:\r\n"
       "  gosub beep2\r\n"
       "  wait tempo\r\n"
       "  giri = giri + 1\r\n"
       "  if giri # 3\r\n"
       "    goto giro1\r\n"
       "  endif\r\n"
       "end\r\n"
       "sub beep2\r\n"
       "  output #1, giri\r\n"
       "endsub\r\n"},
  };
  for (const auto& [name, source] : programs) {
    SCOPED_TRACE(name);
    const CompileResult result = compile_text(source);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.warnings, std::vector<std::string>{});
  }
}

// A variable is written as its address: a name that begins with a digit never reaches
// the assembler, and works.
TEST(Mistakes, VariableBeginningWithADigitIsFine) {
  const CompileResult result = compile_text(
      "rambottom 32768\r\nramtop 65535\r\ndeclare 3a\r\nstart\r\n3a = 1\r\noutput #1, 3a\r\nend\r\n");
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.warnings, std::vector<std::string>{});
}

}  // namespace
}  // namespace basz80

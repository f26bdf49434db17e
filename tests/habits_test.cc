// The habits of other languages: each mistake that a programmer used to another BASIC,
// to C or to Python writes, told on its own line with what this dialect writes instead,
// and no other warning on that line; the listing the same with warnings on and off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "driver/compile.h"
#include "warning_rows.h"

namespace basz80 {
namespace {

// Memory set, five variables, start (8 lines): the mistakes start on line 9.
const std::vector<std::string> kHeader = {"rambottom 32768", "ramtop 65000",  "declare a", "declare b",
                                          "declare conta",   "declare tasto", "declare x", "start"};

// One mistake as a table row: the lines that make it and what the compiler has to say about them.
// The tests below read the same row in different ways (the warning text, the listing, the kind
// named in the text, the flag on the diagnostic), so a new row has to hold for each of them.
struct Habit {
  // Handed to SCOPED_TRACE in the loops, so a failed check names its row. Without it a failure
  // would point only at the shared line inside the loop.
  const char* name;
  std::vector<std::string> lines;  ///< after kHeader
  // The complete texts, from the "prog.bas:9: avviso:" prefix to the closing "[-W...]" tag. Each
  // row has to hold exactly one: the silencing test takes front(), which needs an entry, and the
  // board test expects a single diagnostic.
  std::vector<std::string> warnings;
  // Compared with the code_differs flag of the reported diagnostic. It is false only for
  // string_of_one_small_letter: there "a" is read as 97, the same code that 'a' gives, so the
  // mistake does not alter the value.
  bool stops_the_board;  ///< on the way to the board the warning is an error
};

std::string source_of(const Habit& h) { return test::source_text(kHeader, h.lines); }

// The table shared by the loops below; a row added here is picked up by each of them without
// further registration. The reference stays valid for the whole run, so the loops can hold
// references to rows without copying them.
const std::vector<Habit>& habits() {
  static const std::vector<Habit> table = {
      {"add_assign",
       {"conta += 1", "end"},
       {"prog.bas:9: avviso: \"+=\" non esiste nel dialetto: basz80 legge \"conta +\" come il nome di "
        "un'altra variabile, e conta non cambia; scrivere \"conta = conta + 1\" [-Woperatori]"},
       true},
      {"subtract_assign_a_sum",
       {"conta -= a + 1", "end"},
       {"prog.bas:9: avviso: \"-=\" non esiste nel dialetto: basz80 legge \"conta -\" come il nome di "
        "un'altra variabile, e conta non cambia; scrivere \"t = a + 1\" e poi \"conta = conta - t\" "
        "[-Woperatori]"},
       true},
      {"and_assign",
       {"conta &= 15", "end"},
       {"prog.bas:9: avviso: \"&=\" non esiste nel dialetto: basz80 legge \"conta &\" come il nome di "
        "un'altra variabile, e conta non cambia; scrivere \"conta = conta and 15\" [-Woperatori]"},
       true},
      {"increment",
       {"conta++", "end"},
       {"prog.bas:9: avviso: riga ignorata: \"++\" non esiste nel dialetto; per aumentare conta di uno si "
        "scrive \"conta = conta + 1\" [-Woperatori]"},
       true},
      {"decrement",
       {"conta--", "end"},
       {"prog.bas:9: avviso: riga ignorata: \"--\" non esiste nel dialetto; per diminuire conta di uno si "
        "scrive \"conta = conta - 1\" [-Woperatori]"},
       true},
      {"double_ampersand",
       {"if a = 1 && b = 2", "endif", "end"},
       {"prog.bas:9: avviso: \"&&\" non esiste nel dialetto e l'if lo legge in un altro modo: un if prova "
        "una sola condizione; per \"e\" scrivere due if, uno dentro l'altro: \"if a = 1\" e sotto \"if b = "
        "2\" [-Wconfronto]"},
       true},
      {"double_bar",
       {"if a = 1 || b = 2", "endif", "end"},
       {"prog.bas:9: avviso: \"||\" non esiste nel dialetto e l'if lo legge in un altro modo: un if prova "
        "una sola condizione; per \"o\" scrivere due if, uno dopo l'altro: \"if a = 1\" e \"if b = 2\" "
        "[-Wconfronto]"},
       true},
      {"double_ampersand_on_bytes",
       {"x = a && b", "end"},
       {"prog.bas:9: avviso: \"&&\" non esiste nel dialetto: basz80 non lo calcola e lo passa "
        "all'assemblatore, che calcola solo fra numeri e costanti e qui rifiuterà la riga; fra i bit di due "
        "byte si scrive \"x = a and b\" [-Woperatori]"},
       true},
      {"double_bar_on_bytes",
       {"x = a || b", "end"},
       {"prog.bas:9: avviso: \"||\" non esiste nel dialetto: basz80 non lo calcola e lo passa "
        "all'assemblatore, che calcola solo fra numeri e costanti e qui rifiuterà la riga; fra i bit di due "
        "byte si scrive \"x = a or b\" [-Woperatori]"},
       true},
      {"percent",
       {"x = a % 3", "end"},
       {"prog.bas:9: avviso: \"%\" non esiste nel dialetto, che non ha il resto della divisione: basz80 non "
        "lo calcola e lo passa all'assemblatore, che calcola solo fra numeri e costanti e qui rifiuterà la "
        "riga; il resto si calcola con / e *: \"x = a / 3\", \"x = x * 3\" e poi \"x = a - x\" "
        "[-Woperatori]"},
       true},
      {"mod",
       {"x = a mod 3", "end"},
       {"prog.bas:9: avviso: \"mod\" non esiste nel dialetto, che non ha il resto della divisione: basz80 "
        "non lo calcola e lo passa all'assemblatore, che calcola solo fra numeri e costanti e qui rifiuterà "
        "la riga; il resto si calcola con / e *: \"x = a / 3\", \"x = x * 3\" e poi \"x = a - x\" "
        "[-Woperatori]"},
       true},
      {"mod_into_its_operand",
       {"a = a mod 3", "end"},
       {"prog.bas:9: avviso: \"mod\" non esiste nel dialetto, che non ha il resto della divisione: basz80 "
        "non lo calcola e lo passa all'assemblatore, che calcola solo fra numeri e costanti e qui rifiuterà "
        "la riga; il resto si calcola con / e *: \"t = a / 3\", \"t = t * 3\" e poi \"a = a - t\" "
        "[-Woperatori]"},
       true},
      {"not",
       {"x = not a", "end"},
       {"prog.bas:9: avviso: \"not\" non esiste nel dialetto: basz80 non lo calcola e lo passa "
        "all'assemblatore, che calcola solo fra numeri e costanti e qui rifiuterà la riga; per invertire i "
        "bit si scrive \"x = a xor 255\" [-Woperatori]"},
       true},
      {"shift_left",
       {"x = a << 1", "end"},
       {"prog.bas:9: avviso: \"<<\" non esiste nel dialetto: basz80 non lo calcola e lo passa "
        "all'assemblatore, che calcola solo fra numeri e costanti e qui rifiuterà la riga; per spostare i "
        "bit a sinistra di un posto si scrive \"x = a * 2\" (rotate invece ruota una variabile: \"rotate "
        "a,l\" rimette a destra il bit che esce a sinistra) [-Woperatori]"},
       true},
      {"shift_left_three",
       {"x = a << 3", "end"},
       {"prog.bas:9: avviso: \"<<\" non esiste nel dialetto: basz80 non lo calcola e lo passa "
        "all'assemblatore, che calcola solo fra numeri e costanti e qui rifiuterà la riga; per spostare i "
        "bit a sinistra di 3 posti si scrive \"x = a * 8\" (rotate invece ruota una variabile: \"rotate "
        "a,l\" rimette a destra il bit che esce a sinistra) [-Woperatori]"},
       true},
      {"shift_right",
       {"x = a >> 1", "end"},
       {"prog.bas:9: avviso: \">>\" non esiste nel dialetto: basz80 non lo calcola e lo passa "
        "all'assemblatore, che calcola solo fra numeri e costanti e qui rifiuterà la riga; per spostare i "
        "bit a destra di un posto si scrive \"x = a / 2\" (rotate invece ruota una variabile: \"rotate a,r\" "
        "rimette a sinistra il bit che esce a destra) [-Woperatori]"},
       true},
      {"input_as_value",
       {"x = input #0", "end"},
       {"prog.bas:9: avviso: input è un'istruzione, non un valore: basz80 passa \"input #0\" "
        "all'assemblatore come un operando, e l'assemblatore rifiuterà la riga; per leggere la porta si "
        "scrive \"input #0, x\" [-Woperatori]"},
       true},
      {"input_in_a_sum",
       {"x = input #0 + 1", "end"},
       {"prog.bas:9: avviso: input è un'istruzione, non un valore: basz80 passa \"input #0\" "
        "all'assemblatore come un operando, e l'assemblatore rifiuterà la riga; per leggere la porta si "
        "scrive \"input #0, x\" e poi \"x = x + 1\" [-Woperatori]"},
       true},
      {"inp_function",
       {"x = inp(0)", "end"},
       {"prog.bas:9: avviso: input è un'istruzione, non un valore: basz80 passa \"inp(0)\" all'assemblatore "
        "come un operando, e l'assemblatore rifiuterà la riga; per leggere la porta si scrive \"input #0, "
        "x\" [-Woperatori]"},
       true},
      {"colon_for",
       {"for i = 1 to 3: output #1, i: next", "end"},
       {"prog.bas:9: avviso: \":\" non separa le istruzioni: basz80 legge la riga come una sola istruzione e "
        "quello che segue il primo \":\" non viene eseguito; scrivere un'istruzione per riga: \"for i = 1 to "
        "3\", \"output #1, i\" e \"next\" [-Wstruttura]"},
       true},
      {"colon_if",
       {"if a = 1: goto fine: endif", "fine:", "end"},
       {"prog.bas:9: avviso: \":\" non separa le istruzioni: basz80 legge la riga come una sola istruzione e "
        "quello che segue il primo \":\" non viene eseguito; scrivere un'istruzione per riga: \"if a = 1\", "
        "\"goto fine\" e \"endif\" [-Wstruttura]"},
       true},
      {"colon_assignment",
       {"a = 1: b = 2", "end"},
       {"prog.bas:9: avviso: \":\" non separa le istruzioni: basz80 legge la riga come una sola istruzione e "
        "quello che segue il primo \":\" non viene eseguito; scrivere un'istruzione per riga: \"a = 1\" e "
        "\"b = 2\" [-Wstruttura]"},
       true},
      {"colon_goto",
       {"goto fine: a = 1", "fine:", "end"},
       {"prog.bas:9: avviso: \":\" non separa le istruzioni: basz80 legge la riga come una sola istruzione e "
        "quello che segue il primo \":\" non viene eseguito; scrivere un'istruzione per riga: \"goto fine\" "
        "e \"a = 1\" [-Wstruttura]"},
       true},
      {"colon_output",
       {"output #1, a: wait 10", "end"},
       {"prog.bas:9: avviso: \":\" non separa le istruzioni: basz80 legge la riga come una sola istruzione e "
        "quello che segue il primo \":\" non viene eseguito; scrivere un'istruzione per riga: \"output #1, "
        "a\" e \"wait 10\" [-Wstruttura]"},
       true},
      {"string_in_if",
       {"if tasto = \"A\"", "endif", "end"},
       {"prog.bas:9: avviso: le stringhe non esistono nel dialetto: \"A\" viene ridotto in minuscolo, e "
        "l'assemblatore legge \"a\" come il codice 97; per il carattere A si scrive il suo codice, 65: \"if "
        "tasto = 65\" (o una costante definita con static) [-Wvalore]"},
       true},
      {"string_assigned",
       {"tasto = \"A\"", "end"},
       {"prog.bas:9: avviso: le stringhe non esistono nel dialetto: \"A\" viene ridotto in minuscolo, e "
        "l'assemblatore legge \"a\" come il codice 97; per il carattere A si scrive il suo codice, 65: "
        "\"tasto = 65\" (o una costante definita con static) [-Wvalore]"},
       true},
      {"string_of_words",
       {"x = \"ciao\"", "end"},
       {"prog.bas:9: avviso: le stringhe non esistono nel dialetto: una variabile tiene un solo byte, e "
        "l'assemblatore rifiuterà \"ciao\"; per un carattere si scrive il suo codice (65 per A) o una "
        "costante definita con static [-Wvalore]"},
       true},
      {"string_of_one_small_letter",
       {"x = \"a\"", "end"},
       {"prog.bas:9: avviso: le stringhe non esistono nel dialetto: l'assemblatore legge \"a\" come il "
        "codice del carattere, 97; in questo dialetto un carattere si scrive fra apici, 'a', o con il suo "
        "codice, 97 [-Wcaratteri]"},
       false},
      {"binary_0b",
       {"x = 0b1010", "end"},
       {"prog.bas:9: avviso: \"0b1010\" non è un numero che l'assemblatore conosce: rifiuterà la riga; in "
        "binario si scrive %1010 o 1010b (0b vale solo negli scenari di --input) [-Wvalore]"},
       true},
      {"wait_half_a_second",
       {"wait 0.5", "end"},
       {"prog.bas:9: avviso: \"0.5\" non è un numero intero, e l'assemblatore rifiuterà la riga: wait conta "
        "unità intere di circa 4,2 ms a 4 MHz (16 838 cicli di clock) e \"wait n\" ne attende n - 1; per 0.5 "
        "secondi si scrive \"wait 120\" [-Wvalore]"},
       true},
      {"wait_seconds_past_255",
       {"wait 2.5", "end"},
       {"prog.bas:9: avviso: \"2.5\" non è un numero intero, e l'assemblatore rifiuterà la riga: wait conta "
        "unità intere di circa 4,2 ms a 4 MHz (16 838 cicli di clock) e \"wait n\" ne attende n - 1; per 2.5 "
        "secondi servono più wait uno dopo l'altro: \"wait 255\" attende circa 1,07 secondi [-Wvalore]"},
       true},
      {"decimal_value",
       {"x = 2.5", "end"},
       {"prog.bas:9: avviso: \"2.5\" non è un numero intero, e l'assemblatore rifiuterà la riga: i valori "
        "sono numeri interi da 0 a 255 [-Wvalore]"},
       true},
      {"parentheses_in_if",
       {"if (a > 5)", "endif", "end"},
       {"prog.bas:9: avviso: le parentesi attorno alla condizione non servono: l'if le lascia negli operandi "
        "e l'assemblatore rifiuterà la riga; scrivere \"if a > 5\" [-Wconfronto]"},
       true},
      {"sum_in_output",
       {"output #1, a + 1", "end"},
       {"prog.bas:9: avviso: output non fa calcoli: basz80 passa \"a + 1\" all'assemblatore, che calcola "
        "solo fra numeri e costanti e qui rifiuterà la riga; calcolare prima il valore in una variabile: \"t "
        "= a + 1\" e poi \"output #1, t\" [-Woperatori]"},
       true},
      {"product_in_wait",
       {"wait a * 2", "end"},
       {"prog.bas:9: avviso: wait non fa calcoli: basz80 passa \"a * 2\" all'assemblatore, che calcola solo "
        "fra numeri e costanti e qui rifiuterà la riga; calcolare prima il valore in una variabile: \"t = a "
        "* 2\" e poi \"wait t\" [-Woperatori]"},
       true},
      {"sum_in_if",
       {"if a + 1 > b", "endif", "end"},
       {"prog.bas:9: avviso: l'if non fa calcoli: basz80 passa \"a + 1\" all'assemblatore, che calcola solo "
        "fra numeri e costanti e qui rifiuterà la riga; calcolare prima il valore in una variabile: \"t = a "
        "+ 1\" e poi \"if t > b\" [-Woperatori]"},
       true},
      {"end_for",
       {"for i = 1 to 3", "end for", "next", "end"},
       {"prog.bas:10: avviso: \"end for\" è l'istruzione end, che ferma il programma (HALT), e \"for\" viene "
        "ignorato; un for si chiude con next (il blocco aperto è il for della riga 9) [-Wstruttura]"},
       true},
      {"end_sub",
       {"end", "sub s", "end sub", "endsub"},
       {"prog.bas:11: avviso: \"end sub\" è l'istruzione end, che ferma il programma (HALT), e \"sub\" viene "
        "ignorato; una sub si chiude con endsub (il blocco aperto è la sub \"s\" della riga 10) "
        "[-Wstruttura]"},
       true},
      {"end_if_never_closed",
       {"if a = 1", "end if", "end"},
       {"prog.bas:10: avviso: \"end if\" è l'istruzione end, che ferma il programma (HALT), e \"if\" viene "
        "ignorato; un if si chiude con endif (il blocco aperto è l'if della riga 9) [-Wstruttura]"},
       true},
      {"end_if_in_a_for",
       {"for i = 1 to 3", "end if", "next", "end"},
       {"prog.bas:10: avviso: \"end if\" è l'istruzione end, che ferma il programma (HALT), e \"if\" viene "
        "ignorato; un if si chiude con endif, ma il blocco aperto è il for della riga 9, che si chiude con "
        "next [-Wstruttura]"},
       true},

  };
  return table;
}

// Compares the wording as well as the position, so a reworded message in the compiler has to be
// changed in the table too. The suggested replacement is part of the text, for example "x = a * 8"
// for a shift by 3, which ties the computed advice to the row.
TEST(Habits, EachIsToldOnItsLineWithWhatTheDialectWrites) {
  for (const Habit& h : habits()) {
    SCOPED_TRACE(h.name);
    test::expect_warnings(source_of(h), h.warnings);
  }
}

// Uses only the source of a row; the expected texts play no part here. Warnings are meant as
// advice about the program, so asking for them must not alter the code that comes out, even for
// lines the compiler reads differently from what the programmer meant.
TEST(Habits, NeverChangeTheListing) {
  for (const Habit& h : habits()) {
    SCOPED_TRACE(h.name);
    test::expect_same_listing_without_warnings(source_of(h));
  }
}

// A habit whose kind is silenced leaves the line silent: the warnings that would follow
// from the mistake do not come back in its place.
TEST(Habits, SilencedKindLeavesNoOtherWarning) {
  // The kind to silence is read out of the row's expected text instead of being stored in a field
  // of its own, so the two cannot drift apart when a warning moves to another kind.
  for (const Habit& h : habits()) {
    SCOPED_TRACE(h.name);
    // front() needs a non-empty list. Only this first text decides what is silenced, so a second
    // expected warning of another kind would still be reported and fail the comparison below.
    const std::string& told = h.warnings.front();
    // Searches from the end because the tag closes the message. The position found is that of the
    // space before the bracket, which the offsets two lines down count on. A row without the tag
    // would give npos, and the arithmetic would then cut out an unrelated piece of the message.
    const std::size_t tag = told.rfind(" [-W");
    Options options;
    // Skips the 4 characters " [-W" and leaves out the final "]", hence 4 + 1 = 5 off the length.
    // For " [-Wvalore]", 11 characters long, that leaves 11 - 5 = 6 characters from tag + 4:
    // "valore". The result of the lookup is dereferenced unchecked, so the tag has to be a kind
    // the lookup knows. The mask holds this one kind; the others stay audible.
    options.silenced = kind_bit(*warning_kind_named(told.substr(tag + 4, told.size() - tag - 5)));
    // An empty list is required, not just the absence of the silenced text: a follow-on warning of
    // any other kind, such as one about the name "conta +" left behind by "conta += 1", would make
    // the lists differ.
    EXPECT_EQ(compile_text(source_of(h), options).warnings, std::vector<std::string>{});
  }
}

// Checks the flag that each diagnostic carries, through a sink passed to compile_file. Only the
// flag is looked at here; the step that turns such a warning into an error is not run by this
// test.
TEST(Habits, ThoseWhoseCodeDiffersStopTheWayToTheBoard) {
  // The process id in the name keeps test processes that run at the same time from overwriting
  // each other's p.bas and p.msa.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("basz80_habits_" + std::to_string(::getpid()));
  // Accepts a folder that already exists, so one left by an earlier process with the same id does
  // not stop the test.
  std::filesystem::create_directories(dir);
  // A sink that keeps one bool per report, in the order received, and drops the text. Its size
  // therefore also tells how many diagnostics came in.
  struct Records : DiagnosticSink {
    std::vector<bool> code_differs;
    // Copies the flag out during the call, so nothing refers to the diagnostic after report
    // returns.
    void report(const Diagnostic& d) override { code_differs.push_back(d.code_differs); }
  };
  for (const Habit& h : habits()) {
    SCOPED_TRACE(h.name);
    // The same two file names serve every row. Opening the stream for output empties the old
    // source, so a shorter program leaves no tail of the previous one.
    const std::string source = (dir / "p.bas").string();
    // The stream is a temporary destroyed at the end of this statement, which flushes and closes
    // the file before compile_file opens it. A named stream would still be open then, possibly
    // with text in its buffer. Binary mode writes the line ends just as source_of made them.
    std::ofstream(source, std::ios::binary) << source_of(h);
    // Made anew for each row; one sink shared by the loop would still hold the flags of earlier
    // rows, and the comparison with a single value would fail from the second row on.
    Records sink;
    const CompileResult r = compile_file(source, (dir / "p.msa").string(), {}, &sink);
    // The compilation itself has to succeed even where stops_the_board is true: at this level the
    // mistake is still a warning.
    EXPECT_TRUE(r.ok) << r.message;
    // The braces make a list with one element, not a vector of that size. The check thus covers
    // count and value together: add_assign needs exactly {true}, string_of_one_small_letter
    // exactly {false}, and no report or two reports fail in either case.
    EXPECT_EQ(sink.code_differs, std::vector<bool>{h.stops_the_board});
  }
  // Reached even when a row has failed, since the EXPECT checks in the loop record a failure and
  // carry on.
  std::filesystem::remove_all(dir);
}

// The right ways to write what the habits mean: not one warning.
TEST(Habits, WhatTheDialectWritesInsteadIsSilent) {
  // Written out in full because it needs two static constants and a variable t that kHeader lacks.
  // Many lines hold the very characters the habits are recognised by, in a place where they are
  // right: ':' and '%' between quotes, a colon in a comment or after a label, % in front of a
  // binary number, & in &h1f, a sum of constants. The three lines with t are the remainder recipe
  // from the messages: a = 7 gives t = 2, then t = 6, then x = 1.
  const std::string source =
      "rambottom 32768\r\n"
      "ramtop 65000\r\n"
      "static k = 5\r\n"
      "static tasto_a = 65\r\n"
      "declare a\r\n"
      "declare b\r\n"
      "declare t\r\n"
      "declare x\r\n"
      "start\r\n"
      "a = a + 1\r\n"
      "x = ':'\r\n"
      "x = '%'\r\n"
      "x = %1010\r\n"
      "x = 1010b\r\n"
      "x = &h1f\r\n"
      "x = k + 1\r\n"
      "x = a and 15\r\n"
      "x = a xor 255\r\n"
      "x = a * 2\r\n"
      "a = 1 ; nota: uno\r\n"
      "goto fine ; salto: qui\r\n"
      "fine:\r\n"
      "if a # b\r\n"
      "  if a = 1\r\n"
      "    output #1, a\r\n"
      "  endif\r\n"
      "endif\r\n"
      "if a = tasto_a\r\n"
      "endif\r\n"
      "if a = ':'\r\n"
      "endif\r\n"
      "if a = &h1f\r\n"
      "endif\r\n"
      "t = a / 3\r\n"
      "t = t * 3\r\n"
      "x = a - t\r\n"
      "input #0, x\r\n"
      "x = x + 1\r\n"
      "output #1, 'a'\r\n"
      "rotate a,l\r\n"
      "for x = 1 to 3\r\n"
      "  output #1, x\r\n"
      "next\r\n"
      "wait 120\r\n"
      "gosub s\r\n"
      "end\r\n"
      "sub s\r\n"
      "  output #1, a\r\n"
      "endsub\r\n";
  const CompileResult result = compile_text(source);
  // An empty list of warnings would prove little for a program that does not compile, so success
  // is required as well; the message is printed on failure to show the line at fault.
  EXPECT_TRUE(result.ok) << result.message;
  // Comparing with an empty list, instead of testing empty(), makes a failure print the unwanted
  // warnings, and their text points to the line that set them off.
  EXPECT_EQ(result.warnings, std::vector<std::string>{});
}

}  // namespace
}  // namespace basz80

// The warnings: each mistake a beginner makes, told on its own line with its name;
// correct programs silent; the listing the same with warnings on and off.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "driver/command_line.h"
#include "driver/compile.h"
#include "warning_rows.h"

namespace basz80 {
namespace {

// The frame most mistakes are shown in: memory set, four variables, start (7 lines).
const std::vector<std::string> kHeader = {"rambottom 32768", "ramtop 65000", "declare a", "declare b",
                                          "declare luce",    "declare x",    "start"};

// One row of the table: a small program and the exact warnings it must give. The rows are
// brace-initialised by position, so the order of these four fields is part of the table's format,
// and moving or inserting a field means touching the rows. A row whose last list is empty, such as
// comment_goto_ok or quoted_letter_in_comments, asserts the opposite of the others: the construct
// looks like a mistake but must stay silent.
struct Mistake {
  // Goes only into the trace message of a failing check and never into the compiled source. Keep
  // it distinct from the other rows, because it is what tells a reader of the test output which
  // row went wrong.
  const char* name;
  // Decides the line numbers in the expected texts. With the frame, seven lines come first, so the
  // row's first line is prog.bas:8 and its third is prog.bas:10. Without it the row starts at
  // prog.bas:1 and has to bring its own rambottom, declare and start, which is what rows about a
  // missing or odd memory setup need. The framed rows that expect address 32772 rest on the frame
  // too: 32768 plus its four declared variables.
  bool framed;  ///< the lines follow kHeader
  // One entry per source line, without a line ending, since source_text adds CR LF to each. The
  // position in the list gives the line number that the warnings quote, so an entry inserted at
  // the front shifts the number expected for those after it.
  std::vector<std::string> lines;
  // The full text of each warning, in the order the compiler gives them, compared character by
  // character: file name, line, wording and the closing tag. Neighbouring string literals with no
  // comma between them are joined into one warning; a comma starts the next one. So next_other and
  // asm_chars expect two warnings each, while the long texts split over several source lines are
  // still one. Dropping a comma between two warnings would silently merge them and the row would
  // fail.
  std::vector<std::string> warnings;
};

std::string source_of(const Mistake& m) {
  // The empty vector is spelled with its type because a bare {} cannot be an operand of the
  // conditional operator. The two operands differ in constness and value category, so the result
  // is a temporary vector, a copy of kHeader when the row is framed. It lives until the full
  // expression ends, which is long enough: source_text returns a string that owns its characters.
  return test::source_text(m.framed ? kHeader : std::vector<std::string>{}, m.lines);
}

// Shared by the test of the texts and the test of the listing, so a row added here is compiled
// three times: once to compare its warnings, then once with warnings on and once with them off.
// Rows do not depend on each other, and their order matters only for the order of failures in the
// output.
const std::vector<Mistake>& mistakes() {
  // Built on the first call and kept until the program exits. Numbers in the expected texts are
  // the value cut to the bits that fit: 300 - 256 = 44, 500 - 256 = 244, 1000 - 3 * 256 = 232, and
  // for a 16-bit address 70000 - 65536 = 4464. The loop counts follow from the same wrap: from 1
  // to a limit of 44 there are 44 turns, while a limit read as 0 is reached only after 1 to 255
  // and then 0, which makes 256 turns.
  static const std::vector<Mistake> table = {
      {"value_byte",
       true,
       {"x = 300", "end"},
       {"prog.bas:8: avviso: il numero 300 non sta in un byte: il programma riceve 44 (valori da 0 a 255) "
        "[-Wvalore]"}},
      {"value_neg",
       true,
       {"x = -200", "end"},
       {"prog.bas:8: avviso: \"-200\" non è un numero negativo ma una sottrazione senza il primo operando: "
        "al suo posto il programma legge il byte all'indirizzo 32772, un valore qualsiasi; un numero "
        "negativo si scrive 0 - 200 [-Wvariabile]"}},
      {"value_wait",
       true,
       {"wait 500", "end"},
       {"prog.bas:8: avviso: il numero 500 non sta in un byte: l'attesa dura come \"wait 244\" (il massimo è "
        "255) [-Wvalore]"}},
      {"value_port",
       true,
       {"output #300, a", "end"},
       {"prog.bas:8: avviso: le porte vanno da 0 a 255: il programma usa la porta 44 [-Wvalore]"}},
      {"value_inport",
       true,
       {"input #256, a", "end"},
       {"prog.bas:8: avviso: le porte vanno da 0 a 255: il programma usa la porta 0 [-Wvalore]"}},
      {"value_for",
       true,
       {"for i = 1 to 300", "next", "end"},
       {"prog.bas:8: avviso: il limite 300 non sta in un byte: il ciclo gira 44 volte (il limite più alto è "
        "255) [-Wvalore]"}},
      {"value_static",
       false,
       {"rambottom 32768", "static grande = 1000", "start", "x = grande", "end"},
       {"prog.bas:4: avviso: la costante \"grande\" vale 1000, che non sta in un byte: il programma riceve "
        "232 (valori da 0 a 255) [-Wvalore]"}},
      {"value_static_port",
       false,
       {"rambottom 32768", "declare a", "static porta = 300", "start", "output #porta, a", "end"},
       {"prog.bas:5: avviso: la costante \"porta\" vale 300, ma le porte vanno da 0 a 255: il programma usa "
        "la porta 44 [-Wvalore]"}},
      {"value_frac",
       true,
       {"for i = 1 to 2.5", "next", "end"},
       {"prog.bas:8: avviso: il limite del for 2.5 non è un numero intero: l'assemblatore rifiuterà il "
        "confronto di fine ciclo [-Wvalore]"}},
      {"op_two",
       true,
       {"x = a * 2 + 1", "end"},
       {"prog.bas:8: avviso: più di un operatore nella stessa assegnazione: basz80 ne calcola uno solo e "
        "passa il resto all'assemblatore come un valore fisso (lo calcola se sono tutti numeri, altrimenti "
        "rifiuta la riga); scrivere un calcolo per riga: \"x = a * 2\" e poi \"x = x + 1\" [-Woperatori]"}},
      {"op_minus",
       true,
       {"x = a - 1 - 1", "end"},
       {"prog.bas:8: avviso: più di un operatore nella stessa assegnazione: basz80 ne calcola uno solo e "
        "passa il resto all'assemblatore come un valore fisso (lo calcola se sono tutti numeri, altrimenti "
        "rifiuta la riga); scrivere un calcolo per riga: \"x = a - 1\" e poi \"x = x - 1\" [-Woperatori]"}},
      {"op_three",
       true,
       {"x = a + b + luce", "end"},
       {"prog.bas:8: avviso: più di un operatore nella stessa assegnazione: basz80 ne calcola uno solo e "
        "passa il resto all'assemblatore come un valore fisso (lo calcola se sono tutti numeri, altrimenti "
        "rifiuta la riga); scrivere un calcolo per riga: \"x = a + b\" e poi \"x = x + luce\" "
        "[-Woperatori]"}},
      {"rel_ge",
       true,
       {"if a >= b", "endif", "end"},
       {"prog.bas:8: avviso: il confronto \">=\" non esiste nel dialetto e l'if lo legge in un altro modo: "
        "per \"maggiore o uguale\" si prova il contrario: \"if a < b\", e le istruzioni vanno dopo else "
        "[-Wconfronto]"}},
      {"rel_le",
       true,
       {"if a <= b", "endif", "end"},
       {"prog.bas:8: avviso: il confronto \"<=\" non esiste nel dialetto e l'if lo legge in un altro modo: "
        "per \"minore o uguale\" si prova il contrario: \"if a > b\", e le istruzioni vanno dopo else "
        "[-Wconfronto]"}},
      {"rel_ne",
       true,
       {"if a <> b", "endif", "end"},
       {"prog.bas:8: avviso: il confronto \"<>\" non esiste nel dialetto e l'if lo legge in un altro modo: "
        "\"diverso\" si scrive # (if a # b) [-Wconfronto]"}},
      {"rel_eqeq",
       true,
       {"if a == b", "endif", "end"},
       {"prog.bas:8: avviso: il confronto \"==\" non esiste nel dialetto e l'if lo legge in un altro modo: "
        "\"uguale\" si scrive con un solo = (if a = b) [-Wconfronto]"}},
      {"rel_gt_eq",
       true,
       {"if a => b", "endif", "end"},
       {"prog.bas:8: avviso: il confronto \"=>\" non esiste nel dialetto e l'if lo legge in un altro modo: "
        "per \"maggiore o uguale\" si prova il contrario: \"if a < b\", e le istruzioni vanno dopo else "
        "[-Wconfronto]"}},
      {"rel_lt_eq",
       true,
       {"if a =< b", "endif", "end"},
       {"prog.bas:8: avviso: il confronto \"=<\" non esiste nel dialetto e l'if lo legge in un altro modo: "
        "per \"minore o uguale\" si prova il contrario: \"if a > b\", e le istruzioni vanno dopo else "
        "[-Wconfronto]"}},
      {"rel_bang",
       true,
       {"if a != b", "endif", "end"},
       {"prog.bas:8: avviso: il confronto \"!=\" non esiste nel dialetto e l'if lo legge in un altro modo: "
        "\"diverso\" si scrive # (if a # b) [-Wconfronto]"}},
      {"then",
       true,
       {"if a = 1 then", "endif", "end"},
       {"prog.bas:8: avviso: \"then\" non esiste nel dialetto e finisce nell'operando: l'if vale per le "
        "righe fino a endif; togliere \"then\" [-Wconfronto]"}},
      {"and",
       true,
       {"if a = 1 and b = 2", "endif", "end"},
       {"prog.bas:8: avviso: un if prova una sola condizione: \"and\" non unisce due confronti; scrivere due "
        "if, uno dentro l'altro (per \"and\") o uno dopo l'altro (per \"or\") [-Wconfronto]"}},
      {"or",
       true,
       {"if a = 1 or b = 2", "endif", "end"},
       {"prog.bas:8: avviso: un if prova una sola condizione: \"or\" non unisce due confronti; scrivere due "
        "if, uno dentro l'altro (per \"and\") o uno dopo l'altro (per \"or\") [-Wconfronto]"}},
      {"stmt_after",
       true,
       {"if a = 1 goto fine", "endif", "fine:", "end"},
       {"prog.bas:8: avviso: un'istruzione sulla stessa riga dell'if non viene eseguita: finisce "
        "nell'operando e l'assemblatore rifiuterà la riga; scriverla sulla riga dopo, e chiudere il blocco "
        "con endif [-Wconfronto]"}},
      {"step",
       true,
       {"for i = 10 to 1 step -1", "next", "end"},
       {"prog.bas:8: avviso: \"step\" non esiste nel dialetto e viene ignorato: il ciclo conta sempre in "
        "avanti di 1 (da 10 conta 10, 11, … 255, 0, 1); per contare all'indietro usare un'altra variabile "
        "che scende [-Wciclo]"}},
      {"next_other",
       true,
       {"for i = 1 to 3", "for j = 1 to 3", "next i", "next j", "end"},
       {"prog.bas:10: avviso: next i, ma il ciclo più interno è quello di \"j\" (riga 9): next chiude sempre "
        "il ciclo aperto per ultimo [-Wciclo]",
        "prog.bas:11: avviso: next j, ma il ciclo più interno è quello di \"i\" (riga 8): next chiude sempre "
        "il ciclo aperto per ultimo [-Wciclo]"}},
      {"limit_var",
       true,
       {"for i = 1 to a", "next", "end"},
       {"prog.bas:8: avviso: il limite del for \"a\" non è un numero né una costante definita prima: per "
        "basz80 vale 0, e il ciclo gira 256 volte; il limite va scritto come numero o come costante (static) "
        "[-Wciclo]"}},
      {"limit_unknown",
       true,
       {"for i = 1 to dieci", "next", "end"},
       {"prog.bas:8: avviso: il limite del for \"dieci\" non è un numero né una costante definita prima: per "
        "basz80 vale 0, e il ciclo gira 256 volte; il limite va scritto come numero o come costante (static) "
        "[-Wciclo]"}},
      {"limit_hex",
       true,
       {"for i = 1 to 0x10", "next", "end"},
       {"prog.bas:8: avviso: il limite \"0x10\" per basz80 vale 0, non 16: in esadecimale si scrive &h10 "
        "[-Wciclo]"}},
      {"comment_semicolon",
       true,
       {"output #1, luce ; accendo", "end"},
       {"prog.bas:8: avviso: commento in fondo all'istruzione: basz80 lo prende come parte del testo \"luce "
        "; accendo\", e l'assemblatore legge \"luce\" come un simbolo, non come la variabile; i commenti "
        "vanno su una riga a sé [-Wcommento]"}},
      {"comment_apostrophe",
       true,
       {"a = 1 ' uno", "end"},
       {"prog.bas:8: avviso: commento in fondo all'istruzione: \"' uno\" diventa parte del testo compilato e "
        "l'assemblatore rifiuterà la riga; i commenti vanno su una riga a sé, con rem o ' [-Wcommento]"}},
      {"comment_rem",
       true,
       {"luce = 85 rem valore", "end"},
       {"prog.bas:8: avviso: commento in fondo all'istruzione: \"rem valore\" diventa parte del testo "
        "compilato e l'assemblatore rifiuterà la riga; i commenti vanno su una riga a sé, con rem o ' "
        "[-Wcommento]"}},
      {"comment_goto_ok", true, {"goto fine ; salto", "fine:", "end"}, {}},
      {"comment_reg",
       true,
       {"declare i", "output #1, i ; accendo", "end"},
       {"prog.bas:9: avviso: commento in fondo all'istruzione: basz80 lo prende come parte del testo \"i ; "
        "accendo\", e l'assemblatore legge \"i\" come il registro I della CPU, non come la variabile; i "
        "commenti vanno su una riga a sé [-Wcommento]"}},
      {"reg_c",
       true,
       {"output #1, c", "end"},
       {"prog.bas:8: avviso: \"c\" non è una variabile dichiarata: l'assemblatore lo legge come il registro "
        "C della CPU; dichiarare prima la variabile con \"declare c\" [-Wregistro]"}},
      {"reg_static",
       false,
       {"rambottom 32768", "static r = 1", "start", "x = r", "end"},
       {"prog.bas:2: avviso: la costante \"r\" ha il nome del registro R: un assemblatore può leggerla così "
        "(z80asm lo fa); sceglierne un altro [-Wregistro]"}},
      {"mnemonic",
       true,
       {"x = out", "end"},
       {"prog.bas:8: avviso: \"out\" non è una variabile dichiarata: l'assemblatore lo legge come il nome "
        "dell'istruzione Z80 OUT; dichiarare prima la variabile con \"declare out\" [-Wregistro]"}},
      {"var_label",
       true,
       {"declare giro", "giro:", "goto giro"},
       {"prog.bas:8: avviso: la variabile \"giro\" ha lo stesso nome di un'etichetta (riga 9): "
        "l'assemblatore confonde i due; cambiare uno dei nomi [-Wregistro]"}},
      {"accent",
       true,
       {"declare città", "end"},
       {"prog.bas:8: avviso: lettera \"à\" (U+00E0): l'assemblatore accetta solo lettere senza accento, "
        "cifre e _ nei nomi [-Wcaratteri]"}},
      {"nbsp",
       true,
       {"goto\u00A0fine", "fine:", "end"},
       {"prog.bas:8: avviso: riga ignorata: \"goto\u00A0fine\" contiene U+00A0 spazio unificatore, un "
        "carattere invisibile che sembra uno spazio ma non lo è; sostituirlo con uno spazio normale "
        "[-Wcaratteri]"}},
      {"nbsp2",
       true,
       {"output #1,\u00A0a", "end"},
       {"prog.bas:8: avviso: carattere invisibile U+00A0 spazio unificatore nella riga: per basz80 e per "
        "l'assemblatore non è uno spazio; sostituirlo con uno spazio normale o cancellarlo [-Wcaratteri]"}},
      {"asm_chars",  // inside asm only the code is looked at: not a tab, a string or a comment
       true,
       {"asm", " ld a,\u00A05", "\tnop", " db \"\u00E8\" ; \u00E8", " ld a,\x01", "endasm", "end"},
       {"prog.bas:9: avviso: carattere invisibile U+00A0 spazio unificatore nella riga: per basz80 e per "
        "l'assemblatore non è uno spazio; sostituirlo con uno spazio normale o cancellarlo [-Wcaratteri]",
        "prog.bas:12: avviso: carattere di controllo invisibile U+0001 nella riga: l'assemblatore non lo "
        "accetta; cancellarlo [-Wcaratteri]"}},
      {"bom_mid",
       true,
       {"x = \uFEFF5", "end"},
       {"prog.bas:8: avviso: carattere invisibile U+FEFF segno di ordine dei byte nella riga: per basz80 e "
        "per l'assemblatore non è uno spazio; sostituirlo con uno spazio normale o cancellarlo "
        "[-Wcaratteri]"}},
      {"quote_typo",
       true,
       {"output #1, \u2019a\u2019", "end"},
       {"prog.bas:8: avviso: carattere tipografico U+2019 apostrofo tipografico (\u2019): l'assemblatore non "
        "lo riconosce; al suo posto scrivere ' (un programma di scrittura lo cambia da solo: meglio un "
        "editor di testo) [-Wcaratteri]"}},
      {"fallthrough",
       true,
       {"gosub beep", "sub beep", "output #1, a", "endsub"},
       {"prog.bas:8: avviso: il programma principale finisce qui senza end né goto: la CPU prosegue nelle "
        "subroutine come se fossero chiamate; aggiungere end [-Wstruttura]"}},
      {"fallthrough_routine",
       true,
       {"wait 10"},
       {"prog.bas:8: avviso: il programma principale finisce qui senza end né goto: la CPU prosegue nelle "
        "routine di supporto come se fossero chiamate; aggiungere end [-Wstruttura]"}},
      {"sub_in_sub",
       true,
       {"sub uno", "sub due", "endsub", "end"},
       {"prog.bas:9: avviso: sub \"due\" mentre la sub \"uno\" (riga 8) è ancora aperta: manca endsub prima "
        "di questa riga [-Wstruttura]"}},
      {"endsub_alone",
       true,
       {"endsub", "end"},
       {"prog.bas:8: avviso: endsub senza una sub aperta: scrive un RET in mezzo al programma principale, "
        "che lì termina in modo imprevisto [-Wstruttura]"}},
      {"sub_noname",
       true,
       {"end", "sub", "endsub"},
       {"prog.bas:9: avviso: sub senza nome: l'assemblatore rifiuterà la riga; scrivere \"sub nome\" "
        "[-Wstruttura]"}},
      {"goto_noname",
       true,
       {"goto", "end"},
       {"prog.bas:8: avviso: goto senza il nome dell'etichetta: l'assemblatore rifiuterà la riga "
        "[-Wstruttura]"}},
      {"gosub_noname",
       true,
       {"gosub", "end"},
       {"prog.bas:8: avviso: gosub senza il nome dell'etichetta: l'assemblatore rifiuterà la riga "
        "[-Wstruttura]"}},
      {"endasm_stray",
       true,
       {"endasm", "end"},
       {"prog.bas:8: avviso: endasm senza un blocco asm aperto: la riga viene ignorata [-Wstruttura]"}},
      {"line_number",
       true,
       {"10 rem inizio", "end"},
       {"prog.bas:8: avviso: numero di riga \"10\" davanti all'istruzione: la riga viene ignorata tutta; in "
        "questo dialetto le righe non hanno numero [-Wstruttura]"}},
      {"goto_number",
       true,
       {"70 goto 50", "end"},
       {"prog.bas:8: avviso: numero di riga \"70\" davanti all'istruzione: la riga viene ignorata tutta; in "
        "questo dialetto le righe non hanno numero [-Wstruttura]"}},
      {"goto_50",
       true,
       {"goto 50", "end"},
       {"prog.bas:8: avviso: goto 50 salta all'indirizzo 50, non alla riga 50: le righe non hanno numero; "
        "mettere un'etichetta (\"nome:\") sulla riga e scrivere goto nome [-Wstruttura]"}},
      {"no_rambottom",
       false,
       {"declare a", "start", "a = 1", "end"},
       {"prog.bas:1: avviso: variabile \"a\" all'indirizzo 0: manca rambottom, e le variabili finiscono sui "
        "primi byte della memoria, dove di solito c'è la ROM con il programma; scrivere in testa per esempio "
        "\"rambottom 32768\" [-Wmemoria]"}},
      {"rambottom_0x",
       false,
       {"rambottom 0x8000", "declare a", "start", "end"},
       {"prog.bas:1: avviso: rambottom 0x8000: per basz80 vale 0, non 32768; in esadecimale si scrive &h8000 "
        "[-Wmemoria]"}},
      {"rambottom_dollar",
       false,
       {"rambottom $8000", "declare a", "start", "end"},
       {"prog.bas:1: avviso: rambottom $8000: per basz80 vale 0, non 32768; in esadecimale si scrive &h8000 "
        "[-Wmemoria]"}},
      {"rambottom_h",
       false,
       {"rambottom 8000h", "declare a", "start", "end"},
       {"prog.bas:1: avviso: rambottom 8000h: per basz80 vale 8000, non 32768; in esadecimale si scrive "
        "&h8000 [-Wmemoria]"}},
      {"ramtop_nostart",
       false,
       {"rambottom 32768", "ramtop 65000", "declare a", "a = 1", "end"},
       {"prog.bas:2: avviso: ramtop senza start: lo stack non viene mai impostato (è start che carica SP con "
        "ramtop) [-Wmemoria]"}},
      {"declare_list",
       true,
       {"declare p, q, r", "end"},
       {"prog.bas:8: avviso: declare dichiara una sola variabile, di nome \"p, q, r\": scrivere una "
        "dichiarazione per riga [-Wvariabile]"}},
      {"unknown_typo",
       true,
       {"ouput #1, a", "end"},
       {"prog.bas:8: avviso: riga ignorata, non produce codice: parola chiave sconosciuta \"ouput\": forse "
        "\"output\"? [-Wsconosciuta]"}},
      {"unknown_typo2",
       true,
       {"nxet", "end"},
       {"prog.bas:8: avviso: riga ignorata, non produce codice: parola chiave sconosciuta \"nxet\": forse "
        "\"next\"? [-Wsconosciuta]"}},
      {"unknown",
       true,
       {"stampa a", "end"},
       {"prog.bas:8: avviso: riga ignorata, non produce codice: parola chiave sconosciuta \"stampa\" "
        "[-Wsconosciuta]"}},
      {"tab_inside",
       true,
       {"goto \tfine", "fine:", "end"},
       {"prog.bas:8: avviso: tabulazione dentro l'istruzione: basz80 la lascia nel testo come un carattere "
        "qualsiasi e l'assemblatore non la capisce; usare uno spazio [-Wcaratteri]"}},
      {"quoted_letter",
       true,
       {"output #1, 'A'", "end"},
       {"prog.bas:8: avviso: le lettere tra apici vengono ridotte in minuscolo: 'A' diventa 'a' (codice 97 "
        "invece di 65); scrivere il numero 65 [-Wcaratteri]"}},
      {"quoted_letter_in_comments",  // a comment keeps its letters: nothing to warn about
       true,
       {"REM una 'A' tra apici", "' e 'B' qui", "Rem 'C'", "end"},
       {}},
      {"neg",
       true,
       {"x = -5", "end"},
       {"prog.bas:8: avviso: \"-5\" non è un numero negativo ma una sottrazione senza il primo operando: al "
        "suo posto il programma legge il byte all'indirizzo 32772, un valore qualsiasi; un numero negativo "
        "si scrive 0 - 5 [-Wvariabile]"}},
      {"rotate_dir",
       true,
       {"rotate a, sinistra", "end"},
       {"prog.bas:8: avviso: rotate vuole l (a sinistra) o r (a destra) dopo la virgola: con \"sinistra\" "
        "ruota a destra [-Wstruttura]"}},
      {"empty_operand",
       true,
       {"x = a +", "end"},
       {"prog.bas:8: avviso: operando mancante: al suo posto il programma legge il byte all'indirizzo 32772, "
        "cioè un valore qualsiasi [-Wvariabile]"}},
      {"if_open",
       true,
       {"if a = 1", "output #1, a"},
       {"prog.bas:8: avviso: blocco if non chiuso da endif alla fine del sorgente [-Wstruttura]"}},
      {"for_open",
       true,
       {"for i = 1 to 3", "output #1, i"},
       {"prog.bas:8: avviso: ciclo for non chiuso da next alla fine del sorgente [-Wstruttura]"}},
      {"undef_label",
       true,
       {"goto fuori"},
       {"prog.bas:8: avviso: etichetta \"fuori\" mai definita nel sorgente [-Wsimbolo]"}},
      {"undef_label_used_thrice",
       true,
       {"goto fuori", "goto fuori", "goto fuori"},
       {"prog.bas:8: avviso: etichetta \"fuori\" mai definita nel sorgente (usata 3 volte, la prima qui) "
        "[-Wsimbolo]"}},
      {"static_after_start",
       true,
       {"static k = 1", "end"},
       {"prog.bas:8: avviso: static dopo start viene ignorato: le costanti vanno prima di start "
        "[-Wstruttura]"}},
      {"end_text",
       true,
       {"end if", "end"},
       {"prog.bas:8: avviso: \"end if\" è l'istruzione end, che ferma il programma (HALT), e \"if\" viene "
        "ignorato; un if si chiude con endif, e qui non c'è nessun blocco aperto [-Wstruttura]"}},
      {"label_text",
       true,
       {"giro:a=1", "end"},
       {"prog.bas:8: avviso: il testo dopo \"giro:\" viene ignorato: un'etichetta va da sola sulla riga "
        "[-Wstruttura]"}},
      {"label_blank",
       true,
       {"giro: goto giro", "end"},
       {"prog.bas:8: avviso: riga ignorata: un'etichetta va da sola sulla riga, senza altro dopo; scrivere "
        "\"giro:\" e l'istruzione sulla riga seguente [-Wstruttura]"}},
      {"const_assign",
       false,
       {"rambottom 32768", "static k = 5", "start", "k = 1", "end"},
       {"prog.bas:4: avviso: \"k\" è una costante: l'assegnazione crea invece una variabile con lo stesso "
        "nome, e da qui in poi \"k\" indica la variabile [-Wvariabile]"}},
      {"declared_twice",
       true,
       {"declare a", "end"},
       {"prog.bas:8: avviso: variabile \"a\" già dichiarata: riceve un secondo indirizzo mai usato "
        "[-Wvariabile]"}},
      {"op_before_eq",
       true,
       {"conta-pezzi = 5", "end"},
       {"prog.bas:8: avviso: un operatore sta prima di \"=\" nel nome \"conta-pezzi\": non viene calcolato "
        "nulla e si memorizza quello che c'è in A; nei nomi solo lettere, cifre e _ [-Woperatori]"}},
      {"port_var",
       true,
       {"output #a, b", "end"},
       {"prog.bas:8: avviso: la porta \"a\" è una variabile: il numero della porta deve essere un numero o "
        "una costante (static) [-Wvalore]"}},
      {"apostrophe_nospace",
       true,
       {"'commento", "end"},
       {"prog.bas:8: avviso: riga ignorata: un commento con ' vuole uno spazio dopo l'apostrofo "
        "[-Wcommento]"}},
      {"numbered_assignment",
       true,
       {"10 a = 1", "end"},
       {"prog.bas:8: avviso: numero di riga \"10\" davanti all'istruzione: in questo dialetto le righe non "
        "hanno "
        "numero, e qui la riga diventa un'assegnazione a una variabile dal nome che comincia con \"10\"; "
        "togliere il numero [-Wstruttura]"}},
      {"sign_before_a_name",
       true,
       {"x = -a + 1", "end"},
       {"prog.bas:8: avviso: più di un operatore nella stessa assegnazione: basz80 ne calcola uno solo e "
        "passa il "
        "resto all'assemblatore come un valore fisso (lo calcola se sono tutti numeri, altrimenti rifiuta la "
        "riga); scrivere un calcolo per riga, con una variabile di appoggio [-Woperatori]"}},
      {"step_forward",
       true,
       {"for i = 1 to 10 step 2", "next", "end"},
       {"prog.bas:8: avviso: \"step\" non esiste nel dialetto e viene ignorato: il ciclo conta sempre in "
        "avanti "
        "di 1; per un passo diverso da 1 si aumenta la variabile a mano, con if e goto [-Wciclo]"}},
      {"dash",
       true,
       {"x = a \u2013 1", "end"},
       {"prog.bas:8: avviso: carattere tipografico U+2013 trattino medio (\u2013): l'assemblatore non lo "
        "riconosce; al suo posto scrivere - (un programma di scrittura lo cambia da solo: meglio un editor "
        "di "
        "testo) [-Wcaratteri]"}},
      {"huge_limit",
       true,
       {"for i = 1 to 1e30", "next", "end"},
       {"prog.bas:8: avviso: il limite del for \"1e30\" per basz80 vale 1E+30, ma l'assemblatore non lo "
        "legge "
        "come un numero e rifiuterà il confronto di fine ciclo; scrivere il limite in decimale, da 0 a 255 "
        "[-Wvalore]"}},
      {"print",
       true,
       {"print a", "end"},
       {"prog.bas:8: avviso: riga ignorata, non produce codice: parola chiave sconosciuta \"print\": in "
        "questo "
        "dialetto si scrive output #porta, valore [-Wsconosciuta]"}},
      {"double_equals",
       true,
       {"x == 5", "end"},
       {"prog.bas:8: avviso: l'assegnazione si scrive con un solo =: \"x = 5\"; con due, il secondo finisce "
        "nel valore e l'assemblatore rifiuterà la riga [-Woperatori]"}},
      {"declare_with_value",
       true,
       {"declare y = 5", "end"},
       {"prog.bas:8: avviso: declare non dà un valore: dichiara una variabile di nome \"y = 5\"; scrivere "
        "\"declare y\" e sotto l'assegnazione [-Wvariabile]"}},
      {"label_twice",
       true,
       {"fine:", "fine:", "end"},
       {"prog.bas:9: avviso: l'etichetta \"fine\" è già definita alla riga 8: l'assemblatore rifiuta la "
        "seconda; "
        "cambiare uno dei due nomi [-Wstruttura]"}},
      {"calls_without_start",
       false,
       {"rambottom 32768", "declare a", "gosub s", "end", "sub s", "endsub"},
       {"prog.bas:3: avviso: gosub, wait, * e / usano lo stack, ma manca start: lo stack non viene mai "
        "impostato e all'accensione può stare ovunque; scrivere ramtop e start prima del programma "
        "[-Wmemoria]"}},
      {"address_past_16_bits",
       false,
       {"rambottom 70000", "ramtop 65535", "start", "end"},
       {"prog.bas:1: avviso: rambottom 70000: gli indirizzi vanno da 0 a 65535, e l'assemblatore ne tiene "
        "solo "
        "i 16 bit bassi (4464) [-Wmemoria]"}},
  };
  // Handing out a reference is sound because the table has static storage, so it outlives every
  // caller and the rows are not copied for each test.
  return table;
}

// Runs the whole table in one test. The checks in the helper are EXPECT ones, which record a
// failure and carry on, so one broken row does not hide the rows after it. Because the lists are
// compared whole, a row fails for an extra warning as much as for a missing or reworded one: a new
// kind of warning that also fires on an existing row shows up here.
TEST(Warnings, EachMistakeIsToldOnItsLine) {
  for (const Mistake& m : mistakes()) {
    // The checks sit in a helper in another file, so a failure would report the same helper line
    // for each row. The trace adds the row's name to failures raised until the end of this
    // iteration, when it is removed.
    SCOPED_TRACE(m.name);
    // Also expects the compilation to succeed: these mistakes are warnings, not errors, even where
    // the text says that the assembler will refuse the line.
    test::expect_warnings(source_of(m), m.warnings);
  }
}

// Warnings must only observe the program. Each row is compiled with warnings on and with warnings
// off, and the generated listing has to be identical. The rows are good input for this because
// nearly all of them make the warning code do something; a check that altered the text or the
// state it looks at would make the two listings differ.
TEST(Warnings, NeverChangeTheListing) {
  for (const Mistake& m : mistakes()) {
    SCOPED_TRACE(m.name);
    // The helper has already compared the listings and checked that the quiet run has no warnings.
    // The names are bound by position, so they must follow the order of the pair it returns: the
    // run with warnings first, the one without second. The pair holds its own results, so both
    // stay valid until the end of the iteration.
    const auto [loud, silent] = test::expect_same_listing_without_warnings(source_of(m));
    // Compares the two outcomes with each other only. That the outcome is success is checked by
    // the test above, which expects it for the same rows with warnings on.
    EXPECT_EQ(loud.ok, silent.ok);
  }
}

// Switching off one kind must leave the others on. The source sets off three different kinds, one
// per line, and only the middle one is silenced, so the test can tell apart a mask that silences
// nothing (three warnings), one that silences everything (none) and one that hits the wrong kind
// (two, but with the wrong tags).
TEST(Warnings, NoNameSilencesOnlyItsKind) {
  const std::string source =
      "declare a\r\nx = 300\r\nprnt\r\n";  // no rambottom, a number too large, an unknown word
  // Starts from the default options, so the field set on the next line is the only difference from
  // a plain compile_text(source).
  Options options;
  // The mask has one bit per kind, at the position given by the kind's numeric value: a kind
  // numbered 2 would be 1U << 2 = 4. The value must therefore stay below the number of bits in an
  // unsigned int, or the shift is undefined. The lookup returns an optional that is dereferenced
  // unchecked, so "valore" has to remain a known name; if the kind is renamed, this string must
  // change with it.
  options.silenced = 1U << static_cast<unsigned>(*warning_kind_named("valore"));
  const CompileResult result = compile_text(source, options);
  ASSERT_EQ(result.warnings.size(), 2U);
  EXPECT_NE(result.warnings[0].find("[-Wmemoria]"), std::string::npos);
  EXPECT_NE(result.warnings[1].find("[-Wsconosciuta]"), std::string::npos);
}

// Fixes the order in which warnings come out. A mistake that can be seen on its own line is told
// first, even when it stands further down than a mistake that shows only once the whole source has
// been read, such as a label never defined or a block never closed. This second group is then
// sorted by line number.
TEST(Warnings, WholeProgramOnesComeLastInLineOrder) {
  const CompileResult result =
      compile_text("rambottom 100\r\ngoto via\r\nif 1 = 1\r\nprnt\r\nfor i = 1 to 2\r\n");
  std::vector<std::string> lines;
  // Cuts each warning down to file and line: "prog.bas:4: avviso: ..." becomes "prog.bas:4". If a
  // text lacked the marker, find would return npos and substr would keep the whole text, so the
  // comparison below would fail and print it.
  for (const std::string& w : result.warnings) lines.push_back(w.substr(0, w.find(": avviso")));
  EXPECT_EQ(lines, (std::vector<std::string>{"prog.bas:4", "prog.bas:2", "prog.bas:3", "prog.bas:5"}));
}

// Ties the help text to the table of kinds. The expected line is rebuilt here from each entry, so
// a kind added to the table but not shown in the help fails without anyone editing this test. The
// layout is fixed too: changing the column width or the marker in the help means changing it here
// as well.
TEST(Warnings, HelpListsEveryKindWithItsExample) {
  const std::string help = help_text();
  // Each line has a four-character margin, the name padded with blanks to 18 characters, then the
  // example. For "valore", 6 letters long, that is 12 blanks. A name may have at most 18
  // characters: with 19 the unsigned subtraction would wrap to a huge count and building the
  // string would throw. A name of exactly 18 would touch its example with no blank between them.
  for (const WarningKindInfo& info : kWarningKinds) {
    // A kind whose warnings stop the way to the board is marked with *.
    const std::string line = (info.code_differs ? "  * " : "    ") + std::string(info.name) +
                             std::string(18 - info.name.size(), ' ') + std::string(info.example) + "\n";
    // The searched text ends with a newline, so the example must be the last thing on its line,
    // with nothing added after it. The line is printed on failure because the check by itself
    // would show only two positions.
    EXPECT_NE(help.find(line), std::string::npos) << line;
  }
}

// Checks that names and kinds map one to one in both directions. The name is what a user writes to
// choose a kind and what closes each message in brackets, so a duplicate would make both
// ambiguous.
TEST(Warnings, KindsHaveDistinctNamesAndExamples) {
  // Holds views into the characters of the table's names, not copies, which is enough because the
  // table outlives the test.
  std::set<std::string_view> names;
  for (const WarningKindInfo& info : kWarningKinds) {
    // insert returns a pair whose second part is false when the name was already in the set, so
    // the second of two equal names is the one reported.
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    // The example is also printed in the help, where an empty one would leave a bare name; the
    // search in the help test would still succeed, so only this line catches it.
    EXPECT_FALSE(info.example.empty());
    // Compares an optional with a plain value: the two are equal only if the optional holds
    // something and that something is the kind. A name that is not found thus fails the check
    // without being dereferenced.
    EXPECT_EQ(warning_kind_named(info.name), info.kind);
    // The way back. If two entries had different names but the same kind, the lookup could return
    // only one of the two names, and this check would fail for the other entry.
    EXPECT_EQ(warning_kind_name(info.kind), info.name);
  }
  // A word that names no kind must give an empty optional, not some default kind. Callers can then
  // tell a misspelt name from a real one, and must test the result before using it unless the name
  // is known to exist.
  EXPECT_FALSE(warning_kind_named("nessuno").has_value());
}

// A whole program that must compile with no warning. It is the counterpart of the table above:
// that one shows that mistakes are caught, these show that the checks do not fire on correct code
// that looks similar.
struct Correct {
  const char* name;
  // Complete text, line endings included, because the frame and the automatic CR LF of the table
  // are not used here. That lets lf_tabs end its lines with LF alone, which the other programs do
  // not do.
  std::string source;
};

// Programs written the way the manual asks: not one warning.
TEST(Warnings, CorrectProgramsAreSilent) {
  // Many lines sit close to a mistake of the table. In "asm", the capital 'O' in quotes and the
  // label followed by code are fine because they stand inside an asm block, and 255 is the highest
  // limit a for accepts. "costante_limite" uses constants as limit and port, and a next that names
  // the right variable. "lf_tabs" has tabs around statements and a blank after a label. "fronte"
  // and "lf_tabs" finish with a goto instead of end, and "gosub_comment" has text after ; on gosub
  // and goto.
  const std::vector<Correct> programs = {
      {"asm",
       "rambottom 32768\r\n"
       "ramtop 65535\r\n"
       "declare x\r\n"
       "start\r\n"
       "asm\r\n"
       "  ld a,'O'\r\n"
       "  out (1),a\r\n"
       "conta: ld b,10\r\n"
       "  djnz conta\r\n"
       "  db \"OK\"\r\n"
       "endasm\r\n"
       "x = 5\r\n"
       "output #1, x\r\n"
       "if x > 3\r\n"
       "  output #2, x\r\n"
       "else\r\n"
       "  output #3, x\r\n"
       "endif\r\n"
       "for x = 1 to 255\r\n"
       "next\r\n"
       "end\r\n"},
      {"costante_limite",
       "rambottom 32768\r\n"
       "ramtop 65535\r\n"
       "static lampeggi = 4\r\n"
       "static led = 1\r\n"
       "declare i\r\n"
       "start\r\n"
       "for i = 1 to lampeggi\r\n"
       "  output #led, 255\r\n"
       "  wait 100\r\n"
       "  output #led, 0\r\n"
       "  wait 100\r\n"
       "next i\r\n"
       "end\r\n"},
      {"cronometro",
       "' Cronometro con subroutine\r\n"
       "rambottom 32768\r\n"
       "ramtop 65000\r\n"
       "static porta=2\r\n"
       "declare decimi\r\n"
       "declare secondi\r\n"
       "declare t\r\n"
       "start\r\n"
       "decimi = 0\r\n"
       "secondi = 0\r\n"
       "for t = 1 to 50\r\n"
       "  gosub tick\r\n"
       "  gosub mostra\r\n"
       "next\r\n"
       "end\r\n"
       "sub tick\r\n"
       "  wait 25\r\n"
       "  decimi = decimi + 1\r\n"
       "  if decimi > 9\r\n"
       "    decimi = 0\r\n"
       "    secondi = secondi + 1\r\n"
       "  endif\r\n"
       "endsub\r\n"
       "sub mostra\r\n"
       "  output #porta, secondi\r\n"
       "endsub\r\n"},
      {"fronte",
       "rem Conta le pressioni di un pulsante (fronte di discesa)\r\n"
       "rambottom &h8000\r\n"
       "ramtop &hFFFF\r\n"
       "static tasti=0\r\n"
       "static display=1\r\n"
       "declare ora\r\n"
       "declare prima\r\n"
       "declare premuto\r\n"
       "declare conta\r\n"
       "start\r\n"
       "prima = 1\r\n"
       "conta = 0\r\n"
       "giro:\r\n"
       "  input #tasti, ora\r\n"
       "  ora = ora and 1\r\n"
       "  if ora # prima\r\n"
       "    if ora = 0\r\n"
       "      conta = conta + 1\r\n"
       "      output #display, conta\r\n"
       "    endif\r\n"
       "  endif\r\n"
       "  prima = ora\r\n"
       "  wait 5\r\n"
       "goto giro\r\n"},
      {"gosub_comment",
       "rambottom 32768\r\n"
       "ramtop 65535\r\n"
       "declare a\r\n"
       "start\r\n"
       "gosub beep ; suona\r\n"
       "goto fine ; salto\r\n"
       "fine:\r\n"
       "end\r\n"
       "sub beep\r\n"
       "  output #1, 1\r\n"
       "  a = 'a'\r\n"
       "endsub\r\n"},
      {"lf_tabs",
       "rambottom 32768\n"
       "\tramtop 65535\n"
       "declare x\n"
       "start\n"
       "\tx = 5\n"
       "\toutput #1, x\t\n"
       "loop: \n"
       "\tgoto loop\n"},
      {"molte",
       "rambottom 40000\r\n"
       "ramtop 65535\r\n"
       "declare v1\r\n"
       "declare v2\r\n"
       "declare v3\r\n"
       "declare v4\r\n"
       "declare v5\r\n"
       "declare v6\r\n"
       "declare v7\r\n"
       "declare v8\r\n"
       "declare v9\r\n"
       "declare v10\r\n"
       "declare v11\r\n"
       "declare v12\r\n"
       "start\r\n"
       "v1 = 1\r\n"
       "v2 = v1 + 1\r\n"
       "v3 = v2 * 2\r\n"
       "v4 = v3 / 2\r\n"
       "v5 = v4 xor 255\r\n"
       "v6 = v5 or 1\r\n"
       "v7 = v6 and 15\r\n"
       "v8 = v7 - 1\r\n"
       "v9 = v8\r\n"
       "v10 = v9\r\n"
       "v11 = v10\r\n"
       "v12 = v11\r\n"
       "output #1, v12\r\n"
       "rotate v12,l\r\n"
       "rotate v12,r\r\n"
       "input #2, v11\r\n"
       "end\r\n"},
      {"semaforo",
       "rem Semaforo: verde, giallo, rosso sulla porta 1\r\n"
       "rambottom 32768\r\n"
       "ramtop 65535\r\n"
       "static luci=1\r\n"
       "static verde=4\r\n"
       "static giallo=2\r\n"
       "static rosso=1\r\n"
       "declare giri\r\n"
       "start\r\n"
       "ciclo:\r\n"
       "  output #luci, verde\r\n"
       "  wait 250\r\n"
       "  output #luci, giallo\r\n"
       "  wait 100\r\n"
       "  output #luci, rosso\r\n"
       "  wait 250\r\n"
       "  giri = giri + 1\r\n"
       "  if giri = 10\r\n"
       "    goto fine\r\n"
       "  endif\r\n"
       "goto ciclo\r\n"
       "fine:\r\n"
       "output #luci, 0\r\n"
       "end\r\n"},
  };
  for (const Correct& p : programs) {
    // Names the program in failure messages; the two checks below are shared by the whole list and
    // would not say which one failed.
    SCOPED_TRACE(p.name);
    // No options are passed, so the defaults apply: warnings on and no kind silenced. With
    // warnings off the empty list expected below would prove nothing.
    const CompileResult result = compile_text(p.source);
    // Needed next to the check of the list, because a compilation that stopped early could also
    // come back with no warnings. The compiler's own message is printed on failure.
    EXPECT_TRUE(result.ok) << result.message;
    // Compared with an empty vector instead of asking empty(), so that a failure prints the
    // unexpected warnings themselves and not just false.
    EXPECT_EQ(result.warnings, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace basz80

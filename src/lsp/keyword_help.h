// One line of the manual for each reserved word, shown when the mouse rests on it.
#pragma once

#include <string_view>

namespace basz80::lsp {

struct KeywordHelp {
  std::string_view keyword;
  std::string_view syntax;
  std::string_view text;
};

inline constexpr KeywordHelp kKeywordHelp[] = {
    {"rem", "rem TESTO", "Una riga di commento: diventa \"; testo\" nel listato."},
    {"'", "' TESTO", "Una riga di commento, come rem: l'apostrofo vuole uno spazio dopo."},
    {"rambottom", "rambottom INDIRIZZO", "Fissa l'indirizzo della prima variabile."},
    {"ramtop", "ramtop INDIRIZZO", "Il valore iniziale dello stack pointer, che start carica."},
    {"static", "static NOME=VALORE", "Definisce una costante per l'assemblatore; va scritta prima di start."},
    {"declare", "declare NOME", "Assegna alla variabile il byte successivo a partire da rambottom."},
    {"start", "start",
     "L'inizio del codice: scrive l'etichetta _inizio: e carica lo stack pointer con ramtop."},
    {"let", "[let] DESTINAZIONE = OPERANDO [OPERATORE OPERANDO]",
     "Calcola il valore in A e lo scrive nella variabile di destinazione."},
    {"if", "if OPERANDO RELAZIONE OPERANDO",
     "Le relazioni sono = (uguale), > (maggiore), < (minore) e # (diverso)."},
    {"else", "else", "Il ramo dell'if eseguito quando la condizione è falsa."},
    {"endif", "endif", "Chiude il blocco if."},
    {"for", "for VARIABILE = INIZIO to LIMITE",
     "Un ciclo contato su una variabile di un byte; la prova di uscita sta dopo il corpo."},
    {"to", "for VARIABILE = INIZIO to LIMITE", "Il limite del ciclo for, compreso."},
    {"next", "next", "Chiude il ciclo for; quello che segue next viene ignorato."},
    {"goto", "goto NOME", "Salta all'etichetta NOME."},
    {"gosub", "gosub NOME", "Chiama la sub NOME (o l'etichetta NOME) e torna alla riga dopo."},
    {"sub", "sub NOME", "Una subroutine, da chiamare con gosub NOME; il suo codice va dopo il programma."},
    {"endsub", "endsub", "Chiude la sub e torna a chi l'ha chiamata."},
    {"end", "end", "Ferma il processore con HALT; il testo dopo end viene ignorato."},
    {"input", "input #PORTA, VARIABILE", "Legge un byte dalla porta nella variabile."},
    {"output", "output #PORTA, VALORE", "Manda alla porta un byte: un numero, una costante o una variabile."},
    {"rotate", "rotate VARIABILE,l | rotate VARIABILE,r",
     "Ruota di un bit i bit della variabile, in modo circolare: l a sinistra, r a destra."},
    {"wait", "wait CONTEGGIO", "Un'attesa attiva: \"wait n\" attende n - 1 unità di circa 4,2 ms a 4 MHz."},
    {"asm", "asm", "Le righe fino a endasm vanno nel listato come istruzioni Z80."},
    {"endasm", "endasm", "Chiude il blocco asm."},
    {"and", "A and B", "E bit a bit fra due operandi."},
    {"or", "A or B", "O bit a bit fra due operandi."},
    {"xor", "A xor B", "O esclusivo bit a bit fra due operandi."},
};

/// The help of `keyword` (folded); null when it is none.
inline const KeywordHelp* keyword_help(std::string_view keyword) {
  for (const KeywordHelp& help : kKeywordHelp)
    if (help.keyword == keyword) return &help;
  return nullptr;
}

}  // namespace basz80::lsp

// What the server answers about a document: its diagnostics, quick fixes, hover,
// definitions, references, symbols and completion, as the protocol's JSON.
#pragma once

#include <nlohmann/json.hpp>

#include "lsp/server.h"

namespace basz80::lsp {

/// The diagnostics of the document, for textDocument/publishDiagnostics.
nlohmann::json diagnostics_json(const OpenDocument& open, Encoding encoding);
/// The range of the text a message is about: a word it quotes found on its line, else
/// the statement without its indentation.
Range diagnostic_range(const Document& document, const Diagnostic& diagnostic, Encoding encoding);
/// The quick fixes of the warnings on the lines of `range`.
nlohmann::json code_actions(const OpenDocument& open, Range range, Encoding encoding);
/// The hover at `position`, or null.
nlohmann::json hover(const OpenDocument& open, Position position, Encoding encoding);
/// Where the name at `position` is defined, or null.
nlohmann::json definition(const OpenDocument& open, Position position, Encoding encoding);
/// Every place of the name at `position`.
nlohmann::json references(const OpenDocument& open, Position position, bool with_definition,
                          Encoding encoding);
/// The subs, labels, constants and variables.
nlohmann::json document_symbols(const OpenDocument& open, Encoding encoding);
/// The reserved words and the document's names.
nlohmann::json completion(const OpenDocument& open);

/// A position as JSON, and back.
nlohmann::json position_json(Position position);
Position position_of(const nlohmann::json& json);
nlohmann::json range_json(Range range);

}  // namespace basz80::lsp

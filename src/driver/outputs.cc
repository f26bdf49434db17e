#include "driver/outputs.h"

#include <cerrno>
#include <filesystem>
#include <vector>

#include "text/failure.h"
#include "text/file_identity.h"
#include "text/native_path.h"
#include "text/output_file.h"

namespace basz80 {

void check_outputs(const FileNames& files, const ToolchainOptions& tools, const std::string& base) {
  // The roles are how the message names each file.
  std::vector<NamedFile> inputs = {{"il sorgente", files.source}};
  if (!tools.scenario.empty()) inputs.push_back({"lo scenario", tools.scenario});
  if (!tools.serial.empty()) inputs.push_back({"lo scenario seriale", tools.serial});
  std::vector<NamedFile> outputs = {{"il listato", files.listing}};
  if (tools.hex) outputs.push_back({"il file HEX", base + ".hex"});
  if (tools.bin) outputs.push_back({"il file binario", base + ".bin"});
  if (tools.map) outputs.push_back({"la mappa", base + ".map"});
  if (!tools.vcd.empty()) outputs.push_back({"il file VCD", tools.vcd});
  if (!tools.svg.empty()) outputs.push_back({"il file SVG", tools.svg});
  if (!tools.trace_file.empty()) outputs.push_back({"la traccia", tools.trace_file});
  if (!tools.sld.empty()) outputs.push_back({"il file SLD", tools.sld});

  for (const NamedFile& output : outputs) {
    std::error_code ec;
    if (std::filesystem::is_directory(path_of(output.path), ec))
      throw CompileError("impossibile creare \"" + output.path + "\": " + describe_errno(EISDIR), kNoLine);
  }
  const std::optional<FileClash> clash = find_clash(inputs, outputs);
  if (!clash) return;
  const bool read = clash->other.role == "il sorgente" || clash->other.role == "lo scenario" ||
                    clash->other.role == "lo scenario seriale";
  std::string text = clash->output.role + " \"" + clash->output.path + "\" è ";
  text += read ? clash->other.role + " stesso" : "anche " + clash->other.role;
  if (!read && clash->other.path != clash->output.path) text += " (\"" + clash->other.path + "\")";
  throw CompileError(text + ": nessun file è stato scritto", kNoLine);
}

}  // namespace basz80

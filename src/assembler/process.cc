#include "assembler/process.h"

#include "text/interrupts.h"

namespace basz80 {

ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit) {
  ProcessResult result;
  {
    const DeferredInterrupts deferred;
    throw_if_interrupted();
    process_detail::run_child(program, args, limit, result);
  }
  throw_if_interrupted();  // one that came as the child ended ends the run all the same
  return result;
}

}  // namespace basz80

// The module's file system starts with the mask of a usual shell. emscripten's own is
// 0777, with which every file a run writes (listing, HEX, map) would be unreadable.
#include <sys/stat.h>

namespace {

[[maybe_unused]] const bool kMaskSet = [] {
  umask(022);
  return true;
}();

}  // namespace

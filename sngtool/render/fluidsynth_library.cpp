/*
 * Opens the fluidsynth shared library at run time and fills a table of function pointers from it.
 * OpenFluidsynth runs Open on its first call; Open looks up one symbol after another through Find.
 * The outcome, good or bad, is kept and answers later calls too.
 */
#include "render/fluidsynth_library.h"

#include <dlfcn.h>

namespace sngtool {
namespace {

struct OpenedLibrary {
  FluidsynthLibrary functions;
  bool ok = false;
  std::string error;
};

// The cast checks nothing, so `name` must be the very function whose type the field was declared
// with.
template <typename Function>
bool Find(void* handle, const char* name, Function* function, std::string* error) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    *error = std::string(SNG_FLUIDSYNTH_SONAME) + " has no " + name;
    return false;
  }
  *function = reinterpret_cast<Function>(symbol);
  return true;
}

OpenedLibrary Open() {
  OpenedLibrary opened;
  // RTLD_NOW makes an unresolved function fail here, not in the middle of a rendering.
  void* handle = ::dlopen(SNG_FLUIDSYNTH_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    opened.error = reason != nullptr ? reason : SNG_FLUIDSYNTH_SONAME ": cannot be opened";
    return opened;
  }
  // The chain of && stops at the first name not found, so the error names that one and the
  // pointers after it stay null.
  FluidsynthLibrary& f = opened.functions;
  std::string& e = opened.error;
  // glib's function is found among fluidsynth's own dependencies.
  opened.ok = Find(handle, "new_fluid_settings", &f.newSettings, &e) &&
              Find(handle, "delete_fluid_settings", &f.deleteSettings, &e) &&
              Find(handle, "fluid_settings_setnum", &f.setNumber, &e) &&
              Find(handle, "fluid_settings_setstr", &f.setString, &e) &&
              Find(handle, "new_fluid_synth", &f.newSynth, &e) &&
              Find(handle, "delete_fluid_synth", &f.deleteSynth, &e) &&
              Find(handle, "fluid_synth_sfload", &f.loadSoundFont, &e) &&
              Find(handle, "fluid_synth_write_float", &f.writeFloat, &e) &&
              Find(handle, "new_fluid_player", &f.newPlayer, &e) &&
              Find(handle, "delete_fluid_player", &f.deletePlayer, &e) &&
              Find(handle, "fluid_player_add_mem", &f.addMidiFile, &e) &&
              Find(handle, "fluid_player_play", &f.play, &e) &&
              Find(handle, "fluid_set_log_function", &f.setLogFunction, &e) &&
              Find(handle, "g_log_set_default_handler", &f.setGlibLogHandler, &e);
  // The library stays loaded for the process either way: nothing of it is unloaded.
  return opened;
}

}  // namespace

const FluidsynthLibrary* OpenFluidsynth(std::string* error) {
  // A local static is initialized once, even when threads race to the first call; a failed opening
  // is not tried again.
  static const OpenedLibrary opened = Open();
  if (!opened.ok) {
    *error = opened.error;
    return nullptr;
  }
  return &opened.functions;
}

}  // namespace sngtool

#pragma once
// fluidsynth, opened when a song is rendered and not before: it brings some sixty shared
// libraries along, and every other command stays as small as the library under it.
#include <fluidsynth.h>
#include <glib.h>

#include <string>

namespace sngtool {

// The functions of fluidsynth (and of glib, under it) that the rendering calls.
struct FluidsynthLibrary {
  decltype(&new_fluid_settings) newSettings = nullptr;
  decltype(&delete_fluid_settings) deleteSettings = nullptr;
  decltype(&fluid_settings_setnum) setNumber = nullptr;
  decltype(&fluid_settings_setstr) setString = nullptr;
  decltype(&new_fluid_synth) newSynth = nullptr;
  decltype(&delete_fluid_synth) deleteSynth = nullptr;
  decltype(&fluid_synth_sfload) loadSoundFont = nullptr;
  decltype(&fluid_synth_write_float) writeFloat = nullptr;
  decltype(&new_fluid_player) newPlayer = nullptr;
  decltype(&delete_fluid_player) deletePlayer = nullptr;
  decltype(&fluid_player_add_mem) addMidiFile = nullptr;
  decltype(&fluid_player_play) play = nullptr;
  decltype(&fluid_set_log_function) setLogFunction = nullptr;
  decltype(&g_log_set_default_handler) setGlibLogHandler = nullptr;
};

// The library, opened on the first call and kept for the process; null with the loader's
// reason in `error` when it is missing or lacks a function.
const FluidsynthLibrary* OpenFluidsynth(std::string* error);

}  // namespace sngtool
